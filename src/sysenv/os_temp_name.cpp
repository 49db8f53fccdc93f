// os_temp_name.cpp - the shared layout of osTempName's names.
#include "sysenv/os_temp_name.h"

#include <cstring>

#include "sysenv/os.h"

// Builds a name in two steps: tempNameStart allocates the block and fills the fixed part, then
// tempNameSuffix writes the digits in place and can be repeated there with another seed.
char* tempNameStart(std::string_view dir, bool needsSeparator, char separator,
                    std::string_view prefix, char** suffix) {
  const size_t size = dir.size() + (needsSeparator ? 1 : 0) + prefix.size() + kTempSuffixDigits + 1;
  char* name = static_cast<char*>(osMalloc(size));
  if (name == nullptr) return nullptr;
  char* at = name;
  std::memcpy(at, dir.data(), dir.size());
  at += dir.size();
  if (needsSeparator) *at++ = separator;
  std::memcpy(at, prefix.data(), prefix.size());
  *suffix = at + prefix.size();
  return name;
}

void tempNameSuffix(char* suffix, uint64_t seed) {
  constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (size_t i = 0; i < kTempSuffixDigits; ++i) {
    // Lowest base-36 digit first: seed 37 gives '1' (37 % 36), then '1' (37 / 36), then ten '0's.
    suffix[i] = kDigits[static_cast<size_t>(seed % kDigits.size())];
    seed /= kDigits.size();
  }
  suffix[kTempSuffixDigits] = '\0';
}
