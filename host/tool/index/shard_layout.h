// shard_layout.h - the database `fltxml index` writes: a directory holding
// one or more Xapian databases ("shards", named sI-G: place I at their
// making, generation G) and a Xapian stub file XAPIANDB that lists them, so
// that Xapian (the search, xapian-delve, xapian-tcpsrv) opens the directory
// as one database. Xapian writes a database on one thread: a run with N
// streams writes N shards, each on a thread of its own (adding shards for
// its new files where there are fewer), and a run that wrote a good part of
// the database merges them all at the end, compacted, into one. A file's
// documents live in the shard that holds its state, so a later run finds
// them there. The stub is replaced by a rename: at every moment it lists
// whole databases.
#ifndef HOST_TOOL_INDEX_SHARD_LAYOUT_H
#define HOST_TOOL_INDEX_SHARD_LAYOUT_H

#include <xapian.h>

#include <cstddef>
#include <string>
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
  /// Adds empty shards until there are `count`.
  void grow(std::size_t count);
  /// Replaces every shard by `count` empty ones (for a rebuild).
  void restart(std::size_t count);

  /// How many documents the shards hold together.
  Xapian::doccount documents() const;

  /// Closes every shard. With `merge`, compacts them all into one, which the
  /// stub then lists alone; else drops the shards that hold no document and
  /// no file's state (all but one).
  void close(bool merge);

 private:
  struct Shard {
    std::string name;  // sI-G
    Xapian::WritableDatabase database;
  };
  Shard make();
  void writeStub() const;
  void removeUnlisted() const;

  std::string path_;
  std::vector<Shard> shards_;
  unsigned generation_ = 0;  // the highest in a name yet
};

}  // namespace fltxml::index

#endif  // HOST_TOOL_INDEX_SHARD_LAYOUT_H
