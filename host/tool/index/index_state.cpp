// index_state.cpp - file states and name tables in a database's metadata.
#include "index_state.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "index_terms.h"

namespace fltxml::index {
namespace {

namespace fs = std::filesystem;

// The size only sets how much hashFile reads at a time; the hash is carried over from block to
// block, so it does not depend on it.
constexpr std::size_t kHashBlock = std::size_t{64} * 1024;

// The lines of `text`, each split at its TABs.
std::vector<std::vector<std::string>> columns(std::string_view text) {
  // Empty lines are skipped and a line without a TAB is one column, so each row holds at least
  // row[0], which NameTables::read relies on. "a\t\tb" gives three columns, the middle one empty.
  std::vector<std::vector<std::string>> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    std::vector<std::string>& row = out.emplace_back();
    while (true) {
      const std::size_t tab = line.find('\t');
      row.emplace_back(line.substr(0, tab));
      if (tab == std::string_view::npos) break;
      line.remove_prefix(tab + 1);
    }
  }
  return out;
}

}  // namespace

// The path goes last, after the only TAB written before it, so it may itself hold spaces or TABs:
// decode splits at the first TAB.
std::string FileState::encode() const {
  return std::to_string(size) + " " + std::to_string(mtime) + " " + hex64(hash) + "\t" + path;
}

std::optional<FileState> FileState::decode(std::string_view text) {
  const std::size_t tab = text.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  FileState state;
  state.path = text.substr(tab + 1);
  // "SIZE MTIME HASH": decimal, signed decimal, hexadecimal.
  const char* at = text.data();
  const char* end = text.data() + tab;
  // Reads one number at `at` and steps past it and one space. The type of `value` sets the range:
  // a minus sign passes only for the signed mtime, and a number too large fails.
  const auto number = [&](auto& value, int base) {
    const std::from_chars_result read = std::from_chars(at, end, value, base);
    if (read.ec != std::errc{}) return false;
    at = read.ptr;
    if (at != end && *at == ' ') ++at;
    return true;
  };
  // The calls must keep the order encode writes. Text left over before the TAB rejects the whole
  // entry, as does a missing number.
  if (!number(state.size, 10) || !number(state.mtime, 10) || !number(state.hash, 16) || at != end) {
    return std::nullopt;
  }
  return state;
}

std::optional<FileState> stampFile(const std::string& path) {
  std::error_code error;
  FileState state;
  state.path = path;
  state.size = fs::file_size(path, error);
  if (error) return std::nullopt;
  const auto time = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  // The count runs from the file clock's own epoch, so it serves for comparing stamps, not as a
  // calendar date.
  state.mtime = static_cast<int64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count());
  return state;
}

std::optional<uint64_t> hashFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string block(kHashBlock, '\0');
  // This is the bare seed, and thus the hash of an empty file. Passing each result on as the next
  // seed gives the same value as hashing the content in one piece.
  uint64_t hash = hash64({});
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    // The last, short read sets the stream's fail state yet still delivers bytes, so they are
    // counted and hashed before the loop tests the stream again.
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    hash = hash64(std::string_view(block.data(), got), hash);
  }
  // Reaching the end sets failbit too, so only badbit tells a read error from a normal end.
  if (in.bad()) return std::nullopt;
  return hash;
}

std::vector<FileState> allFileStates(const Xapian::Database& database) {
  std::vector<FileState> out;
  const std::string prefix(meta::kFilePrefix);
  for (auto it = database.metadata_keys_begin(prefix); it != database.metadata_keys_end(prefix);
       ++it) {
    // The path comes from the value, as the key of a long path holds just a hash. Entries that do
    // not decode are left out.
    if (auto state = FileState::decode(database.get_metadata(*it))) out.push_back(*state);
  }
  return out;
}

NameTables NameTables::read(const Xapian::Database& database) {
  NameTables tables;
  for (auto& row : columns(database.get_metadata(std::string(meta::kZones)))) {
    tables.names.zones.insert(std::move(row[0]));
  }
  for (auto& row : columns(database.get_metadata(std::string(meta::kFields)))) {
    tables.names.fields.insert(std::move(row[0]));
  }
  for (auto& row : columns(database.get_metadata(std::string(meta::kAttributes)))) {
    // Zone and attribute are taken from their own columns, because the joined "a.b.c" could be
    // parted at either dot.
    if (row.size() >= 4) tables.names.attributes.emplace(std::move(row[2]), std::move(row[3]));
  }
  return tables;
}

// Each table is replaced as a whole, so a name absent from `names` disappears from the metadata.
// Nothing is committed here.
void NameTables::write(Xapian::WritableDatabase& database) const {
  std::string zones;
  for (const std::string& name : names.zones) zones += name + "\t" + zonePrefix(name) + "\n";
  std::string fields;
  for (const std::string& name : names.fields) {
    fields += name + "\t" + fieldPrefix(name) + "\t" + fieldValuePrefix(name) + "\t" +
              std::to_string(fieldSlot(name)) + "\n";
  }
  std::string attributes;
  for (const auto& [zone, attribute] : names.attributes) {
    attributes += zone + "." + attribute + "\t" + attributePrefix(zone, attribute) + "\t" + zone +
                  "\t" + attribute + "\n";
  }
  database.set_metadata(std::string(meta::kZones), zones);
  database.set_metadata(std::string(meta::kFields), fields);
  database.set_metadata(std::string(meta::kAttributes), attributes);
}

}  // namespace fltxml::index
