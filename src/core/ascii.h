// ascii.h - comparisons of names with ASCII letter case ignored.
#ifndef CORE_ASCII_H
#define CORE_ASCII_H

#include <string_view>

/// The byte with an ASCII capital letter made small; other bytes unchanged.
constexpr char asciiFold(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Equal ignoring ASCII letter case; bytes above 127 compare exactly.
constexpr bool asciiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (asciiFold(a[i]) != asciiFold(b[i])) return false;
  }
  return true;
}

/// The same for two NUL-terminated names, without measuring them first.
constexpr bool cstrEqualNoCase(const char* a, const char* b) {
  for (; *a != '\0'; ++a, ++b) {
    if (asciiFold(*a) != asciiFold(*b)) return false;
  }
  return *b == '\0';
}

#endif  // CORE_ASCII_H
