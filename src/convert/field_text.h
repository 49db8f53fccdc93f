// field_text.h - how a field's value is made of text: the white space a piece
// is trimmed of and the separators between occurrences and pieces. Text and
// attribute fields share it.
#ifndef CONVERT_FIELD_TEXT_H
#define CONVERT_FIELD_TEXT_H

#include <cstddef>
#include <string_view>

#include "core/ascii.h"

inline constexpr std::string_view kOccurrenceSeparator = "<>";  // between occurrences of a field
inline constexpr std::string_view kPieceSeparator = " ";  // between pieces apart in the document

/// XML's white space: what a field value is trimmed of.

/// `text` without its white space at the front.
constexpr std::string_view trimmedFront(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size() && asciiXmlSpace(text[begin])) ++begin;
  return text.substr(begin);
}

/// `text` without its white space at the back.
constexpr std::string_view trimmedBack(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && asciiXmlSpace(text[end - 1])) --end;
  return text.substr(0, end);
}

#endif  // CONVERT_FIELD_TEXT_H
