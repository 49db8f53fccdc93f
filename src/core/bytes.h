// bytes.h - copying the short texts of a conversion (names, values, tags).
#ifndef CORE_BYTES_H
#define CORE_BYTES_H

#include <cstddef>
#include <cstring>

/// Copies `length` bytes. Every length goes to memcpy: the copies of a
/// conversion's short texts (names, values, tags, runs) inline at each of
/// their places took fewer instructions but more room in the instruction
/// cache than the hot path of a start tag can spare beside the parser's.
inline void bytesCopy(void* to, const void* from, size_t length) { std::memcpy(to, from, length); }

#endif  // CORE_BYTES_H
