// os_temp_name.h - what osTempName does alike on every platform: the layout
// of a temporary name and the digits of its random suffix.
#ifndef SYSENV_OS_TEMP_NAME_H
#define SYSENV_OS_TEMP_NAME_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sysenv/os_services.h"

/// Attempts at a free name before osTempName gives up, and the suffix's digits.
inline constexpr int kTempNameAttempts = kOsTempNameAttempts;
inline constexpr size_t kTempSuffixDigits = 12;

/// A heap block (osMalloc) holding `dir`, `separator` when `needsSeparator`,
/// then `prefix`, with room for the suffix and its NUL; `*suffix` points where
/// the suffix goes. Null when memory runs out.
char* tempNameStart(std::string_view dir, bool needsSeparator, char separator,
                    std::string_view prefix, char** suffix);
/// Writes kTempSuffixDigits digits drawn from `seed` at `suffix`, then a NUL.
void tempNameSuffix(char* suffix, uint64_t seed);

#endif  // SYSENV_OS_TEMP_NAME_H
