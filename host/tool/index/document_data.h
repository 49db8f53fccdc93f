// document_data.h - what each Xapian document stores for the search to show:
// the file, the record's place, the fields and an excerpt of the text. Kept
// as NUL-separated pairs: no text of an XML document, no path and no name
// holds a NUL.
#ifndef HOST_TOOL_INDEX_DOCUMENT_DATA_H
#define HOST_TOOL_INDEX_DOCUMENT_DATA_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fltxml::index {

/// The bytes of indexed text kept as the excerpt, which snippets are cut from.
inline constexpr std::size_t kExcerptBytes = 2048;

struct DocumentData {
  std::string file;     // absolute path, or "-" for standard input
  uint64_t record = 0;  // 1 for the first record of the file; 0: the whole document
  std::vector<std::pair<std::string, std::string>> fields;  // name, one occurrence
  std::string excerpt;

  /// The stored form.
  std::string encode() const;
  /// Reads the stored form; unknown keys are passed over.
  static DocumentData decode(std::string_view data);
};

/// Appends `text` to `excerpt` up to kExcerptBytes, cut at a character's start.
void addToExcerpt(std::string& excerpt, std::string_view text);

}  // namespace fltxml::index

#endif  // HOST_TOOL_INDEX_DOCUMENT_DATA_H
