// floor_slots.h - the floor's tokens: each one slot, a header the floor owns,
// then the host's record, then the token's texts. Slots are carved in turn
// from aligned chunks the stream owns, each counting its live slots; a
// returned slot is found by its header (state, size) and its chunk by its
// address. A chunk whose last slot comes back is carved again from its start
// (the current one at once; another once it is current again), so a host that
// hands each token back at once keeps reusing the same bytes, and one that
// holds a document's tokens carves them one after another. A token too large
// for a chunk is a heap block of its own.
#ifndef BENCH_FLOOR_SLOTS_H
#define BENCH_FLOOR_SLOTS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tstr/host.h"

namespace bench::floor {

class TokenSlots {
 public:
  TokenSlots() = default;
  ~TokenSlots();
  TokenSlots(const TokenSlots&) = delete;
  TokenSlots& operator=(const TokenSlots&) = delete;

  /// A zeroed record with `room` bytes for texts behind it, or null.
  TstrToken* make(size_t room) {
    const size_t bytes = (sizeof(Header) + sizeof(TstrToken) + room + kGrain - 1) & ~(kGrain - 1);
    if (bytes > static_cast<size_t>(end_ - next_)) return makeSlow(bytes);
    auto* header = reinterpret_cast<Header*>(next_);
    next_ += bytes;
    ++current_->live;
    *header = Header{kLive, 0};
    auto* token = reinterpret_cast<TstrToken*>(header + 1);
    *token = TstrToken{};
    return token;
  }
  /// Takes a token back; false when it is not a live one of these slots'.
  bool release(TstrToken* token) {
    if (token == nullptr) return false;
    auto* header = reinterpret_cast<Header*>(token) - 1;
    if (header->state != kLive) return false;
    header->state = kFree;
    if (header->large != 0) return releaseLarge(header);
    auto* chunk =
        reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(header) & ~(kChunkBytes - 1));
    if (--chunk->live != 0) return true;
    if (chunk == current_) {
      next_ = reinterpret_cast<char*>(chunk + 1);  // carved again from its start
    } else {
      chunkEmpty(chunk);
    }
    return true;
  }

 private:
  struct Header {
    uint32_t state;  // kLive or kFree
    uint32_t large;  // 1: a heap block of its own
  };
  struct Chunk {
    uint64_t live;  // slots made and not returned
    uint64_t pad;   // the slots start 16-byte aligned
  };
  static_assert(sizeof(Header) % alignof(TstrToken) == 0 && sizeof(Chunk) % 16 == 0,
                "a record after its header is aligned");
  static constexpr size_t kGrain = 16;
  static constexpr size_t kChunkBytes = size_t{64} * 1024;  // also their alignment
  static constexpr size_t kLargeBytes = kChunkBytes / 4;    // larger slots are heap blocks
  static constexpr uint32_t kLive = 0x4C495645u;
  static constexpr uint32_t kFree = 0x46524545u;

  // A slot that the current chunk has no room for: in the next chunk, or large.
  TstrToken* makeSlow(size_t bytes);
  bool releaseLarge(Header* header);
  // The last live slot of `chunk`, not the current one, came back.
  void chunkEmpty(Chunk* chunk);
  bool nextChunk();

  Chunk* current_ = nullptr;  // the chunk slots are carved from
  char* next_ = nullptr;      // its unused part
  char* end_ = nullptr;
  std::vector<Chunk*> empty_;  // chunks with no live slot, to be carved again
  std::vector<Chunk*> chunks_;
};

}  // namespace bench::floor

#endif  // BENCH_FLOOR_SLOTS_H
