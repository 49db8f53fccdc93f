// shard_layout.cpp - the stub and its shards on disk.
#include "shard_layout.h"

#include <charconv>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "index_terms.h"
#include "tool_messages.h"

namespace fltxml::index {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStub = "XAPIANDB";
constexpr std::string_view kStubNext = "XAPIANDB.new";
constexpr std::string_view kStubLine = "auto ";
// Seeds the hash that picks a file's shard, so that it does not follow
// --shard's slices (a slice would otherwise fill only some shards).
constexpr uint64_t kOwnerSeed = 0x9e3779b97f4a7c15ULL;

struct ShardName {
  unsigned index = 0;
  unsigned generation = 0;
};

// "sI-G", or nothing for any other name.
std::optional<ShardName> readShardName(std::string_view name) {
  if (name.size() < 4 || name[0] != 's') return std::nullopt;
  ShardName out;
  const char* end = name.data() + name.size();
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
      const std::string name =
          line.compare(0, kStubLine.size(), kStubLine) == 0 ? line.substr(kStubLine.size()) : "";
      const std::optional<ShardName> read = readShardName(name);
      if (!read || read->index != shards_.size()) {
        *error = std::string(say::kNotALayout);
        return false;
      }
      if (!fs::is_directory(dir / name, code)) {
        *error = std::string(say::kBadStub) + name;
        return false;
      }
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
  for (std::size_t i = 0; i < std::max(count, 1U); ++i) {
    const std::string name = shardName(i, 1);
    shards_.push_back(
        {name, Xapian::WritableDatabase((dir / name).string(), Xapian::DB_CREATE_OR_OVERWRITE)});
  }
  writeStub();
  return true;
}

std::size_t ShardLayout::owner(std::string_view path) const {
  return static_cast<std::size_t>(hash64(path, kOwnerSeed) % shards_.size());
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
    out.flush();
    if (!out) throw Xapian::DatabaseError("cannot write " + (dir / kStubNext).string());
  }
  fs::rename(dir / kStubNext, dir / kStub);
}

void ShardLayout::removeUnlisted() const {
  const fs::path dir(path_);
  std::error_code code;
  fs::remove(dir / kStubNext, code);
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_directory() || !readShardName(name)) continue;
    bool listed = false;
    for (const Shard& shard : shards_) listed = listed || shard.name == name;
    if (!listed) fs::remove_all(entry.path(), code);
  }
}

void ShardLayout::closeAndCompact(const std::vector<bool>& which) {
  for (Shard& shard : shards_) shard.database.close();
  const fs::path dir(path_);
  std::vector<std::string> next(shards_.size());
  std::vector<std::exception_ptr> failures(shards_.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < shards_.size(); ++i) {
    if (i >= which.size() || !which[i]) continue;
    next[i] = shardName(i, readShardName(shards_[i].name)->generation + 1);
    threads.emplace_back([&, i] {
      try {
        std::error_code code;
        fs::remove_all(dir / next[i], code);
        Xapian::Database((dir / shards_[i].name).string()).compact((dir / next[i]).string());
      } catch (...) {
        failures[i] = std::current_exception();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  bool any = false;
  for (std::size_t i = 0; i < shards_.size(); ++i) {
    if (next[i].empty()) continue;
    shards_[i].name = next[i];
    any = true;
  }
  if (!any) return;
  writeStub();
  removeUnlisted();
}

}  // namespace fltxml::index
