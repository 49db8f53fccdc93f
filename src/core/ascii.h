// ascii.h - XML's white space, and comparisons of names with ASCII letter
// case ignored.
#ifndef CORE_ASCII_H
#define CORE_ASCII_H

#include <cstdint>
#include <string_view>

/// XML's white space: space, tab, carriage return and line feed.
constexpr bool asciiXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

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

/// A hash of a name with ASCII letter case ignored (64-bit FNV-1a over the
/// folded bytes): names that asciiEqualNoCase finds equal hash alike.
constexpr uint64_t asciiFoldedHash(std::string_view name) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(asciiFold(c));
    hash *= 0x100000001b3ull;
  }
  return hash;
}

/// The same for a NUL-terminated name, without measuring it first.
constexpr uint64_t asciiFoldedHash(const char* name) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (; *name != '\0'; ++name) {
    hash ^= static_cast<unsigned char>(asciiFold(*name));
    hash *= 0x100000001b3ull;
  }
  return hash;
}

#endif  // CORE_ASCII_H
