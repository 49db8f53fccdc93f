// shard_layout.h - the database `fltxml index` writes: a directory holding
// one Xapian database per writer ("shards", named sI-G: shard I, generation
// G) and a Xapian stub file XAPIANDB that lists them, so that Xapian (the
// search, xapian-delve, xapian-tcpsrv) opens the directory as one database.
// Each writer thread writes its own shard, as Xapian writes a database on
// one thread; a file's documents live in the shard that holds its state, so
// a later run finds them there. A shard that a run rewrote largely is
// compacted at the end into its next generation, and the stub is replaced
// by a rename: at every moment the stub lists whole databases.
#ifndef HOST_TOOL_INDEX_SHARD_LAYOUT_H
#define HOST_TOOL_INDEX_SHARD_LAYOUT_H

#include <xapian.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fltxml::index {

/// The most shards a layout is made with.
inline constexpr unsigned kMaxShardCount = 64;

class ShardLayout {
 public:
  /// Opens the layout at `path`, or makes it with `count` shards where there
  /// is none (an absent path or an empty directory). Throws Xapian::Error,
  /// or returns false with `*error` set for a path that holds something
  /// else.
  bool open(const std::string& path, unsigned count, std::string* error);

  std::size_t size() const { return shards_.size(); }
  Xapian::WritableDatabase& at(std::size_t index) { return shards_[index].database; }
  /// The shard for the documents of an input that has no state of its own
  /// (standard input, a file that cannot be read): from a hash of `path`.
  std::size_t owner(std::string_view path) const;
  /// How many documents the shards hold together.
  Xapian::doccount documents() const;

  /// Closes every shard; compacts those marked in `which` into their next
  /// generation, in parallel, and lists them in the stub in place of the
  /// old ones, which go.
  void closeAndCompact(const std::vector<bool>& which);

 private:
  struct Shard {
    std::string name;  // sI-G
    Xapian::WritableDatabase database;
  };
  void writeStub() const;
  void removeUnlisted() const;

  std::string path_;
  std::vector<Shard> shards_;
};

}  // namespace fltxml::index

#endif  // HOST_TOOL_INDEX_SHARD_LAYOUT_H
