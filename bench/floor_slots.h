// floor_slots.h - the floor's tokens: each one slot, a header the floor owns,
// then the host's record, then the token's texts. Slots come from free lists
// by size class, carved from chunks the stream owns; a large token is a heap
// block of its own. Returning one is a header read, a state check and a push.
#ifndef BENCH_FLOOR_SLOTS_H
#define BENCH_FLOOR_SLOTS_H

#include <array>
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
  TstrToken* make(size_t room);
  /// Takes a token back; false when it is not a live one of these slots'.
  bool release(TstrToken* token);
  /// Tokens made and not returned.
  uint64_t live() const { return live_; }

 private:
  struct Header {
    uint32_t sizeClass;  // kLargeClass: a heap block of its own
    uint32_t state;      // kLive or kFree
  };
  static constexpr size_t kGrain = 16;
  static constexpr size_t kClasses = 64;  // slots of up to kGrain * kClasses bytes
  static constexpr uint32_t kLargeClass = 0xFFFFFFFFu;
  static constexpr uint32_t kLive = 0x4C495645u;
  static constexpr uint32_t kFree = 0x46524545u;
  static constexpr size_t kChunkBytes = size_t{64} * 1024;

  char* carve(size_t bytes);

  std::array<void*, kClasses> free_{};  // the free slots of each class, linked
  char* next_ = nullptr;                // the current chunk's unused part
  char* end_ = nullptr;
  std::vector<void*> chunks_;
  uint64_t live_ = 0;
};

}  // namespace bench::floor

#endif  // BENCH_FLOOR_SLOTS_H
