// text_display.cpp - UTF-8 checks, escaping for terminals and JSON, the
// Latin-1 mapping and short texts.
#include "text_display.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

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

// Whether the well-formed sequence of `length` bytes at `at` is escaped:
// the C1 controls (C2 80 to C2 9F) and the bidi controls (E2 80 AA to E2 80
// AE, E2 81 A6 to E2 81 A9). Read on the bytes, without decoding, since it
// runs on every character of a listing.
bool isEscapedSequence(std::string_view bytes, std::size_t at, std::size_t length) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (length == 2) return lead == 0xc2 && static_cast<unsigned char>(bytes[at + 1]) <= 0x9f;
  if (length != 3 || lead != 0xe2) return false;
  const auto second = static_cast<unsigned char>(bytes[at + 1]);
  const auto third = static_cast<unsigned char>(bytes[at + 2]);
  return (second == 0x80 && third >= 0xaa && third <= 0xae) ||
         (second == 0x81 && third >= 0xa6 && third <= 0xa9);
}

// C1 controls and the bidi embedding, override and isolate controls.
bool isControlCharacter(uint32_t value) {
  return (value >= 0x80 && value <= 0x9f) || (value >= 0x202a && value <= 0x202e) ||
         (value >= 0x2066 && value <= 0x2069);
}

void appendUnicode(std::string& out, uint32_t value) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(value >> shift) & 0xf];
}

constexpr char* writeHexByte(char* to, unsigned char byte) {
  *to++ = '\\';
  *to++ = 'x';
  *to++ = kHexDigits[byte >> 4];
  *to++ = kHexDigits[byte & 0xf];
  return to;
}

char* writeUnicode(char* to, uint32_t value) {
  *to++ = '\\';
  *to++ = 'u';
  for (int shift = 12; shift >= 0; shift -= 4) *to++ = kHexDigits[(value >> shift) & 0xf];
  return to;
}

// How each byte is shown, one table per Escape: the byte itself, a fixed
// escape (\\, \", \n, \r, \t, \xHH), or, from 0x80 up outside kAscii, looked
// at with the bytes that follow it as UTF-8. An entry is eight bytes, so
// that one is read with one load.
struct alignas(8) ByteForm {
  char text[kMostShownPerByte] = {};
  uint8_t length = 0;  // 1: the byte itself; 2 to 4: `text`; 0: UTF-8
};
constexpr std::size_t kByteValues = 256;
constexpr std::size_t kAsciiEnd = 0x80;
constexpr unsigned char kFirstShown = 0x20;  // the space
constexpr unsigned char kDelete = 0x7f;
using ByteForms = std::array<ByteForm, kByteValues>;

constexpr ByteForm shownAs(char c) { return ByteForm{{c}, 1}; }
constexpr ByteForm escapedAs(char c) { return ByteForm{{'\\', c}, 2}; }

constexpr ByteForms formsOf(Escape escape) {
  const bool quoting = escape == Escape::kListing || escape == Escape::kAscii;
  const bool running = escape == Escape::kText;
  ByteForms forms{};
  for (std::size_t value = 0; value < kByteValues; ++value) {
    const auto byte = static_cast<unsigned char>(value);
    const auto c = static_cast<char>(byte);
    ByteForm& form = forms[value];
    if (byte == '\\' || byte == '"') {
      form = quoting ? escapedAs(c) : shownAs(c);
    } else if (byte == '\n') {
      form = running ? shownAs(c) : escapedAs('n');
    } else if (byte == '\t') {
      form = running ? shownAs(c) : escapedAs('t');
    } else if (byte == '\r') {
      form = escapedAs('r');
    } else if (byte < kFirstShown || byte == kDelete ||
               (byte >= kAsciiEnd && escape == Escape::kAscii)) {
      form.length = kMostShownPerByte;
      writeHexByte(form.text, byte);
    } else if (byte < kAsciiEnd) {
      form = shownAs(c);
    }
  }
  return forms;
}
template <Escape E>
constexpr ByteForms kFormsOf = formsOf(E);

// Eight bytes at a time: which bytes of a word are not plain ASCII (the
// space to the tilde, with `quoting` neither backslash nor double quote).
// Each test flags its lowest such byte exactly: the bytes below it are plain,
// so no borrow or carry comes from them, and what reaches the bytes above it
// does not matter, since the lowest flag tells how many plain bytes come
// first.
constexpr uint64_t kEveryByte = 0x0101010101010101;
constexpr uint64_t kHighBits = 0x8080808080808080;
constexpr std::size_t kWordBytes = sizeof(uint64_t);
constexpr int kBitsPerByte = 8;

constexpr uint64_t unplainBytes(uint64_t word, bool quoting) {
  // Bytes from 0x80 up (their own high bit), below the space (the
  // subtraction wraps), DEL (the addition reaches 0x80).
  uint64_t flags = word | (word - kEveryByte * kFirstShown) | (word + kEveryByte);
  if (quoting) {
    // A byte equal to the quote or the backslash becomes 0, which wraps.
    flags |=
        ((word ^ (kEveryByte * '"')) - kEveryByte) | ((word ^ (kEveryByte * '\\')) - kEveryByte);
  }
  return flags & kHighBits;
}

// The tests' borrows and carries run from a word's low bytes to its high
// ones: first to last in memory only on a little-endian machine, which every
// target is.
static_assert(std::endian::native == std::endian::little,
              "the word test reads bytes in memory order only on little-endian machines");

// How many bytes of a word come before its first flagged one, in memory order.
std::size_t plainLead(uint64_t flags) {
  return static_cast<std::size_t>(std::countr_zero(flags) / kBitsPerByte);
}

// Input bytes escaped into one piece of room at a time by appendDisplay.
constexpr std::size_t kPieceBytes = ShownLine::kShortBytes;
constexpr std::size_t kLongestSequence = 4;

// The length of the first piece of `bytes`: all of it when short, else about
// kPieceBytes, cut where no UTF-8 sequence is split (before a byte that is
// not a continuation byte, or inside a run of continuation bytes too long
// for one sequence), so that each piece is shown as it would be in the whole.
std::size_t pieceLength(std::string_view bytes) {
  if (bytes.size() <= kPieceBytes) return bytes.size();
  for (std::size_t cut = kPieceBytes; cut + kLongestSequence > kPieceBytes; --cut) {
    if (!isContinuation(static_cast<unsigned char>(bytes[cut]))) return cut;
  }
  return kPieceBytes;
}

// The byte at `at` that is not plain, or the UTF-8 sequence it starts,
// shown at `to`; `at` moves past what was shown.
template <Escape E>
inline char* showOne(char* to, const char*& at, const char* end) {
  const auto byte = static_cast<unsigned char>(*at);
  const ByteForm& form = kFormsOf<E>[byte];
  if (form.length != 0) {
    // Shown as it is or escaped: the same steps, so no branch to guess.
    std::memcpy(to, form.text, sizeof form.text);
    ++at;
    return to + form.length;
  }
  const std::string_view rest(at, static_cast<std::size_t>(end - at));
  const std::size_t length = sequenceLength(rest, 0);
  if (length == 0) {
    ++at;
    return writeHexByte(to, byte);
  }
  if (isEscapedSequence(rest, 0, length)) {
    to = writeUnicode(to, codePoint(rest, 0, length));
  } else {
    // Copied by fixed sizes: a sequence is 2, 3 or 4 bytes.
    std::memcpy(to, at, 2);
    if (length > 2) std::memcpy(to + 2, at + 2, length == 4 ? 2 : 1);
    to += length;
  }
  at += length;
  return to;
}

// The bytes from `at` to `end` shown at `to` (room for kMostShownPerByte a
// byte): plain bytes a word at a time while a word is left, the word copied
// whole and kept up to its first other byte; the last few a byte at a time.
template <Escape E>
char* writeShown(char* to, const char* at, const char* const end) {
  constexpr bool quoting = E == Escape::kListing || E == Escape::kAscii;
  while (static_cast<std::size_t>(end - at) >= kWordBytes) {
    uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    std::memcpy(to, at, sizeof word);
    const uint64_t flags = unplainBytes(word, quoting);
    if (flags == 0) {
      to += kWordBytes;
      at += kWordBytes;
      continue;
    }
    const std::size_t plain = plainLead(flags);
    to += plain;
    at += plain;
    to = showOne<E>(to, at, end);
  }
  while (at < end) to = showOne<E>(to, at, end);
  return to;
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

char* writeDisplay(char* to, std::string_view bytes, Escape escape) {
  const char* const at = bytes.data();
  const char* const end = at + bytes.size();
  switch (escape) {
    case Escape::kAscii:
      return writeShown<Escape::kAscii>(to, at, end);
    case Escape::kName:
      return writeShown<Escape::kName>(to, at, end);
    case Escape::kText:
      return writeShown<Escape::kText>(to, at, end);
    case Escape::kListing:
      break;
  }
  return writeShown<Escape::kListing>(to, at, end);
}

void appendDisplay(std::string& out, std::string_view bytes, Escape escape) {
  // Shown one piece at a time into room for a piece's worst case.
  char room[kMostShownPerByte * kPieceBytes];
  while (!bytes.empty()) {
    const std::size_t piece = pieceLength(bytes);
    const char* const end = writeDisplay(room, bytes.substr(0, piece), escape);
    out.append(room, static_cast<std::size_t>(end - room));
    bytes.remove_prefix(piece);
  }
}

void ShownLine::addLong(std::string_view bytes) {
  if (bytes.size() > kRoom) {
    flushInto().append(bytes);
    renew();
  } else {
    flush();
    add(bytes);
  }
}

void ShownLine::addShownLong(std::string_view bytes, Escape escape) {
  if (bytes.size() > kShortBytes) {
    appendDisplay(flushInto(), bytes, escape);
    renew();
  } else {
    flush();
    addShown(bytes, escape);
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
