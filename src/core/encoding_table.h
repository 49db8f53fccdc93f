// encoding_table.h - what the parser needs to read a document in an encoding
// it does not know itself: for each first byte, the character it is or the
// length of the characters it begins, and the characters of two bytes.
//
// The tables are built from the platform's converter (sysenv/os_encoding.h)
// when a document or style.xml declares such an encoding, kept in counted
// memory of the stream for its next document in the same encoding, and
// released with the stream.
#ifndef CORE_ENCODING_TABLE_H
#define CORE_ENCODING_TABLE_H

#include <cstddef>
#include <cstdint>

struct xmlCbs;
struct EncodingCache;

/// Values of a byte map entry besides a code point (the parser's own).
inline constexpr int kEncodingInvalidByte = -1;
/// A first byte of a character of n bytes has -n, for n from 2 to 4.
inline constexpr int kEncodingLongestCharacter = 4;

/// An entry of the UTF-8 form of a single-byte encoding: the character's
/// UTF-8 bytes, first in the lowest byte, and their count above them.
inline constexpr unsigned kUtf8FormLengthShift = 24;
inline constexpr uint32_t kUtf8FormBytesMask = (uint32_t{1} << kUtf8FormLengthShift) - 1;
/// What a byte that is no character becomes: a byte that no UTF-8 text holds,
/// so that the parser stops at it as it would at the byte itself.
inline constexpr uint8_t kUtf8FormNoCharacter = 0xFF;
/// The longest UTF-8 form of a byte (a character of the BMP).
inline constexpr size_t kUtf8FormLongest = 3;
/// The longest UTF-8 form of a code point.
inline constexpr size_t kUtf8Longest = 4;

/// Writes the UTF-8 form of a code point (at most kUtf8Longest bytes) and
/// returns its length. One that the parser reads as no character (beyond
/// U+10FFFF, a surrogate, U+FFFE, U+FFFF) is kUtf8FormNoCharacter, so that
/// the parser stops there.
inline size_t encodingUtf8Of(uint32_t cp, uint8_t* out) {
  constexpr uint32_t kLastCodePoint = 0x10FFFF;
  const bool character =
      cp <= kLastCodePoint && (cp < 0xD800 || cp > 0xDFFF) && cp != 0xFFFE && cp != 0xFFFF;
  if (!character) {
    out[0] = kUtf8FormNoCharacter;
    return 1;
  }
  if (cp < 0x80) {
    out[0] = static_cast<uint8_t>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | cp >> 6);
    out[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<uint8_t>(0xE0 | cp >> 12);
    out[1] = static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<uint8_t>(0xF0 | cp >> 18);
  out[1] = static_cast<uint8_t>(0x80 | (cp >> 12 & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F));
  out[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
  return 4;
}

/// The tables for `name`, built or kept from the last document: the byte map
/// (256 entries) and whether characters of more than one byte occur; null
/// when the encoding cannot be read, with the reason kept for
/// encodingFailure (and encodingLackedMemory true when memory ran out).
struct EncodingTables {
  const int* map;
  bool multiByte;
  EncodingCache* data;  // for encodingDecode
  /// For a single-byte encoding whose ASCII bytes are ASCII and whose other
  /// bytes are none of ASCII's characters: each byte's UTF-8 form (256
  /// entries), which reads the same text as the map does, so a document may
  /// be recoded to UTF-8 before the parser sees it. Null for the others.
  const uint32_t* utf8;
};
[[nodiscard]] bool encodingPrepare(xmlCbs* context, const char* name, EncodingTables* tables);
/// The code point of the character of several bytes at `bytes` (its length
/// is its first byte's in the map), or -1 when the bytes are no character.
int encodingDecode(EncodingCache* cache, const char* bytes);
/// Why the last encoding asked for cannot be read, naming it: the reason of a
/// parser's "unknown encoding" error.
const char* encodingFailure(xmlCbs* context);
/// Whether the last encoding asked for failed for want of memory: its
/// parser's "unknown encoding" error is then a memory failure (-22).
bool encodingLackedMemory(const xmlCbs* context);
/// The counted blocks the kept tables hold (the stream keeps them from one
/// document to the next in the same encoding).
int32_t encodingCacheBlocks(const xmlCbs* context);
/// Releases the tables (the stream is freed).
void encodingCacheFree(xmlCbs* context);

#endif  // CORE_ENCODING_TABLE_H
