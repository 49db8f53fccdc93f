// text_display.h - document bytes and names made fit for a terminal, a line
// of a listing, a message or a JSON string: nothing printed can move the
// cursor, change the title, reorder the line (bidi overrides) or break it.
#ifndef HOST_TOOL_TEXT_DISPLAY_H
#define HOST_TOOL_TEXT_DISPLAY_H

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace fltxml {

/// How bytes are shown.
enum class Escape {
  kListing,  // valid UTF-8 as it is; backslash, double quote, control bytes,
             // C1 controls, bidi controls and invalid bytes escaped
  kAscii,    // as kListing, but every byte from 0x7f up as \xHH
  kName,     // a name in a message: as kListing without escaping backslash or quote
  kText,     // running text on a terminal: line feeds and tabs kept, the rest as kName
};

/// Whether `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
/// nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

/// Each byte as the character of the same number (Latin-1), in UTF-8; the
/// bytes come back by taking each character's number as a byte.
std::string latin1ToUtf8(std::string_view bytes);

/// `bytes` escaped as `escape` says: \\, \", \n, \r, \t, \xHH for single
/// bytes, \uHHHH for C1 controls (U+0080 to U+009F) and bidi controls
/// (U+202A to U+202E, U+2066 to U+2069).
std::string displayText(std::string_view bytes, Escape escape = Escape::kListing);

/// The most bytes that one byte becomes when it is shown (\xHH).
inline constexpr std::size_t kMostShownPerByte = 4;

/// Writes displayText(bytes, escape) at `to`, which has room for
/// kMostShownPerByte bytes per byte of `bytes`; returns the end of what it wrote.
char* writeDisplay(char* to, std::string_view bytes, Escape escape);

/// Appends displayText(bytes, escape) to `out`.
void appendDisplay(std::string& out, std::string_view bytes, Escape escape);

/// Builds a line of fixed words and shown texts in room of its own and
/// appends it to a string at flush(): one append a line instead of one a
/// part. Texts longer than kShortBytes go to the string through appendDisplay.
class ShownLine {
 public:
  /// Texts up to this many bytes are shown into the room.
  static constexpr std::size_t kShortBytes = 1024;

  // The room is written before it is read; zeroing it would cost a line's worth.
  // cppcheck-suppress uninitMemberVar
  explicit ShownLine(std::string& out) : out_(out) {}
  ShownLine(const ShownLine&) = delete;
  ShownLine& operator=(const ShownLine&) = delete;

  /// Adds bytes as they are.
  void add(std::string_view bytes) {
    if (bytes.size() > kRoom - used_) return addLong(bytes);
    std::memcpy(room_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  void add(char c) {
    if (used_ == kRoom) flush();
    room_[used_++] = c;
  }
  /// Adds displayText(bytes, escape).
  void addShown(std::string_view bytes, Escape escape) {
    if (kMostShownPerByte * bytes.size() > kRoom - used_) return addShownLong(bytes, escape);
    used_ = static_cast<std::size_t>(writeDisplay(room_ + used_, bytes, escape) - room_);
  }
  /// Appends what the room holds to the string.
  void flush() {
    out_.append(room_, used_);
    used_ = 0;
  }

 private:
  static constexpr std::size_t kRoom = kMostShownPerByte * kShortBytes;

  // What does not fit in the room that is left.
  void addLong(std::string_view bytes);
  void addShownLong(std::string_view bytes, Escape escape);

  std::string& out_;
  std::size_t used_ = 0;
  char room_[kRoom];
};

/// JSON text with every C1 and bidi control inside its strings written as
/// \uHHHH (the strings' values stay the same).
std::string jsonSafe(std::string json);

/// White space runs squeezed to one space and trimmed, then cut to at most
/// `limit` bytes at a character boundary, with "..." when cut.
std::string shortened(std::string_view bytes, std::size_t limit);

}  // namespace fltxml

#endif  // HOST_TOOL_TEXT_DISPLAY_H
