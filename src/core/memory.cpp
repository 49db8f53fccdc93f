// memory.cpp - counted memory of a context.
//
// From the stream's first document on, released small blocks are kept in the
// context's BlockCache and handed out again, across documents, until the
// stream is freed: most blocks of a conversion are tokens and their texts,
// which live only until the host hands the token back. The cache holds at
// most kBlockCacheDepth blocks per class. A cached block is an ordinary heap
// block (a token that outlives its stream is still released with osFree), and
// the count is kept as if it had gone back to the heap. Taking a cached block
// is an allocation for fault injection like a heap allocation.
#include <cassert>
#include <cstring>

#include "core/block_cache.h"
#include "core/memory.h"
#include "core/xmlcbs.h"

namespace {

using blockcache::cacheTake;
using blockcache::classFor;
using blockcache::kClassSizes;
using blockcache::kClassTables;
using blockcache::kNoClass;
using blockcache::kStep;
using blockcache::kSteps;

// The largest class that a block of `usable` bytes can serve, or kNoClass.
size_t classOf(size_t usable) {
  return usable < kSteps * kStep ? kClassTables.servedBy[usable / kStep] : kBlockCacheClasses - 1;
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
  if (context != nullptr && size != 0) {
    if (void* block = blockcache::takeCached(context, size)) return block;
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
