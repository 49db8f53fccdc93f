// shard_layout.cpp - the stub and its shards on disk.
#include "shard_layout.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>

#include "index_terms.h"
#include "tool_messages.h"

namespace fltxml::index {
namespace {

namespace fs = std::filesystem;

// Keeps a directory of Xapian databases in step with the stub file that lists them. Opening reads
// the stub into the shard list, or makes the first shards where there is no stub. Later changes
// build the new list in memory, write it to a second stub beside the first and rename that over
// it. Shards that drop out of the list are deleted only after the rename, so a run stopped midway
// leaves a usable stub, and the next open clears the rest. Generation numbers only rise, which
// keeps a new shard's name apart from those still listed.
constexpr std::string_view kStub = "XAPIANDB";
constexpr std::string_view kStubNext = "XAPIANDB.new";
constexpr std::string_view kStubLine = "auto ";

struct ShardName {
  unsigned index = 0;
  unsigned generation = 0;
};

// "sI-G", or nothing for any other name.
std::optional<ShardName> readShardName(std::string_view name) {
  // Four characters is the shortest name that fits, as in "s0-0".
  if (name.size() < 4 || name[0] != 's') return std::nullopt;
  ShardName out;
  const char* end = name.data() + name.size();
  // For "s2-15" this stops at the dash with index 2, and the second parse must reach the end with
  // generation 15, so "s2-15x" is refused. Reading into an unsigned, from_chars accepts no sign
  // and reports overflow as an error.
  const auto first = std::from_chars(name.data() + 1, end, out.index);
  if (first.ec != std::errc{} || first.ptr == end || *first.ptr != '-') return std::nullopt;
  const auto second = std::from_chars(first.ptr + 1, end, out.generation);
  if (second.ec != std::errc{} || second.ptr != end) return std::nullopt;
  return out;
}

std::string shardName(std::size_t index, unsigned generation) {
  return "s" + std::to_string(index) + "-" + std::to_string(generation);
}

// Whether `dir` holds nothing but what a layout being made leaves.
bool onlyLeftovers(const fs::path& dir) {
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // An empty directory passes. A plain file with a shard's name does not, since shards are
    // directories.
    if (name != kStubNext && !(entry.is_directory() && readShardName(name))) return false;
  }
  return true;
}

}  // namespace

bool ShardLayout::open(const std::string& path, unsigned count, std::string* error) {
  path_ = path;
  shards_.clear();
  const fs::path dir(path);
  std::error_code code;
  if (fs::exists(dir / kStub, code)) {
    std::ifstream in(dir / kStub);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      // A line that does not begin with "auto " becomes an empty name, which readShardName() then
      // refuses.
      const std::string name =
          line.compare(0, kStubLine.size(), kStubLine) == 0 ? line.substr(kStubLine.size()) : "";
      const std::optional<ShardName> read = readShardName(name);
      bool twice = false;
      // Xapian allows one writer per database, so a shard listed twice could not be opened a
      // second time.
      for (const Shard& shard : shards_) twice = twice || shard.name == name;
      if (!read || twice) {
        *error = std::string(say::kNotALayout);
        return false;
      }
      if (!fs::is_directory(dir / name, code)) {
        *error = std::string(say::kBadStub) + name;
        return false;
      }
      // make() counts on from the highest generation listed: after s0-3 and s1-5 the next shard is
      // s2-6.
      generation_ = std::max(generation_, read->generation);
      shards_.push_back({name, Xapian::WritableDatabase((dir / name).string(), Xapian::DB_OPEN)});
    }
    if (shards_.empty()) {
      *error = std::string(say::kNotALayout);
      return false;
    }
    removeUnlisted();
    return true;
  }
  if (fs::exists(dir, code) && (!fs::is_directory(dir, code) || !onlyLeftovers(dir))) {
    *error = std::string(say::kNotALayout);
    return false;
  }
  fs::create_directories(dir);
  removeUnlisted();
  // A count of 0 still makes one shard, because a stub that lists none is refused on the next
  // open.
  for (std::size_t i = 0; i < std::max(count, 1U); ++i) shards_.push_back(make());
  writeStub();
  return true;
}

ShardLayout::Shard ShardLayout::make() {
  const std::string name = shardName(shards_.size(), ++generation_);
  const fs::path where = fs::path(path_) / name;
  std::error_code code;
  // A stopped run may have left an unlisted directory of this name. No listed shard can have it,
  // as the generation was just raised above all of theirs.
  fs::remove_all(where, code);
  return {name, Xapian::WritableDatabase(where.string(), Xapian::DB_CREATE_OR_OVERWRITE)};
}

void ShardLayout::grow(std::size_t count) {
  if (shards_.size() >= count) return;
  while (shards_.size() < count) shards_.push_back(make());
  writeStub();
}

void ShardLayout::restart(std::size_t count) {
  std::vector<Shard> old = std::move(shards_);
  shards_.clear();
  // The old directories stay on disk and in the stub while the new shards are made under higher
  // generations, so a failure before writeStub() leaves the old layout listed.
  for (Shard& shard : old) shard.database.close();
  for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i) shards_.push_back(make());
  writeStub();
  removeUnlisted();
}

Xapian::doccount ShardLayout::documents() const {
  Xapian::doccount total = 0;
  for (const Shard& shard : shards_) total += shard.database.get_doccount();
  return total;
}

void ShardLayout::writeStub() const {
  const fs::path dir(path_);
  {
    std::ofstream out(dir / kStubNext, std::ios::trunc);
    for (const Shard& shard : shards_) out << kStubLine << shard.name << '\n';
    // Flushing here brings a failed write, such as on a full disk, to light before the rename. The
    // throw then leaves the current stub as it was.
    out.flush();
    if (!out)
      throw Xapian::DatabaseError(std::string(say::kCannotWriteStub) + std::string(kStubNext));
  }
  fs::rename(dir / kStubNext, dir / kStub);
}

void ShardLayout::removeUnlisted() const {
  const fs::path dir(path_);
  std::error_code code;
  fs::remove(dir / kStubNext, code);
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // Only directories with a shard's name are candidates for deletion; other entries in the
    // directory are left alone.
    if (!entry.is_directory() || !readShardName(name)) continue;
    bool listed = false;
    for (const Shard& shard : shards_) listed = listed || shard.name == name;
    if (!listed) fs::remove_all(entry.path(), code);
  }
}

void ShardLayout::close(bool merge) {
  const fs::path dir(path_);
  // The shards stay open, and so locked against another run, until the stub
  // no longer lists them.
  std::vector<Shard> old = std::move(shards_);
  shards_.clear();
  if (merge) {
    Xapian::Database all;
    // These are separate read-only opens by path, so they see only what has been committed to the
    // shards.
    for (const Shard& shard : old) all.add_database(Xapian::Database((dir / shard.name).string()));
    // The merged shard takes place 0 and a new generation: s0-4 and s1-5 merge into s0-6, beside
    // its sources until the stub is replaced.
    const std::string name = shardName(0, ++generation_);
    std::error_code code;
    fs::remove_all(dir / name, code);
    all.compact((dir / name).string());
    all.close();
    // The entry needs only its name from here on, for writeStub() and removeUnlisted(), so its
    // database handle stays empty.
    shards_.push_back({name, Xapian::WritableDatabase()});
  } else {
    // A shard holds something while it has a document or a file's state (a
    // file may give no document).
    const std::string states(meta::kFilePrefix);
    for (Shard& shard : old) {
      const bool holds =
          shard.database.get_doccount() > 0 ||
          shard.database.metadata_keys_begin(states) != shard.database.metadata_keys_end(states);
      if (holds) shards_.push_back({shard.name, Xapian::WritableDatabase()});
    }
    if (shards_.empty()) shards_.push_back({old.front().name, Xapian::WritableDatabase()});
  }
  // Without a merge the list can only shrink, so equal sizes mean that nothing was dropped and the
  // stub on disk is still right.
  const bool same = !merge && shards_.size() == old.size();
  if (!same) writeStub();
  for (Shard& shard : old) shard.database.close();
  if (!same) removeUnlisted();
}

}  // namespace fltxml::index
