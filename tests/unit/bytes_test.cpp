// bytesCopy copies exactly the bytes asked for, at every length around the
// boundaries of its inline moves, from and to any alignment, and writes
// nothing beyond them.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>

#include "core/bytes.h"

namespace {

TEST(BytesCopyTest, CopiesExactlyTheBytesAskedFor) {
  constexpr size_t kMost = 40;  // past the longest inline copy (16 bytes)
  constexpr size_t kOffsets = 8;
  std::array<unsigned char, kMost + kOffsets> source{};
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<unsigned char>(i * 7 + 1);
  for (size_t offset = 0; offset < kOffsets; ++offset) {
    for (size_t length = 0; length <= kMost; ++length) {
      std::array<unsigned char, kMost + 2 * kOffsets> target{};
      target.fill(0xEE);
      bytesCopy(target.data() + offset, source.data() + (kOffsets - 1 - offset), length);
      for (size_t i = 0; i < target.size(); ++i) {
        const bool copied = i >= offset && i < offset + length;
        const unsigned char expected = copied ? source[kOffsets - 1 - offset + i - offset] : 0xEE;
        ASSERT_EQ(target[i], expected)
            << "length " << length << " offset " << offset << " at " << i;
      }
    }
  }
}

}  // namespace
