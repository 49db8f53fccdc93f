// floor_slots.cpp - slots carved from chunks in turn.
#include "floor_slots.h"

#include <cstdlib>

namespace bench::floor {

// Frees chunks even if they still hold live slots, so no token may be used afterwards. Heap blocks
// of large tokens are not listed here; release frees those.
TokenSlots::~TokenSlots() {
  for (Chunk* chunk : chunks_) std::free(chunk);
}

bool TokenSlots::nextChunk() {
  Chunk* chunk = nullptr;
  // A chunk in this list already has a live count of 0, so only a new one needs it set.
  if (!empty_.empty()) {
    chunk = empty_.back();
    empty_.pop_back();
  } else {
    // Aligned to its own size so that release can mask a slot's address down to its chunk.
    chunk = static_cast<Chunk*>(std::aligned_alloc(kChunkBytes, kChunkBytes));
    if (chunk == nullptr) return false;
    chunk->live = 0;
    chunks_.push_back(chunk);
  }
  current_ = chunk;
  next_ = reinterpret_cast<char*>(chunk + 1);
  end_ = reinterpret_cast<char*>(chunk) + kChunkBytes;
  return true;
}

TstrToken* TokenSlots::makeSlow(size_t bytes) {
  Header* header = nullptr;
  // Up to 16384 bytes go into a chunk, and a fresh one always has room for that.
  if (bytes > kLargeBytes) {
    header = static_cast<Header*>(std::malloc(bytes));
    if (header == nullptr) return nullptr;
    *header = Header{kLive, 1};
  } else {
    if (!nextChunk()) return nullptr;
    header = reinterpret_cast<Header*>(next_);
    next_ += bytes;
    ++current_->live;
    *header = Header{kLive, 0};
  }
  auto* token = reinterpret_cast<TstrToken*>(header + 1);
  *token = TstrToken{};
  return token;
}

bool TokenSlots::releaseLarge(Header* header) {
  std::free(header);
  return true;
}

void TokenSlots::chunkEmpty(Chunk* chunk) { empty_.push_back(chunk); }

}  // namespace bench::floor
