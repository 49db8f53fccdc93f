// document_data.cpp - the stored data of a document.
#include "document_data.h"

namespace fltxml::index {
namespace {

constexpr std::string_view kFileKey = "file";
constexpr std::string_view kRecordKey = "record";
constexpr std::string_view kExcerptKey = "excerpt";
constexpr std::string_view kFieldKey = "field:";

void put(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  out += '\0';
  out += value;
  out += '\0';
}

// The next NUL-ended piece of `data` from `at`; false at the end.
bool take(std::string_view data, std::size_t& at, std::string_view* piece) {
  if (at >= data.size()) return false;
  const std::size_t end = data.find('\0', at);
  const std::size_t stop = end == std::string_view::npos ? data.size() : end;
  *piece = data.substr(at, stop - at);
  at = stop + 1;
  return true;
}

}  // namespace

std::string DocumentData::encode() const {
  std::string out;
  put(out, kFileKey, file);
  if (record != 0) put(out, kRecordKey, std::to_string(record));
  for (const auto& [name, value] : fields) put(out, std::string(kFieldKey) + name, value);
  put(out, kExcerptKey, excerpt);
  return out;
}

DocumentData DocumentData::decode(std::string_view data) {
  DocumentData out;
  std::size_t at = 0;
  std::string_view key;
  std::string_view value;
  while (take(data, at, &key) && take(data, at, &value)) {
    if (key == kFileKey) {
      out.file = value;
    } else if (key == kRecordKey) {
      uint64_t number = 0;
      for (const char c : value) {
        if (c < '0' || c > '9') break;
        number = number * 10 + static_cast<uint64_t>(c - '0');
      }
      out.record = number;
    } else if (key == kExcerptKey) {
      out.excerpt = value;
    } else if (key.substr(0, kFieldKey.size()) == kFieldKey) {
      out.fields.emplace_back(std::string(key.substr(kFieldKey.size())), std::string(value));
    }
  }
  return out;
}

void addToExcerpt(std::string& excerpt, std::string_view text) {
  // White space runs become one space, so that indented documents read well;
  // two text tokens are two runs of words, as for the terms.
  if (!excerpt.empty() && excerpt.back() != ' ' && excerpt.size() < kExcerptBytes) excerpt += ' ';
  bool space = !excerpt.empty();
  for (std::size_t i = 0; i < text.size() && excerpt.size() < kExcerptBytes; ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!space && !excerpt.empty()) excerpt += ' ';
      space = true;
      continue;
    }
    space = false;
    excerpt += c;
  }
  // A character cut at the end is dropped.
  std::size_t end = excerpt.size();
  std::size_t start = end;
  while (start > 0 && (static_cast<unsigned char>(excerpt[start - 1]) & 0xc0) == 0x80) --start;
  if (start > 0) {
    const auto lead = static_cast<unsigned char>(excerpt[start - 1]);
    const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    if (end - (start - 1) < length) excerpt.resize(start - 1);
  }
}

}  // namespace fltxml::index
