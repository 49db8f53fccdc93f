// text_display.cpp - UTF-8 checks, the Latin-1 mapping and short texts.
#include "text_display.h"

#include "render.h"

namespace fltxml {
namespace {

constexpr std::string_view kEllipsis = "...";

bool isContinuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

// Length of the well-formed UTF-8 sequence at `at`, or 0 when there is none.
std::size_t sequenceLength(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // bounds of the second byte, ruling out overlong
  unsigned char high = 0xbf; // forms, surrogates and values above U+10FFFF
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

std::string displayText(std::string_view bytes) {
  if (!isValidUtf8(bytes)) return tstrhost::escapeBytes(bytes);
  std::string out;
  out.reserve(bytes.size());
  std::size_t from = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (static_cast<unsigned char>(bytes[at]) >= 0x80) continue;
    const std::string escaped = tstrhost::escapeBytes(bytes.substr(at, 1));
    if (escaped.size() == 1) continue;
    out.append(bytes.substr(from, at - from));
    out += escaped;
    from = at + 1;
  }
  out.append(bytes.substr(from));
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
