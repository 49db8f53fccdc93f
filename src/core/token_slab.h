// token_slab.h - the slabs that made tokens are carved from. A stream carves
// each token (its record and its texts, one slot) from a slab of its own; the
// slab's header, which only the filter writes, says which slots are live. A
// returned address is known as a slot by a lookup the filter owns (the slabs
// by the pages their slots lie in), never by reading what lies around it.
// A slab that still holds tokens when its stream is freed passes to the
// driver and goes when its last token is back.
#ifndef CORE_TOKEN_SLAB_H
#define CORE_TOKEN_SLAB_H

#include <cstddef>
#include <cstdint>

#include "core/poison.h"

/// Bytes of a slab of small slots, header included; also the size of a page
/// of the lookup, so a slab's slots lie in at most two pages.
inline constexpr size_t kSlabBytes = 4096;
inline constexpr unsigned kSlabPageShift = 12;
static_assert(size_t{1} << kSlabPageShift == kSlabBytes);
/// Slots begin at multiples of this many bytes from the slab's first slot.
inline constexpr size_t kSlotGrain = 16;
inline constexpr size_t kSlabGrains = kSlabBytes / kSlotGrain;
inline constexpr size_t kSlabMapWords = kSlabGrains / 64;
/// A slot larger than this gets a slab of its own, which goes when it is back.
/// Small slabs keep what one token the host holds can pin to one slab.
inline constexpr size_t kLargeSlot = 1024;
/// Empty slabs a stream keeps besides the one it carves from.
inline constexpr uint32_t kSpareSlabs = 1;

struct TokenSlab;

/// A slab's entry under one page in an index.
struct SlabNode {
  SlabNode* next;  // in its bucket
  uintptr_t page;
  TokenSlab* slab;
};

/// Slabs by the pages their slots lie in, and a list of them all. Inserting
/// never fails: the buckets grow when memory allows, and chains lengthen
/// (slower, still correct) when it does not. Zeroed is empty.
inline constexpr size_t kInlineBuckets = 8;
struct SlabIndex {
  SlabNode** buckets;  // inlineBuckets, or a heap array of (mask + 1)
  size_t mask;
  size_t nodes;
  TokenSlab* all;  // every slab in the index, doubly linked
  SlabNode* inlineBuckets[kInlineBuckets];
};

/// One slab: this header, then its slots. The maps hold one bit per grain:
/// `live` where a slot the host holds begins, `start` where any carved slot
/// begins (so a released slot's extent is known without its record).
struct TokenSlab {
  TokenSlab* prev;
  TokenSlab* next;
  SlabNode nodes[2];
  char* slots;  // the first slot
  char* bump;   // the end of the slots carved so far
  char* end;
  uint32_t live;  // slots the host holds, or that wait to be passed
  bool large;     // one slot only; freed with it
  uint64_t liveMap[kSlabMapWords];
  uint64_t startMap[kSlabMapWords];
};

/// A stream's slabs: the one it carves from, the empty ones it keeps, and
/// the index of every slab that holds its tokens.
struct TokenSlabs {
  TokenSlab* current;
  TokenSlab* spare;  // empty slabs kept, linked through `next`
  uint32_t spares;
  SlabIndex index;
};

/// The slabs that freed streams of one driver left with tokens in them.
/// Streams of a driver run on any threads: a lock guards them.
struct OrphanSlabs {
  uint32_t lock;
  SlabIndex index;
};

/// A slot of `bytes` (a multiple of kSlotGrain) from the stream's slabs, or
/// null when memory runs out. Under fault injection the carve of a slot is an
/// allocation that can fail, as a heap allocation is.
[[nodiscard]] void* slabCarve(TokenSlabs& slabs, size_t bytes);
/// Releases the slot at `address` when it is a live slot of these slabs: true,
/// or false with nothing read outside the filter's own records.
/// Out of line: slabReleaseFast's path for every slab but the current one.
[[gnu::noinline]] bool slabRelease(TokenSlabs& slabs, const void* address);
/// The stream is going: its empty slabs are freed, those that hold tokens
/// pass to `orphans` (or stay the host's when there is no driver).
void slabsLeave(TokenSlabs& slabs, OrphanSlabs* orphans);
/// slabRelease among a driver's orphans, under their lock; a slab goes with
/// its last token.
bool orphanRelease(OrphanSlabs& orphans, const void* address);
/// Frees every orphan slab, with the tokens the host never returned.
void orphansRelease(OrphanSlabs& orphans);
/// The slabs in `index` and the bytes they take, for the benchmark's figures.
size_t slabIndexCount(const SlabIndex& index);

/// Carves a slot of `bytes` at the slab's bump (the caller made sure it has
/// room): marks it live and the start of a slot.
/// (Only the AddressSanitizer build reads the start map, to poison a
/// returned slot's extent, so only it keeps one.)
inline void* slabCarveAt(TokenSlab* slab, size_t bytes) {
  char* slot = slab->bump;
  slab->bump += bytes;
  const size_t grain = static_cast<size_t>(slot - slab->slots) / kSlotGrain;
  const uint64_t bit = uint64_t{1} << (grain % 64);
  slab->liveMap[grain / 64] |= bit;
  if constexpr (kPoisoning) slab->startMap[grain / 64] |= bit;
  ++slab->live;
  ASAN_UNPOISON_MEMORY_REGION(slot, bytes);
  return slot;
}

/// The fast carve: from the current slab while it has room and no fault
/// injection is in use; everything else goes to slabCarve.
inline void* slabCarveFast(TokenSlabs& slabs, size_t bytes, bool faultsInUse) {
  TokenSlab* slab = slabs.current;
  if (slab == nullptr || faultsInUse || static_cast<size_t>(slab->end - slab->bump) < bytes) {
    return slabCarve(slabs, bytes);
  }
  return slabCarveAt(slab, bytes);
}

/// Releases the slot at `address` when it is a live slot of the slab carved
/// from now (a host that hands each token back soon returns it there): true,
/// in constant time; false with nothing touched for any other address (and
/// always in the poisoning build, whose release also poisons the slot). A
/// slab whose every slot is back is carved again from its start: its live
/// bits are all clear already.
inline bool slabReleaseCurrent(TokenSlabs& slabs, const void* address) {
  TokenSlab* slab = slabs.current;
  const char* at = static_cast<const char*>(address);
  if (kPoisoning || slab == nullptr || at < slab->slots || at >= slab->bump) return false;
  const auto offset = static_cast<size_t>(at - slab->slots);
  if (offset % kSlotGrain != 0) return false;
  const size_t grain = offset / kSlotGrain;
  const uint64_t bit = uint64_t{1} << (grain % 64);
  uint64_t& word = slab->liveMap[grain / 64];
  if ((word & bit) == 0) return false;
  word &= ~bit;
  if (--slab->live == 0) slab->bump = slab->slots;
  return true;
}

/// slabRelease with the current slab's case inline.
inline bool slabReleaseFast(TokenSlabs& slabs, const void* address) {
  return slabReleaseCurrent(slabs, address) || slabRelease(slabs, address);
}

#endif  // CORE_TOKEN_SLAB_H
