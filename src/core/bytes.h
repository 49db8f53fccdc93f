// bytes.h - copying the short texts of a conversion (names, values, tags).
#ifndef CORE_BYTES_H
#define CORE_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

/// Copies `length` bytes. Up to 16 bytes (most names and values) are copied
/// inline in two overlapping moves, without a call; longer ones by memcpy.
inline void bytesCopy(void* to, const void* from, size_t length) {
  auto* out = static_cast<unsigned char*>(to);
  const auto* in = static_cast<const unsigned char*>(from);
  if (length > 16) {
    std::memcpy(out, in, length);
    return;
  }
  // The second move ends where the bytes end: `tail` bytes after the start.
  // (cppcheck follows short constant texts of callers into the branches for
  // longer ones and reports their end as out of bounds there.)
  if (length >= 8) {
    const size_t tail = length - 8;
    uint64_t first = 0;
    uint64_t last = 0;
    std::memcpy(&first, in, 8);
    // cppcheck-suppress pointerOutOfBoundsCond
    std::memcpy(&last, in + tail, 8);
    std::memcpy(out, &first, 8);
    std::memcpy(out + tail, &last, 8);
  } else if (length >= 4) {
    const size_t tail = length - 4;
    uint32_t first = 0;
    uint32_t last = 0;
    std::memcpy(&first, in, 4);
    // cppcheck-suppress pointerOutOfBoundsCond
    std::memcpy(&last, in + tail, 4);
    std::memcpy(out, &first, 4);
    std::memcpy(out + tail, &last, 4);
  } else if (length > 0) {
    out[0] = in[0];
    out[length / 2] = in[length / 2];
    out[length - 1] = in[length - 1];
  }
}

#endif  // CORE_BYTES_H
