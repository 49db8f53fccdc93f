// text_display.h - document bytes and names made fit for a terminal, a line
// of a listing, a message or a JSON string: nothing printed can move the
// cursor, change the title, reorder the line (bidi overrides) or break it.
#ifndef HOST_TOOL_TEXT_DISPLAY_H
#define HOST_TOOL_TEXT_DISPLAY_H

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "sink_output.h"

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

/// Writes a line of fixed words and shown texts in place, into the room of a
/// DocumentWriter, and keeps it there when it ends: no append a part or a
/// line. Texts longer than kShortBytes go to the writer through appendDisplay.
class ShownLine {
 public:
  /// Texts up to this many bytes are shown in place.
  static constexpr std::size_t kShortBytes = 1024;

  explicit ShownLine(DocumentWriter& out) : out_(out) { renew(); }
  /// Keeps what was written.
  ~ShownLine() { out_.done(to_); }
  ShownLine(const ShownLine&) = delete;
  ShownLine& operator=(const ShownLine&) = delete;

  /// Adds bytes as they are.
  void add(std::string_view bytes) {
    if (bytes.size() > left()) return addLong(bytes);
    std::memcpy(to_, bytes.data(), bytes.size());
    to_ += bytes.size();
  }
  void add(char c) {
    if (left() == 0) flush();
    *to_++ = c;
  }
  /// Adds displayText(bytes, escape).
  void addShown(std::string_view bytes, Escape escape) {
    if (kMostShownPerByte * bytes.size() > left()) return addShownLong(bytes, escape);
    to_ = writeDisplay(to_, bytes, escape);
  }

 private:
  static constexpr std::size_t kRoom = kMostShownPerByte * kShortBytes;
  static_assert(kRoom <= DocumentWriter::kMostRoom);

  std::size_t left() const { return kRoom - static_cast<std::size_t>(to_ - start_); }
  void renew() { start_ = to_ = out_.room(kRoom); }
  // Keeps what was written and takes fresh room (should handing the batch
  // on fail, the line then holds nothing more to keep).
  void flush() {
    out_.done(to_);
    start_ = to_ = out_.placedEnd();
    renew();
  }
  // Keeps what was written and gives the writer's buffer, for bytes that
  // go there instead; renew() follows.
  std::string& flushInto() {
    out_.done(to_);
    std::string& buffer = out_.buffer();
    start_ = to_ = out_.placedEnd();
    return buffer;
  }
  // What does not fit in the room that is left.
  void addLong(std::string_view bytes);
  void addShownLong(std::string_view bytes, Escape escape);

  DocumentWriter& out_;
  char* start_ = nullptr;
  char* to_ = nullptr;
};

/// JSON text with every C1 and bidi control inside its strings written as
/// \uHHHH (the strings' values stay the same).
std::string jsonSafe(std::string json);

/// White space runs squeezed to one space and trimmed, then cut to at most
/// `limit` bytes at a character boundary, with "..." when cut.
std::string shortened(std::string_view bytes, std::size_t limit);

}  // namespace fltxml

#endif  // HOST_TOOL_TEXT_DISPLAY_H
