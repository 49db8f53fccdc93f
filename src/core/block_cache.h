// block_cache.h - the classes of the context's block cache, and the taking
// of a cached block inline, for the callers that make a block per token.
#ifndef CORE_BLOCK_CACHE_H
#define CORE_BLOCK_CACHE_H

// The poisoning marks of AddressSanitizer; no-ops without it, also where the
// compiler ships no sanitizer headers (the Windows cross compilers).
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/xmlcbs.h"
#include "sysenv/os.h"

namespace blockcache {

// Sizes of the cache's classes; a class holds blocks of at least its size.
// Steps of 16 bytes up to 128 (a token record with a short name or text),
// steps of 32 up to 512 (text tokens: record, link and a run of a few dozen
// to a few hundred bytes), then halves between powers of two.
inline constexpr size_t kClassSizes[kBlockCacheClasses] = {
    16,  32,  48,  64,  80,  96,  112, 128, 160, 192, 224, 256,
    288, 320, 352, 384, 416, 448, 480, 512, 768, 1024};
inline constexpr size_t kNoClass = kBlockCacheClasses;

// Class of every size in steps of 16 bytes up to the largest class: the
// smallest class that holds (step * 16) bytes, and the largest class that a
// block of (step * 16) bytes can serve.
inline constexpr size_t kStep = 16;
inline constexpr size_t kSteps = 1024 / kStep + 1;
struct ClassTables {
  uint8_t holding[kSteps];
  uint8_t servedBy[kSteps];
};
constexpr ClassTables makeClassTables() {
  ClassTables tables{};
  for (size_t step = 0; step < kSteps; ++step) {
    const size_t bytes = step * kStep;
    size_t holding = kNoClass;
    size_t servedBy = kNoClass;
    for (size_t c = kBlockCacheClasses; c > 0; --c) {
      if (bytes <= kClassSizes[c - 1]) holding = c - 1;
      if (servedBy == kNoClass && kClassSizes[c - 1] <= bytes) servedBy = c - 1;
    }
    tables.holding[step] = static_cast<uint8_t>(holding);
    tables.servedBy[step] = static_cast<uint8_t>(servedBy);
  }
  return tables;
}
inline constexpr ClassTables kClassTables = makeClassTables();
static_assert(kClassSizes[kBlockCacheClasses - 1] == (kSteps - 1) * kStep);

// The smallest class whose blocks can hold `size` bytes, or kNoClass.
inline size_t classFor(size_t size) {
  return size < kSteps * kStep - kStep + 1 ? kClassTables.holding[(size + kStep - 1) / kStep]
                                           : kNoClass;
}

// A cached block of class `c`, or null. Under AddressSanitizer cached blocks
// are poisoned (all but their link), so that a token read after it was handed
// back is still caught.
inline void* cacheTake(BlockCache& cache, size_t c) {
  void* block = cache.free[c];
  if (block == nullptr) return nullptr;
  ASAN_UNPOISON_MEMORY_REGION(block, kClassSizes[c]);
  std::memcpy(&cache.free[c], block, sizeof(void*));
  --cache.count[c];
  return block;
}

/// A cached block for `size` bytes, counted, or null when the cache has
/// none (or is not in use, or faults may be injected): the caller then asks
/// xmlCbsMalloc. `context` is not null and `size` not 0.
[[gnu::always_inline]] inline void* takeCached(xmlCbs* context, size_t size) {
  if (context->allocCount < 0 || !context->blockCache.active ||
      osFaultsInUse.load(std::memory_order_relaxed)) {
    return nullptr;
  }
  const size_t c = classFor(size);
  if (c == kNoClass || context->blockCache.free[c] == nullptr) return nullptr;
  ++context->allocCount;
  return cacheTake(context->blockCache, c);
}

}  // namespace blockcache

#endif  // CORE_BLOCK_CACHE_H
