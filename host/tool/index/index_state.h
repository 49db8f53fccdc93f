// index_state.h - what a database knows of the files it holds, so that a
// second run re-indexes only what changed: each file's size, time of last
// change and content hash, in the metadata, committed with its documents;
// and the zone, field and attribute names the search needs.
#ifndef HOST_TOOL_INDEX_INDEX_STATE_H
#define HOST_TOOL_INDEX_INDEX_STATE_H

#include <xapian.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "term_mapper.h"

namespace fltxml::index {

/// The state of one file as indexed.
struct FileState {
  uint64_t size = 0;
  int64_t mtime = 0;  // nanoseconds, as the file system gives them
  uint64_t hash = 0;  // hashFile
  std::string path;

  std::string encode() const;
  static std::optional<FileState> decode(std::string_view text);
  bool sameStamp(const FileState& other) const {
    return size == other.size && mtime == other.mtime;
  }
};

/// The size and time of the file at `path` (hash left 0); nothing when it
/// cannot be read.
std::optional<FileState> stampFile(const std::string& path);
/// The content hash of the file at `path`; nothing when it cannot be read.
std::optional<uint64_t> hashFile(const std::string& path);

/// Every file state in `database`.
std::vector<FileState> allFileStates(const Xapian::Database& database);

/// The names a database's metadata lists (merged over shards by the search).
struct NameTables {
  UsedNames names;
  /// Reads the three tables of `database`.
  static NameTables read(const Xapian::Database& database);
  /// Writes them into `database`'s metadata.
  void write(Xapian::WritableDatabase& database) const;
};

}  // namespace fltxml::index

#endif  // HOST_TOOL_INDEX_INDEX_STATE_H
