// bytes.h - copying the short texts of a conversion (names, values, tags).
#ifndef CORE_BYTES_H
#define CORE_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bytes_detail {

// Copies `length` bytes, at least sizeof(Word) and at most twice that, in two
// overlapping moves of one word each: the second ends where the bytes end.
// (cppcheck follows short constant texts of callers into the branches for
// longer ones and reports their end as out of bounds there.)
template <typename Word>
inline void copyWordEnds(unsigned char* out, const unsigned char* in, size_t length) {
  const size_t tail = length - sizeof(Word);
  Word first = 0;
  Word last = 0;
  std::memcpy(&first, in, sizeof(Word));
  // cppcheck-suppress pointerOutOfBoundsCond
  std::memcpy(&last, in + tail, sizeof(Word));
  std::memcpy(out, &first, sizeof(Word));
  std::memcpy(out + tail, &last, sizeof(Word));
}

}  // namespace bytes_detail

/// Copies `length` bytes. Up to 16 bytes (most names and values) are copied
/// inline in two overlapping moves, without a call; longer ones by memcpy.
inline void bytesCopy(void* to, const void* from, size_t length) {
  auto* out = static_cast<unsigned char*>(to);
  const auto* in = static_cast<const unsigned char*>(from);
  if (length > 16) {
    std::memcpy(out, in, length);
  } else if (length >= 8) {
    bytes_detail::copyWordEnds<uint64_t>(out, in, length);
  } else if (length >= 4) {
    bytes_detail::copyWordEnds<uint32_t>(out, in, length);
  } else if (length > 0) {
    out[0] = in[0];
    out[length / 2] = in[length / 2];
    out[length - 1] = in[length - 1];
  }
}

#endif  // CORE_BYTES_H
