// index_terms.cpp - prefixes, boolean terms and slots of the index.
#include "index_terms.h"

namespace fltxml::index {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr uint64_t kLetters = 26;
// Room kept at a cut term's end for '#' and the hash.
constexpr std::size_t kHashRoom = 17;
// Metadata keys are limited like terms; a longer file key is hashed.
constexpr std::size_t kLongestKey = 200;

bool keptInName(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c >= 0x80;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string prefixed(std::string_view kind, std::string_view name) {
  std::string prefix(kind);
  prefix += escapedName(name);
  prefix += ':';
  return prefix;
}

}  // namespace

std::string queryName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = lower(c);
  return out;
}

std::string escapedName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (const char raw : name) {
    const auto c = static_cast<unsigned char>(lower(raw));
    if (keptInName(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 15];
    }
  }
  return out;
}

std::string zonePrefix(std::string_view zone) {
  // A zone's prefix is written with every word inside it, once per document
  // and word, with its positions: a long name is cut to its first byte and
  // a hash of the whole in upper-case letters, which no escaped name holds,
  // so that the prefix stays short and differs from every short name.
  std::string name = escapedName(zone);
  if (name.size() > kZoneCodeLength) {
    uint64_t hash = hash64(name);
    name.resize(kZoneCodeLength);
    for (std::size_t i = 1; i < kZoneCodeLength; ++i) {
      name[i] = static_cast<char>('A' + hash % kLetters);
      hash /= kLetters;
    }
  }
  std::string prefix("XZ");
  prefix += name;
  prefix += ':';
  return prefix;
}
std::string fieldPrefix(std::string_view field) { return prefixed("XF", field); }
std::string fieldValuePrefix(std::string_view field) { return prefixed("XV", field); }

std::string attributePrefix(std::string_view zone, std::string_view attribute) {
  std::string prefix("XA");
  prefix += escapedName(zone);
  prefix += '.';
  prefix += escapedName(attribute);
  prefix += ':';
  return prefix;
}

std::string booleanTerm(std::string_view prefix, std::string_view value) {
  std::string term(prefix);
  if (term.size() + value.size() <= kLongestTerm) {
    term += value;
    return term;
  }
  const std::size_t room =
      kLongestTerm > term.size() + kHashRoom ? kLongestTerm - term.size() - kHashRoom : 0;
  term += value.substr(0, room);
  term += '#';
  term += hex64(hash64(value));
  return term;
}

std::string fileTerm(std::string_view path) { return booleanTerm(kFilePrefix, path); }

uint32_t fieldSlot(std::string_view field) {
  // Slot 0 and the last (Xapian's "no slot") are not used.
  const uint64_t hash = hash64(queryName(field));
  return 1 + static_cast<uint32_t>(hash % 0xfffffff0U);
}

uint64_t hash64(std::string_view bytes, uint64_t seed) {
  uint64_t hash = seed;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string hex64(uint64_t value) {
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kHexDigits[value & 15];
    value >>= 4;
  }
  return out;
}

std::string fileStateKey(std::string_view path) {
  std::string key(meta::kFilePrefix);
  if (key.size() + path.size() <= kLongestKey) {
    key += path;
  } else {
    key += '#';
    key += hex64(hash64(path));
  }
  return key;
}

}  // namespace fltxml::index
