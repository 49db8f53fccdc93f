// text_display.h - document bytes made fit for a terminal or a JSON string.
#ifndef HOST_TOOL_TEXT_DISPLAY_H
#define HOST_TOOL_TEXT_DISPLAY_H

#include <cstddef>
#include <string>
#include <string_view>

namespace fltxml {

/// Whether `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
/// nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

/// Each byte as the character of the same number (Latin-1), in UTF-8; the
/// bytes come back by taking each character's number as a byte.
std::string latin1ToUtf8(std::string_view bytes);

/// Valid UTF-8 kept as it is with backslash, double quote and control bytes
/// escaped; anything else escaped byte by byte as the listing does.
std::string displayText(std::string_view bytes);

/// White space runs squeezed to one space and trimmed, then cut to at most
/// `limit` bytes at a character boundary, with "..." when cut.
std::string shortened(std::string_view bytes, std::size_t limit);

}  // namespace fltxml

#endif  // HOST_TOOL_TEXT_DISPLAY_H
