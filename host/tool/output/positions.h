// positions.h - where a parse error is: the filter's message gives expat's
// line and the byte position over the document; the column, as expat counts
// it (characters since the last line break, from 0) and xmlwf prints it, is
// computed from the position and the document's own bytes.
#ifndef HOST_TOOL_POSITIONS_H
#define HOST_TOOL_POSITIONS_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace fltxml {

/// A parse error as the filter reported it.
struct ParseErrorReport {
  std::string message;  // expat's error text, e.g. "mismatched tag"
  uint64_t line = 0;
  uint64_t position = 0;  // byte index over the parsed text
};

/// Reads a message made with the filter's parse error format; false for any
/// other message.
bool readParseError(std::string_view message, ParseErrorReport* report);

/// How characters are counted in a document.
enum class CharacterUnits {
  kUtf8,        // one per byte that does not continue a sequence
  kSingleByte,  // one per byte (ISO-8859-1, US-ASCII and other 8-bit codes)
  kUtf16Be,     // one per 16-bit unit, a surrogate pair counting once
  kUtf16Le,
  kUtf32Be,  // one per 32-bit unit
  kUtf32Le,
  kMultiByte,  // one per character, its length told by its first byte
};

/// The length of the character each first byte begins (kMultiByte).
using LeadLengths = std::array<uint8_t, 256>;

/// The units of a document from its first bytes: a byte order mark or the
/// pattern of "<" in 16- or 32-bit units, else the encoding that the XML declaration names.
CharacterUnits unitsOf(std::string_view head);

/// The encoding that the XML declaration at the start of `head` names; empty
/// when there is none.
std::string_view declaredEncoding(std::string_view head);

/// Whether a document whose first bytes are `head` is read as UTF-8 for want
/// of any sign of its encoding (no byte order mark, no UTF-16 pattern, no
/// encoding declaration), and `at`, the bytes from an error's position on,
/// begin no UTF-8 character: the document is likely in another encoding.
bool undeclaredNotUtf8(std::string_view head, std::string_view at);

/// Counts the column over bytes fed in document order.
class ColumnCounter {
 public:
  explicit ColumnCounter(CharacterUnits units) : units_(units) {}
  /// Counts the characters of a multi-byte encoding.
  explicit ColumnCounter(const LeadLengths& leads)
      : units_(CharacterUnits::kMultiByte), leads_(leads) {}
  /// Feeds the next bytes.
  void feed(std::string_view bytes);
  /// Characters since the last line break.
  uint64_t column() const { return column_; }
  /// Whether a line break was fed.
  bool sawLineBreak() const { return sawLineBreak_; }

 private:
  void unit(unsigned value);

  CharacterUnits units_;
  uint64_t column_ = 0;
  bool sawLineBreak_ = false;
  uint32_t pending_ = 0;  // the first bytes of a 16- or 32-bit unit
  unsigned pendingBytes_ = 0;
  LeadLengths leads_{};
  unsigned trailLeft_ = 0;  // bytes of the current multi-byte character still to come
};

}  // namespace fltxml

#endif  // HOST_TOOL_POSITIONS_H
