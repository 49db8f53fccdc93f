// os_heap.cpp - heap memory: the standard library's calls, behind the fault
// injection of the tests. The same on every platform; only osMallocSize,
// which asks the platform's allocator, lives in the platform's folder.
#include <cerrno>
#include <cstdlib>

#include "sysenv/os.h"
#include "sysenv/os_faults.h"

void* osMalloc(size_t size) {
  if (osHeapFaultFires()) {
    errno = ENOMEM;
    return nullptr;
  }
  return std::malloc(size);
}

void* osCalloc(size_t count, size_t size) {
  if (osHeapFaultFires()) {
    errno = ENOMEM;
    return nullptr;
  }
  return std::calloc(count, size);
}

void* osRealloc(void* block, size_t size) {
  if (osHeapFaultFires()) {
    errno = ENOMEM;
    return nullptr;
  }
  // realloc to 0 bytes may free the block and return null, which a caller would
  // take for a failure that left the block valid; keep a block of 1 byte instead.
  return std::realloc(block, size == 0 ? 1 : size);
}

void osFree(void* block) {
  if (block != nullptr) std::free(block);
}
