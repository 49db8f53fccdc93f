// poison.h - the poisoning marks of AddressSanitizer, so that memory the
// filter keeps for reuse is reported when it is touched; no-ops without it,
// also where the compiler ships no sanitizer headers (the Windows cross
// compilers).
#ifndef CORE_POISON_H
#define CORE_POISON_H

#if defined(__SANITIZE_ADDRESS__)
#define FLT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FLT_ASAN 1
#endif
#endif

/// True when the build poisons (AddressSanitizer is on).
#if defined(FLT_ASAN)
inline constexpr bool kPoisoning = true;
#else
inline constexpr bool kPoisoning = false;
#endif

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

#endif  // CORE_POISON_H
