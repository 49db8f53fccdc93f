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
  } else if (length >= 8) {
    uint64_t head = 0;
    uint64_t tail = 0;
    std::memcpy(&head, in, 8);
    std::memcpy(&tail, in + length - 8, 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + length - 8, &tail, 8);
  } else if (length >= 4) {
    uint32_t head = 0;
    uint32_t tail = 0;
    std::memcpy(&head, in, 4);
    std::memcpy(&tail, in + length - 4, 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + length - 4, &tail, 4);
  } else if (length > 0) {
    out[0] = in[0];
    out[length / 2] = in[length / 2];
    out[length - 1] = in[length - 1];
  }
}

#endif  // CORE_BYTES_H
