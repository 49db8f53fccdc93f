// positions.cpp - reading the filter's parse error message and counting columns.
#include "positions.h"

#include <charconv>

#include "core/messages.h"
#include "core/ascii.h"

namespace fltxml {
namespace {

// Matched byte for byte, so a declaration is found only where each of its characters takes one
// byte; a UTF-16 head never matches.
constexpr std::string_view kDeclaration = "<?xml";
constexpr std::string_view kEncoding = "encoding";
constexpr std::string_view kDeclarationEnd = "?>";

// The literal pieces of a printf format around its conversions: for
// "A%sB%lluC" the pieces "A", "B", "C".
struct FormatPieces {
  // Views into the format passed to piecesOf, which must outlive them.
  std::string_view pieces[4];
  std::size_t count = 0;
};

// A conversion runs from its '%' to the first s, d or u after it, which takes in length letters
// such as the ll of %lld. A format that ends in a conversion gets an empty last piece: "A%s" gives
// "A" and "".
FormatPieces piecesOf(std::string_view format) {
  FormatPieces out;
  std::size_t from = 0;
  while (out.count < 4) {
    const std::size_t percent = format.find('%', from);
    if (percent == std::string_view::npos) {
      out.pieces[out.count++] = format.substr(from);
      break;
    }
    out.pieces[out.count++] = format.substr(from, percent - from);
    const std::size_t letter = format.find_first_of("sdu", percent + 1);
    if (letter == std::string_view::npos) break;
    from = letter + 1;
  }
  return out;
}

// True only when the whole text is one decimal number that fits: empty text, a sign, a blank,
// trailing bytes and overflow all fail.
bool readNumber(std::string_view text, uint64_t* value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool readParseError(std::string_view message, ParseErrorReport* report) {
  // The format is "PREFIX%sLINE%lluPOS%lld": text, line, position.
  static const FormatPieces pieces = piecesOf(msg::kParseError);
  if (pieces.count != 4 || !message.starts_with(pieces.pieces[0]) ||
      !message.ends_with(pieces.pieces[3])) {
    return false;
  }
  message.remove_prefix(pieces.pieces[0].size());
  message.remove_suffix(pieces.pieces[3].size());
  // Searched from the end, because the error text before it is free and may hold the same piece.
  const std::size_t atLine = message.rfind(pieces.pieces[1]);
  if (atLine == std::string_view::npos) return false;
  const std::string_view rest = message.substr(atLine + pieces.pieces[1].size());
  const std::size_t atPos = rest.find(pieces.pieces[2]);
  if (atPos == std::string_view::npos) return false;
  // The line is stored before the position is read, so a false return can leave report->line
  // changed; report->message is set only on success.
  if (!readNumber(rest.substr(0, atPos), &report->line) ||
      !readNumber(rest.substr(atPos + pieces.pieces[2].size()), &report->position)) {
    return false;
  }
  report->message = std::string(message.substr(0, atLine));
  return true;
}

std::string_view declaredEncoding(std::string_view head) {
  if (!head.starts_with(kDeclaration)) return {};
  // Without "?>" in the head the search runs to its end, so a head cut short can still give its
  // encoding.
  const std::string_view declaration = head.substr(0, head.find(kDeclarationEnd));
  const std::size_t key = declaration.find(kEncoding);
  if (key == std::string_view::npos) return {};
  const std::size_t open = declaration.find_first_of("\"'", key);
  if (open == std::string_view::npos) return {};
  // The value ends at the same kind of quote that opened it. The result is a view into head, valid
  // no longer than head's bytes.
  const std::size_t close = declaration.find(declaration[open], open + 1);
  if (close == std::string_view::npos) return {};
  return declaration.substr(open + 1, close - open - 1);
}

bool undeclaredNotUtf8(std::string_view head, std::string_view at) {
  // unitsOf gives kUtf8 for a declared "utf-8" as well, so the missing declaration is tested
  // separately.
  if (unitsOf(head) != CharacterUnits::kUtf8 || !declaredEncoding(head).empty()) return false;
  if (head.starts_with("\xef\xbb\xbf")) return false;  // a UTF-8 byte order mark
  if (at.empty()) return false;
  const auto lead = static_cast<unsigned char>(at[0]);
  if (lead < 0x80) return false;
  // The length a lead byte gives; 0 for a byte that begins no character.
  const std::size_t length = lead >= 0xc2 && lead <= 0xdf   ? 2
                             : lead >= 0xe0 && lead <= 0xef ? 3
                             : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                            : 0;
  // A character cut off by the end of `at` counts as not UTF-8, so the caller must pass up to four
  // bytes where the input has them.
  if (length == 0 || at.size() < length) return true;
  // For E9 20 61 the lead asks for three bytes, but 20 is no continuation byte, so the result is
  // true.
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(at[i]) & 0xc0) != 0x80) return true;
  }
  return false;
}

CharacterUnits unitsOf(std::string_view head) {
  const auto at = [&head](std::size_t i) {
    // 0x100 equals no byte, so the tests below fail cleanly on a short head.
    return i < head.size() ? static_cast<unsigned char>(head[i]) : 0x100u;
  };
  if ((at(0) == 0xfe && at(1) == 0xff) || (at(0) == 0 && at(1) == '<' && at(2) == 0)) {
    return CharacterUnits::kUtf16Be;
  }
  if ((at(0) == 0xff && at(1) == 0xfe) || (at(0) == '<' && at(1) == 0 && at(2) == '?')) {
    return CharacterUnits::kUtf16Le;
  }
  // Reaching a name here means the declaration was readable as single bytes, so even a declared
  // "utf-16" cannot be true and is counted as UTF-8.
  const std::string_view name = declaredEncoding(head);
  if (name.empty()) return CharacterUnits::kUtf8;
  const bool utf8 = asciiEqualNoCase(name, "utf-8") || asciiEqualNoCase(name, "utf8") ||
                    asciiEqualNoCase(name, "utf-16");
  return utf8 ? CharacterUnits::kUtf8 : CharacterUnits::kSingleByte;
}

void ColumnCounter::unit(unsigned value) {
  if (value == '\n' || value == '\r') {
    column_ = 0;
    sawLineBreak_ = true;
  } else if (value < 0xdc00 || value > 0xdfff) {
    ++column_;  // the second half of a surrogate pair does not count
  }
}

void ColumnCounter::feed(std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (units_) {
      case CharacterUnits::kUtf8:
        // Continuation bytes are skipped, so C3 A9 counts as one column.
        if ((byte & 0xc0) != 0x80) unit(byte);
        break;
      case CharacterUnits::kSingleByte:
        unit(byte);
        break;
      case CharacterUnits::kUtf16Be:
      case CharacterUnits::kUtf16Le:
        // The first byte of a pair waits in pending_, also across calls, so a chunk may end inside
        // a UTF-16 unit; negative means none waits.
        if (pending_ < 0) {
          pending_ = byte;
          break;
        }
        unit(units_ == CharacterUnits::kUtf16Be
                 ? (static_cast<unsigned>(pending_) << 8) | byte
                 : (static_cast<unsigned>(byte) << 8) | static_cast<unsigned>(pending_));
        pending_ = -1;
        break;
    }
  }
}

}  // namespace fltxml
