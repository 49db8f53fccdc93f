// grow_buffer.cpp - appends to a counted block with geometric growth.
#include "core/grow_buffer.h"

#include <cstdint>
#include <cstring>

#include "core/bytes.h"
#include "core/memory.h"

bool growReserve(xmlCbs* context, GrowBuffer& buffer, size_t extra, size_t initial) {
  if (extra > SIZE_MAX - buffer.length) return false;
  const size_t needed = buffer.length + extra;
  if (needed <= buffer.capacity) return true;
  // Doubling is only the starting guess: with capacity 64, length 60 and extra 10, 70 bytes are
  // needed and 128 are requested. An `initial` of 0, or a doubling that falls short, is raised to
  // `needed`.
  size_t capacity = buffer.capacity == 0             ? initial
                    : buffer.capacity > SIZE_MAX / 2 ? SIZE_MAX
                                                     : buffer.capacity * 2;
  if (capacity < needed) capacity = needed;
  void* grown = xmlCbsRealloc(context, buffer.data, capacity);
  // The fields change only after success, so the buffer still holds its old block here.
  if (grown == nullptr) return false;
  buffer.data = static_cast<char*>(grown);
  buffer.capacity = capacity;
  return true;
}

bool growAppend(xmlCbs* context, GrowBuffer& buffer, const void* bytes, size_t length,
                size_t initial) {
  // The extra byte is for the NUL, which `length` leaves out, so the next append overwrites it. At
  // SIZE_MAX the sum would wrap to 0.
  if (length == SIZE_MAX || !growReserve(context, buffer, length + 1, initial)) return false;
  bytesCopy(buffer.data + buffer.length, bytes, length);
  buffer.length += length;
  buffer.data[buffer.length] = '\0';
  return true;
}

bool growAppendBoth(xmlCbs* context, GrowBuffer& buffer, std::string_view first,
                    std::string_view second) {
  if (first.size() >= SIZE_MAX - second.size() ||
      !growReserve(context, buffer, first.size() + second.size() + 1)) {
    return false;
  }
  char* at = buffer.data + buffer.length;
  // An empty part (a separator of none) may have no address.
  if (!first.empty()) bytesCopy(at, first.data(), first.size());
  if (!second.empty()) bytesCopy(at + first.size(), second.data(), second.size());
  buffer.length += first.size() + second.size();
  buffer.data[buffer.length] = '\0';
  return true;
}

char* growTake(GrowBuffer& buffer) {
  char* data = buffer.data;
  // Zeroing the capacity too makes a later append start a fresh block.
  buffer = GrowBuffer{};
  return data;
}

// An empty buffer yields null, which xmlCbsMemFree ignores, so releasing twice is harmless.
void growRelease(xmlCbs* context, GrowBuffer& buffer) { xmlCbsMemFree(context, growTake(buffer)); }
