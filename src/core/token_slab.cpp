// token_slab.cpp - carving slots from a stream's slabs, taking them back by
// address, and the slabs that outlive their stream.
//
//   slab:  | TokenSlab header (links, maps) | slot | slot | ... | room |
//          ^ osMalloc'd                     ^ slots          ^ bump  ^ end
//
// A slot is carved at `bump`; a slab is reused from its start once every
// slot in it is back. An address is a slot when the index has a slab whose
// carved range holds it, it lies on a grain, and its live bit is set: all
// three are read from the filter's own records only.
#include "core/token_slab.h"

#include <atomic>
#include <bit>
#include <cstring>

#include "sysenv/os.h"

namespace {

uintptr_t pageOf(const void* address) {
  return reinterpret_cast<uintptr_t>(address) >> kSlabPageShift;
}

size_t bucketOf(const SlabIndex& index, uintptr_t page) {
  return static_cast<size_t>((static_cast<uint64_t>(page) * 0x9E3779B97F4A7C15ULL) >> 32) &
         index.mask;
}

void indexReady(SlabIndex& index) {
  if (index.buckets != nullptr) return;
  index.buckets = index.inlineBuckets;
  index.mask = kInlineBuckets - 1;
}

// Four times the buckets when the chains grow longer than two on average;
// when the heap refuses, the index goes on with the buckets it has.
void indexGrow(SlabIndex& index) {
  const size_t count = index.mask + 1;
  constexpr size_t kBucketBytes = sizeof(void*);  // a bucket is one pointer to a node
  if (index.nodes <= 2 * count || count > SIZE_MAX / (4 * kBucketBytes)) return;
  auto** grown = static_cast<SlabNode**>(osCalloc(4 * count, kBucketBytes));
  if (grown == nullptr) return;
  SlabNode** old = index.buckets;
  index.buckets = grown;
  index.mask = 4 * count - 1;
  for (size_t b = 0; b < count; ++b) {
    for (SlabNode* node = old[b]; node != nullptr;) {
      SlabNode* next = node->next;
      SlabNode*& head = grown[bucketOf(index, node->page)];
      node->next = head;
      head = node;
      node = next;
    }
  }
  if (old != index.inlineBuckets) osFree(old);
}

void nodeIn(SlabIndex& index, SlabNode& node, uintptr_t page, TokenSlab* slab) {
  SlabNode*& head = index.buckets[bucketOf(index, page)];
  node = SlabNode{head, page, slab};
  head = &node;
  ++index.nodes;
}

void nodeOut(SlabIndex& index, SlabNode& node) {
  for (SlabNode** at = &index.buckets[bucketOf(index, node.page)]; *at != nullptr;
       at = &(*at)->next) {
    if (*at == &node) {
      *at = node.next;
      --index.nodes;
      return;
    }
  }
}

// The pages a slab's slots may begin in: the first slot's, and the last
// grain's when it differs (a large slab has one slot, at its start).
bool twoPages(const TokenSlab& slab) {
  return !slab.large && pageOf(slab.slots) != pageOf(slab.end - 1);
}

void indexInsert(SlabIndex& index, TokenSlab* slab) {
  indexReady(index);
  nodeIn(index, slab->nodes[0], pageOf(slab->slots), slab);
  if (twoPages(*slab)) nodeIn(index, slab->nodes[1], pageOf(slab->end - 1), slab);
  slab->prev = nullptr;
  slab->next = index.all;
  if (index.all != nullptr) index.all->prev = slab;
  index.all = slab;
  indexGrow(index);
}

void indexRemove(SlabIndex& index, TokenSlab* slab) {
  nodeOut(index, slab->nodes[0]);
  if (twoPages(*slab)) nodeOut(index, slab->nodes[1]);
  if (slab->prev != nullptr) {
    slab->prev->next = slab->next;
  } else {
    index.all = slab->next;
  }
  if (slab->next != nullptr) slab->next->prev = slab->prev;
  slab->prev = slab->next = nullptr;
}

// The slab whose carved slots hold `address`, or null.
TokenSlab* indexFind(const SlabIndex& index, const void* address) {
  if (index.buckets == nullptr) return nullptr;
  const uintptr_t page = pageOf(address);
  const char* at = static_cast<const char*>(address);
  for (const SlabNode* node = index.buckets[bucketOf(index, page)]; node != nullptr;
       node = node->next) {
    const TokenSlab* slab = node->slab;
    if (node->page == page && at >= slab->slots && at < slab->bump) return node->slab;
  }
  return nullptr;
}

void indexFreeBuckets(SlabIndex& index) {
  if (index.buckets != nullptr && index.buckets != index.inlineBuckets) osFree(index.buckets);
  index.buckets = nullptr;
  index.mask = 0;
  index.nodes = 0;
}

char* slotsOf(TokenSlab* slab) {
  const auto after = reinterpret_cast<uintptr_t>(slab + 1);
  return reinterpret_cast<char*>((after + kSlotGrain - 1) / kSlotGrain * kSlotGrain);
}
constexpr size_t kHeaderRoom = sizeof(TokenSlab) + kSlotGrain - 1;
static_assert(kSlabBytes - kHeaderRoom >= kLargeSlot, "a small slot fits an empty slab");

// A new slab of `bytes` in all (header included), its slots poisoned, or null.
TokenSlab* slabNew(size_t bytes, bool large) {
  auto* slab = static_cast<TokenSlab*>(osMalloc(bytes));
  if (slab == nullptr) return nullptr;
  std::memset(slab, 0, sizeof(TokenSlab));
  slab->slots = slotsOf(slab);
  slab->bump = slab->slots;
  slab->end = reinterpret_cast<char*>(slab) + bytes;
  slab->large = large;
  ASAN_POISON_MEMORY_REGION(slab->slots, static_cast<size_t>(slab->end - slab->slots));
  return slab;
}

// The bytes of the slot at `grain`: up to the next slot carved, or the bump
// (only the AddressSanitizer build asks).
[[maybe_unused]] size_t slotBytes(const TokenSlab& slab, size_t grain) {
  const size_t carved = static_cast<size_t>(slab.bump - slab.slots) / kSlotGrain;
  size_t next = grain + 1;
  while (!slab.large && next < carved) {
    const uint64_t word = slab.startMap[next / 64] >> (next % 64);
    if (word != 0) {
      next += static_cast<size_t>(std::countr_zero(word));
      break;
    }
    next = (next / 64 + 1) * 64;
  }
  return ((next < carved ? next : carved) - grain) * kSlotGrain;
}

// Takes the slot at `address` back when it is a live slot of `slab`: true.
bool slotTake(TokenSlab* slab, const void* address) {
  const auto offset = static_cast<size_t>(static_cast<const char*>(address) - slab->slots);
  const size_t grain = offset / kSlotGrain;
  if (offset % kSlotGrain != 0 || grain >= kSlabGrains) return false;
  const uint64_t bit = uint64_t{1} << (grain % 64);
  if ((slab->liveMap[grain / 64] & bit) == 0) return false;
  slab->liveMap[grain / 64] &= ~bit;
  --slab->live;
  if constexpr (kPoisoning) {
    ASAN_POISON_MEMORY_REGION(const_cast<void*>(address), slotBytes(*slab, grain));
  }
  return true;
}

// An empty slab carved from again from its start. Its live bits are clear
// (each went with its slot); the start map is kept by the poisoning build only.
void slabRestart(TokenSlab* slab) {
  if constexpr (kPoisoning) {
    ASAN_POISON_MEMORY_REGION(slab->slots, static_cast<size_t>(slab->end - slab->slots));
    const size_t carved = static_cast<size_t>(slab->bump - slab->slots) / kSlotGrain;
    const size_t words = carved / 64 + 1 < kSlabMapWords ? carved / 64 + 1 : kSlabMapWords;
    std::memset(slab->startMap, 0, words * sizeof(uint64_t));
  }
  slab->bump = slab->slots;
}

// A slab of the stream whose last slot came back.
void slabEmptied(TokenSlabs& slabs, TokenSlab* slab) {
  slabRestart(slab);
  if (slab == slabs.current) return;  // carved from again at once
  indexRemove(slabs.index, slab);
  if (slab->large || slabs.spares >= kSpareSlabs) {
    osFree(slab);
    return;
  }
  slab->next = slabs.spare;
  slabs.spare = slab;
  ++slabs.spares;
}

class OrphanLock {
 public:
  explicit OrphanLock(uint32_t& word) : lock_(word) {
    while (lock_.exchange(1, std::memory_order_acquire) != 0) {
      while (lock_.load(std::memory_order_relaxed) != 0) {
      }
    }
  }
  ~OrphanLock() { lock_.store(0, std::memory_order_release); }
  OrphanLock(const OrphanLock&) = delete;
  OrphanLock& operator=(const OrphanLock&) = delete;

 private:
  std::atomic_ref<uint32_t> lock_;
};

}  // namespace

void* slabCarve(TokenSlabs& slabs, size_t bytes) {
  if (osHeapReuseFails()) return nullptr;
  if (bytes > kLargeSlot) {
    if (bytes > SIZE_MAX - kHeaderRoom) return nullptr;
    TokenSlab* slab = slabNew(kHeaderRoom + bytes, true);
    if (slab == nullptr) return nullptr;
    indexInsert(slabs.index, slab);
    return slabCarveAt(slab, bytes);
  }
  TokenSlab* slab = slabs.current;
  if (slab == nullptr || static_cast<size_t>(slab->end - slab->bump) < bytes) {
    // The slab carved from so far holds tokens (else it would have begun
    // again at its start): it stays in the index until they are back.
    if (slabs.spare != nullptr) {
      slab = slabs.spare;
      slabs.spare = slab->next;
      --slabs.spares;
    } else {
      slab = slabNew(kSlabBytes, false);
      if (slab == nullptr) return nullptr;
    }
    indexInsert(slabs.index, slab);
    slabs.current = slab;
  }
  return slabCarveAt(slab, bytes);
}

bool slabRelease(TokenSlabs& slabs, const void* address) {
  TokenSlab* slab = slabs.current;
  const char* at = static_cast<const char*>(address);
  if (slab == nullptr || at < slab->slots || at >= slab->bump) {
    slab = indexFind(slabs.index, address);
    if (slab == nullptr) return false;
  }
  if (!slotTake(slab, address)) return false;
  if (slab->live == 0) slabEmptied(slabs, slab);
  return true;
}

void slabsLeave(TokenSlabs& slabs, OrphanSlabs* orphans) {
  while (TokenSlab* spare = slabs.spare) {
    slabs.spare = spare->next;
    osFree(spare);
  }
  slabs.spares = 0;
  slabs.current = nullptr;
  // Empty slabs go; those with tokens pass to the driver in one step.
  TokenSlab* held = nullptr;
  while (TokenSlab* slab = slabs.index.all) {
    indexRemove(slabs.index, slab);
    if (slab->live == 0) {
      osFree(slab);
    } else {
      slab->next = held;
      held = slab;
    }
  }
  indexFreeBuckets(slabs.index);
  if (held == nullptr || orphans == nullptr) return;  // without a driver they stay the host's
  const OrphanLock guard(orphans->lock);
  while (TokenSlab* slab = held) {
    held = slab->next;
    indexInsert(orphans->index, slab);
  }
}

bool orphanRelease(OrphanSlabs& orphans, const void* address) {
  const OrphanLock guard(orphans.lock);
  TokenSlab* slab = indexFind(orphans.index, address);
  if (slab == nullptr || !slotTake(slab, address)) return false;
  if (slab->live == 0) {
    indexRemove(orphans.index, slab);
    osFree(slab);
  }
  return true;
}

void orphansRelease(OrphanSlabs& orphans) {
  const OrphanLock guard(orphans.lock);
  while (TokenSlab* slab = orphans.index.all) {
    indexRemove(orphans.index, slab);
    osFree(slab);
  }
  indexFreeBuckets(orphans.index);
}

size_t slabIndexCount(const SlabIndex& index) {
  size_t count = 0;
  for (const TokenSlab* slab = index.all; slab != nullptr; slab = slab->next) ++count;
  return count;
}
