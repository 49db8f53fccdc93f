// heap_in_use.h - the bytes the process holds on its heap now, for tests that
// bound what a stream keeps: the sanitizer runtime's count where it serves
// malloc, glibc's otherwise, or -1 where this build cannot tell.
#ifndef TESTS_SUPPORT_HEAP_IN_USE_H
#define TESTS_SUPPORT_HEAP_IN_USE_H

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define TESTS_HEAP_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESTS_HEAP_SANITIZER 1
#endif
#endif

#if defined(TESTS_HEAP_SANITIZER)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace testsupport {

inline long long heapInUse() {
#if defined(TESTS_HEAP_SANITIZER)
  return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
  return static_cast<long long>(mallinfo2().uordblks);
#else
  return -1;
#endif
}

}  // namespace testsupport

#endif  // TESTS_SUPPORT_HEAP_IN_USE_H
