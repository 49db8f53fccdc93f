// memory.cpp - counted memory of a context.
//
// From the stream's first document on, released small blocks are kept in the
// context's BlockCache and handed out again, across documents, until the
// stream is freed: zone entries, names, field values (tokens have their
// slabs, core/token_slab.h). The cache holds at most kBlockCacheDepth blocks
// per class, each less than the next class's size. A cached block is an ordinary heap
// block (a token that outlives its stream is still released with osFree), and
// the count is kept as if it had gone back to the heap. Taking a cached block
// is an allocation for fault injection like a heap allocation.
#include <cassert>
#include <cstring>

#include "core/memory.h"
#include "core/poison.h"
#include "core/xmlcbs.h"

namespace {

// Sizes of the cache's classes; a class holds blocks of at least its size.
// Steps of 16 bytes up to 128 (a token record with a short name or text),
// steps of 32 up to 512 (text tokens: record, link and a run of a few dozen
// to a few hundred bytes), then halves between powers of two.
constexpr size_t kClassSizes[kBlockCacheClasses] = {16,  32,  48,  64,  80,  96,  112, 128,
                                                    160, 192, 224, 256, 288, 320, 352, 384,
                                                    416, 448, 480, 512, 768, 1024};
constexpr size_t kNoClass = kBlockCacheClasses;

// Class of every size in steps of 16 bytes up to the largest class: the
// smallest class that holds (step * 16) bytes, and the largest class that a
// block of (step * 16) bytes can serve.
constexpr size_t kStep = 16;
constexpr size_t kSteps = 1024 / kStep + 1;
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
constexpr ClassTables kClassTables = makeClassTables();
static_assert(kClassSizes[kBlockCacheClasses - 1] == (kSteps - 1) * kStep);

// The smallest class whose blocks can hold `size` bytes, or kNoClass.
size_t classFor(size_t size) {
  return size < kSteps * kStep - kStep + 1 ? kClassTables.holding[(size + kStep - 1) / kStep]
                                           : kNoClass;
}

// The largest class that a block of `usable` bytes can serve, or kNoClass
// for a block of a step or more beyond the largest class: such a block is
// not cached, so the cache holds at most its bound whatever was released.
size_t classOf(size_t usable) {
  return usable < kSteps * kStep ? kClassTables.servedBy[usable / kStep] : kNoClass;
}

// A cached block of class `c`, or null. Under AddressSanitizer cached blocks
// are poisoned (all but their link), so that a token read after it was handed
// back is still caught.
void* cacheTake(BlockCache& cache, size_t c) {
  void* block = cache.free[c];
  if (block == nullptr) return nullptr;
  ASAN_UNPOISON_MEMORY_REGION(block, kClassSizes[c]);
  std::memcpy(&cache.free[c], block, sizeof(void*));
  --cache.count[c];
  return block;
}

// Keeps a released block in class `c`; false when the class is full or there is none.
bool cachePut(BlockCache& cache, void* block, size_t c) {
  if (c == kNoClass || cache.count[c] >= kBlockCacheDepth) return false;
  std::memcpy(block, &cache.free[c], sizeof(void*));
  cache.free[c] = block;
  ++cache.count[c];
  // The link stays readable: the leak checker follows no pointer in poisoned
  // memory, and would take the blocks behind it for leaks.
  ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + sizeof(void*),
                            kClassSizes[c] - sizeof(void*));
  return true;
}

}  // namespace

namespace {

// Every request that the fast path of xmlCbsMalloc does not serve: from the
// cache under fault injection, or from the heap.
[[gnu::noinline]] void* mallocSlow(xmlCbs* context, size_t size) {
  if (context == nullptr || size == 0 || context->allocCount < 0) return nullptr;
  const size_t c = classFor(size);
  if (c != kNoClass) {
    BlockCache& cache = context->blockCache;
    if (cache.active) {
      if (cache.free[c] != nullptr && osHeapReuseFails()) return nullptr;
      if (void* block = cacheTake(cache, c)) {
        ++context->allocCount;
        return block;
      }
    }
    // Every small block can serve its whole class, also one obtained before
    // the cache started: xmlCbsMemFreeSized relies on it.
    size = kClassSizes[c];
  }
  void* block = osMalloc(size);
  if (block != nullptr) ++context->allocCount;
  return block;
}

}  // namespace

void* xmlCbsMalloc(xmlCbs* context, size_t size) {
  // A cached block while no fault injection is in use: no call at all.
  if (context != nullptr && size != 0 && context->allocCount >= 0 && context->blockCache.active &&
      !osFaultsInUse.load(std::memory_order_relaxed)) {
    const size_t c = classFor(size);
    if (c != kNoClass && context->blockCache.free[c] != nullptr) {
      ++context->allocCount;
      return cacheTake(context->blockCache, c);
    }
  }
  return mallocSlow(context, size);
}

void* xmlCbsRealloc(xmlCbs* context, void* block, size_t size) {
  if (block == nullptr) return xmlCbsMalloc(context, size);
  if (context == nullptr || size == 0 || context->allocCount < 0) return nullptr;
  return osRealloc(block, size);
}

void xmlCbsMemFree(xmlCbs* context, void* block) {
  if (context == nullptr || block == nullptr) return;
  --context->allocCount;
  if (context->blockCache.active &&
      cachePut(context->blockCache, block, classOf(osMallocSize(block)))) {
    return;
  }
  osFree(block);
}

void xmlCbsMemFreeSized(xmlCbs* context, void* block, size_t size) {
  if (context == nullptr || block == nullptr) return;
  --context->allocCount;
  const size_t c = classFor(size);
  assert((c == kNoClass || osMallocSize(block) >= kClassSizes[c]) &&
         "the block was obtained with this size");
  if (context->blockCache.active && cachePut(context->blockCache, block, c)) return;
  osFree(block);
}

void xmlCbsCacheStart(xmlCbs* context) {
  if (context != nullptr) context->blockCache.active = true;
}

void xmlCbsCacheDrain(xmlCbs* context) {
  if (context == nullptr) return;
  BlockCache& cache = context->blockCache;
  for (size_t c = 0; c < kBlockCacheClasses; ++c) {
    while (void* block = cacheTake(cache, c)) osFree(block);
  }
  cache.active = false;
}

char* xmlCbsStrndup(xmlCbs* context, const char* text, size_t length) {
  if (text == nullptr || length == SIZE_MAX) return nullptr;
  auto* copy = static_cast<char*>(xmlCbsMalloc(context, length + 1));
  if (copy == nullptr) return nullptr;
  if (length > 0) std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

char* xmlCbsStrdup(xmlCbs* context, const char* text) {
  if (text == nullptr) return nullptr;
  return xmlCbsStrndup(context, text, std::strlen(text));
}
