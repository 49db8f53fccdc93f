// floor_slots.cpp - slots by size class from chunks.
#include "floor_slots.h"

#include <cstdlib>
#include <cstring>

namespace bench::floor {

static_assert(sizeof(TstrToken) % alignof(TstrToken) == 0);

TokenSlots::~TokenSlots() {
  for (void* chunk : chunks_) std::free(chunk);
}

char* TokenSlots::carve(size_t bytes) {
  if (static_cast<size_t>(end_ - next_) < bytes) {
    void* chunk = std::malloc(kChunkBytes);
    if (chunk == nullptr) return nullptr;
    chunks_.push_back(chunk);
    next_ = static_cast<char*>(chunk);
    end_ = next_ + kChunkBytes;
  }
  char* slot = next_;
  next_ += bytes;
  return slot;
}

TstrToken* TokenSlots::make(size_t room) {
  const size_t bytes = (sizeof(Header) + sizeof(TstrToken) + room + kGrain - 1) / kGrain * kGrain;
  const size_t sizeClass = bytes / kGrain - 1;
  char* slot = nullptr;
  if (sizeClass >= kClasses) {
    slot = static_cast<char*>(std::malloc(bytes));
  } else if (free_[sizeClass] != nullptr) {
    slot = static_cast<char*>(free_[sizeClass]);
    std::memcpy(&free_[sizeClass], slot + sizeof(Header), sizeof(void*));
  } else {
    slot = carve(bytes);
  }
  if (slot == nullptr) return nullptr;
  const Header header{sizeClass >= kClasses ? kLargeClass : static_cast<uint32_t>(sizeClass),
                      kLive};
  std::memcpy(slot, &header, sizeof header);
  auto* token = reinterpret_cast<TstrToken*>(slot + sizeof(Header));
  std::memset(token, 0, sizeof(TstrToken));
  ++live_;
  return token;
}

bool TokenSlots::release(TstrToken* token) {
  if (token == nullptr) return false;
  char* slot = reinterpret_cast<char*>(token) - sizeof(Header);
  Header header{};
  std::memcpy(&header, slot, sizeof header);
  if (header.state != kLive) return false;
  --live_;
  if (header.sizeClass == kLargeClass) {
    std::free(slot);
    return true;
  }
  header.state = kFree;
  std::memcpy(slot, &header, sizeof header);
  std::memcpy(slot + sizeof(Header), &free_[header.sizeClass], sizeof(void*));
  free_[header.sizeClass] = slot;
  return true;
}

}  // namespace bench::floor
