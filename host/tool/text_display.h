// text_display.h - document bytes and names made fit for a terminal, a line
// of a listing, a message or a JSON string: nothing printed can move the
// cursor, change the title, reorder the line (bidi overrides) or break it.
#ifndef HOST_TOOL_TEXT_DISPLAY_H
#define HOST_TOOL_TEXT_DISPLAY_H

#include <cstddef>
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

/// Appends displayText(bytes, escape) to `out`.
void appendDisplay(std::string& out, std::string_view bytes, Escape escape);

/// JSON text with every C1 and bidi control inside its strings written as
/// \uHHHH (the strings' values stay the same).
std::string jsonSafe(std::string json);

/// White space runs squeezed to one space and trimmed, then cut to at most
/// `limit` bytes at a character boundary, with "..." when cut.
std::string shortened(std::string_view bytes, std::size_t limit);

}  // namespace fltxml

#endif  // HOST_TOOL_TEXT_DISPLAY_H
