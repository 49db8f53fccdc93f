// positions.cpp - reading the filter's parse error message (by the reader of
// tstr/flt_xml.h) and counting columns.
#include "positions.h"

#include "tstr/flt_xml.h"

namespace fltxml {
namespace {

// Works out where in its line a parse error lies and whether the document's encoding was merely
// assumed. unitsOf classifies a document by its first bytes and falls back on declaredEncoding;
// the result tells a ColumnCounter how to step through the bytes. undeclaredNotUtf8 uses both to
// recognise text that was taken for UTF-8 without any sign of it. A counter keeps its state
// between feed calls, so a document may come in pieces of any size as long as they are in order.
constexpr std::string_view kDeclaration = "<?xml";
constexpr std::string_view kEncoding = "encoding";
constexpr std::string_view kDeclarationEnd = "?>";

// Equal ignoring ASCII letter case, as encoding names compare.
bool sameNameNoCase(std::string_view a, std::string_view b) {
  const auto fold = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

bool readParseError(std::string_view message, ParseErrorReport* report) {
  FltXmlParseError error;
  // On a message of another form, `report` keeps its old contents, so callers must look at the
  // result first.
  if (flt_xml_read_parse_error(message.data(), message.size(), &error) == 0) return false;
  report->message = std::string(error.reason, error.reasonLength);
  report->line = error.line;
  report->position = error.position;
  return true;
}

std::string_view declaredEncoding(std::string_view head) {
  if (!head.starts_with(kDeclaration)) return {};
  // If "?>" is not in `head`, find gives npos and substr keeps the whole of `head`, so a
  // declaration cut short is still searched.
  const std::string_view declaration = head.substr(0, head.find(kDeclarationEnd));
  const std::size_t key = declaration.find(kEncoding);
  if (key == std::string_view::npos) return {};
  const std::size_t open = declaration.find_first_of("\"'", key);
  if (open == std::string_view::npos) return {};
  // The value ends at the same quote character that opened it; the other kind may stand inside.
  const std::size_t close = declaration.find(declaration[open], open + 1);
  if (close == std::string_view::npos) return {};
  // For encoding="utf-8" with the key at 0, open is 9 and close is 15, so 5 characters are taken.
  // The result is a view into `head` and lives no longer than those bytes.
  return declaration.substr(open + 1, close - open - 1);
}

bool undeclaredNotUtf8(std::string_view head, std::string_view at) {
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
  // A sequence cut off by the end of `at` also counts as not UTF-8, so `at` needs up to four bytes
  // where the document has them.
  if (length == 0 || at.size() < length) return true;
  for (std::size_t i = 1; i < length; ++i) {
    // In e9 74 e9 the lead e9 promises three bytes, but 74 & c0 is 40 and not 80, so the text is
    // not UTF-8.
    if ((static_cast<unsigned char>(at[i]) & 0xc0) != 0x80) return true;
  }
  return false;
}

CharacterUnits unitsOf(std::string_view head) {
  const auto at = [&head](std::size_t i) {
    // Past the end the value is 0x100, which no byte can equal, so a short `head` cannot pass for
    // one with zero bytes.
    return i < head.size() ? static_cast<unsigned char>(head[i]) : 0x100u;
  };
  // UTF-32 first: its little-endian byte order mark begins as UTF-16's does.
  if (at(0) == 0 && at(1) == 0 &&
      ((at(2) == 0xfe && at(3) == 0xff) || (at(2) == 0 && at(3) == '<'))) {
    return CharacterUnits::kUtf32Be;
  }
  if (at(2) == 0 && at(3) == 0 &&
      ((at(0) == 0xff && at(1) == 0xfe) || (at(0) == '<' && at(1) == 0))) {
    return CharacterUnits::kUtf32Le;
  }
  if ((at(0) == 0xfe && at(1) == 0xff) || (at(0) == 0 && at(1) == '<' && at(2) == 0)) {
    return CharacterUnits::kUtf16Be;
  }
  if ((at(0) == 0xff && at(1) == 0xfe) || (at(0) == '<' && at(1) == 0 && at(2) == '?')) {
    return CharacterUnits::kUtf16Le;
  }
  const std::string_view name = declaredEncoding(head);
  if (name.empty()) return CharacterUnits::kUtf8;
  // The declaration was readable byte by byte, so the text cannot be in 16-bit units even if it
  // names utf-16; it is counted as UTF-8.
  const bool utf8 = sameNameNoCase(name, "utf-8") || sameNameNoCase(name, "utf8") ||
                    sameNameNoCase(name, "utf-16");
  return utf8 ? CharacterUnits::kUtf8 : CharacterUnits::kSingleByte;
}

void ColumnCounter::unit(unsigned value) {
  // Both halves of a CR LF pair reset the column, so "ab\r\nc" ends at column 1.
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
        // Continuation bytes have the form 10xxxxxx and are skipped: c3 a9 adds one column.
        if ((byte & 0xc0) != 0x80) unit(byte);
        break;
      case CharacterUnits::kSingleByte:
        unit(byte);
        break;
      case CharacterUnits::kMultiByte:
        // Trailing bytes are skipped before their value is looked at, so one that equals a line
        // feed cannot reset the column.
        if (trailLeft_ > 0) {
          --trailLeft_;
          break;
        }
        unit(byte);
        // Table entries 0 and 1 both mean no trailing bytes; testing for 0 first keeps the
        // unsigned subtraction from wrapping.
        trailLeft_ = leads_[byte] > 0 ? leads_[byte] - 1u : 0u;
        break;
      case CharacterUnits::kUtf16Be:
      case CharacterUnits::kUtf16Le:
      case CharacterUnits::kUtf32Be:
      case CharacterUnits::kUtf32Le: {
        const bool bigEndian =
            units_ == CharacterUnits::kUtf16Be || units_ == CharacterUnits::kUtf32Be;
        const unsigned width =
            units_ == CharacterUnits::kUtf16Be || units_ == CharacterUnits::kUtf16Le ? 2 : 4;
        // The bytes 00 3c in big-endian order and 3c 00 in little-endian order both give 0x3c.
        pending_ =
            bigEndian ? pending_ << 8 | byte : pending_ | uint32_t{byte} << (8 * pendingBytes_);
        // An unfinished unit stays in pending_ for the next byte, which may come with a later feed
        // call.
        if (++pendingBytes_ < width) break;
        unit(pending_);
        pending_ = 0;
        pendingBytes_ = 0;
        break;
      }
    }
  }
}

}  // namespace fltxml
