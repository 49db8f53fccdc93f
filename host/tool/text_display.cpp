// text_display.cpp - UTF-8 checks, escaping for terminals and JSON, the
// Latin-1 mapping and short texts.
#include "text_display.h"

#include <array>
#include <cstdint>

namespace fltxml {
namespace {

constexpr std::string_view kEllipsis = "...";
constexpr std::string_view kHexDigits = "0123456789abcdef";

bool isContinuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

// Length of the well-formed UTF-8 sequence at `at`, or 0 when there is none.
inline std::size_t sequenceLength(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;   // bounds of the second byte, ruling out overlong
  unsigned char high = 0xbf;  // forms, surrogates and values above U+10FFFF
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  const auto second = static_cast<unsigned char>(bytes[at + 1]);
  if (second < low || second > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!isContinuation(static_cast<unsigned char>(bytes[at + i]))) return 0;
  }
  return length;
}

// The code point of a well-formed sequence of `length` bytes at `at`.
uint32_t codePoint(std::string_view bytes, std::size_t at, std::size_t length) {
  static constexpr unsigned char kLeadMask[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
  uint32_t value = static_cast<unsigned char>(bytes[at]) & kLeadMask[length];
  for (std::size_t i = 1; i < length; ++i) {
    value = (value << 6) | (static_cast<unsigned char>(bytes[at + i]) & 0x3f);
  }
  return value;
}

// The length of the well-formed sequence at `at` when it is shown as it is,
// else 0: the C1 controls (C2 80 to C2 9F) and the bidi controls (E2 80 AA
// to E2 80 AE, E2 81 A6 to E2 81 A9) are escaped. Read on the bytes, without
// decoding, since it runs on every character of a listing.
std::size_t plainSequenceLength(std::string_view bytes, std::size_t at) {
  const std::size_t length = sequenceLength(bytes, at);
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (length == 2 && lead == 0xc2 && static_cast<unsigned char>(bytes[at + 1]) <= 0x9f) return 0;
  if (length == 3 && lead == 0xe2) {
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    const auto third = static_cast<unsigned char>(bytes[at + 2]);
    if (second == 0x80 && third >= 0xaa && third <= 0xae) return 0;
    if (second == 0x81 && third >= 0xa6 && third <= 0xa9) return 0;
  }
  return length;
}

// C1 controls and the bidi embedding, override and isolate controls.
bool isControlCharacter(uint32_t value) {
  return (value >= 0x80 && value <= 0x9f) || (value >= 0x202a && value <= 0x202e) ||
         (value >= 0x2066 && value <= 0x2069);
}

void appendHexByte(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0xf];
}

void appendUnicode(std::string& out, uint32_t value) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(value >> shift) & 0xf];
}

void appendAsciiByte(std::string& out, char c, Escape escape) {
  const auto byte = static_cast<unsigned char>(c);
  const bool quoting = escape == Escape::kListing || escape == Escape::kAscii;
  switch (byte) {
    case '\\':
    case '"':
      if (quoting) out += '\\';
      out += c;
      return;
    case '\n':
      if (escape == Escape::kText) {
        out += c;
      } else {
        out += "\\n";
      }
      return;
    case '\t':
      if (escape == Escape::kText) {
        out += c;
      } else {
        out += "\\t";
      }
      return;
    case '\r':
      out += "\\r";
      return;
    default:
      if (byte < 0x20 || byte == 0x7f) {
        appendHexByte(out, byte);
      } else {
        out += c;
      }
      return;
  }
}

// The ASCII bytes that are shown as they are: all but the controls and DEL,
// and, where texts are quoted, the backslash and the double quote.
constexpr std::size_t kAsciiEnd = 0x80;
constexpr std::array<bool, kAsciiEnd> plainAscii(bool quoting) {
  std::array<bool, kAsciiEnd> plain{};
  for (std::size_t byte = 0x20; byte < 0x7f; ++byte) {
    plain[byte] = !(quoting && (byte == '\\' || byte == '"'));
  }
  return plain;
}
constexpr std::array<bool, kAsciiEnd> kPlainQuoted = plainAscii(true);
constexpr std::array<bool, kAsciiEnd> kPlainUnquoted = plainAscii(false);

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = sequenceLength(bytes, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xc0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3f));
    }
  }
  return out;
}

void appendDisplay(std::string& out, std::string_view bytes, Escape escape) {
  const bool quoting = escape == Escape::kListing || escape == Escape::kAscii;
  const std::array<bool, kAsciiEnd>& plain = quoting ? kPlainQuoted : kPlainUnquoted;
  for (std::size_t at = 0; at < bytes.size();) {
    // The bytes shown as they are go out as one run.
    std::size_t end = at;
    while (end < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[end]);
      if (byte < kAsciiEnd) {
        if (!plain[byte]) break;
        ++end;
        continue;
      }
      const std::size_t length = escape == Escape::kAscii ? 0 : plainSequenceLength(bytes, end);
      if (length == 0) break;
      end += length;
    }
    out.append(bytes.data() + at, end - at);
    at = end;
    if (at == bytes.size()) break;
    // One byte or character that is escaped (or, in running text, a line feed or tab).
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80) {
      appendAsciiByte(out, bytes[at], escape);
      ++at;
      continue;
    }
    const std::size_t length = escape == Escape::kAscii ? 0 : sequenceLength(bytes, at);
    if (length == 0) {
      appendHexByte(out, byte);
      ++at;
      continue;
    }
    appendUnicode(out, codePoint(bytes, at, length));
    at += length;
  }
}

std::string displayText(std::string_view bytes, Escape escape) {
  std::string out;
  out.reserve(bytes.size());
  appendDisplay(out, bytes, escape);
  return out;
}

std::string jsonSafe(std::string json) {
  // Outside its strings JSON text is ASCII, so every non-ASCII sequence is
  // inside a string, where \uHHHH means the same character.
  std::size_t at = 0;
  while (at < json.size() && static_cast<unsigned char>(json[at]) < 0x80) ++at;
  if (at == json.size()) return json;
  std::string out(json, 0, at);
  while (at < json.size()) {
    const std::size_t length = sequenceLength(json, at);
    if (length > 1 && isControlCharacter(codePoint(json, at, length))) {
      appendUnicode(out, codePoint(json, at, length));
    } else {
      out.append(json, at, length == 0 ? 1 : length);
    }
    at += length == 0 ? 1 : length;
  }
  return out;
}

std::string shortened(std::string_view bytes, std::size_t limit) {
  std::string squeezed;
  bool pendingSpace = false;
  for (const char c : bytes) {
    if (isSpace(c)) {
      pendingSpace = !squeezed.empty();
      continue;
    }
    if (pendingSpace) squeezed += ' ';
    pendingSpace = false;
    squeezed += c;
  }
  if (squeezed.size() <= limit) return squeezed;
  std::size_t cut = limit;
  while (cut > 0 && isContinuation(static_cast<unsigned char>(squeezed[cut]))) --cut;
  while (cut > 0 && squeezed[cut - 1] == ' ') --cut;
  return squeezed.substr(0, cut) + std::string(kEllipsis);
}

}  // namespace fltxml
