// fuzz_support.h - what the fuzz targets share: the filter linked in, a
// scratch directory, and the checks whose failure is a finding (each aborts,
// so that libFuzzer keeps the input and a replay test fails).
#ifndef FUZZ_FUZZ_SUPPORT_H
#define FUZZ_FUZZ_SUPPORT_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "tstr_host.h"

extern "C" int16_t flt_xml(const void** table);

namespace fuzz {

/// Reports a finding and aborts.
[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

inline void check(bool holds, const std::string& what) {
  if (!holds) fail(what);
}

/// The filter linked into this program.
inline const tstrhost::FilterModule& linkedModule() {
  static std::unique_ptr<tstrhost::FilterModule> linked = [] {
    std::string error;
    auto made = tstrhost::FilterModule::fromEntry(&flt_xml, &error);
    if (made == nullptr) fail(error);
    return made;
  }();
  return *linked;
}

/// A directory of this process, removed at exit.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fltfuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) fail("no scratch directory");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, std::string_view bytes) const {
    const auto file = path_ / name;
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<long>(bytes.size()));
    return file;
  }

 private:
  std::filesystem::path path_;
};

/// The filter's context behind a host stream object.
inline xmlCbs* contextOf(tstrhost::Stream& stream) {
  auto* filterStream = reinterpret_cast<FilterStream*>(stream.object()[TSTR_STREAM_PRIVATE]);
  if (filterStream == nullptr || filterStream->context == nullptr) fail("stream without context");
  return filterStream->context;
}

/// Checks that zone begins and ends of `tokens` nest, each end naming its zone.
inline void checkZonesNest(const std::vector<tstrhost::RecordedToken>& tokens) {
  std::vector<std::string> open;
  for (const auto& token : tokens) {
    if (!token.made || token.kind != TSTR_TOK_ZONE) continue;
    if ((token.dataB & 0xffff) == TSTR_ZONE_BEGIN) {
      open.push_back(token.name);
    } else {
      check(!open.empty() && open.back() == token.name,
            "zone end without its begin: " + token.name);
      open.pop_back();
    }
  }
  check(open.empty(), "a zone of a complete document never ends");
}

/// Checks that TstrTokenFree returned 0 for every token handed back from `from` on.
inline void checkTokenFrees(const tstrhost::Stream& stream, std::size_t from) {
  const auto& statuses = stream.tokenFreeStatuses();
  for (std::size_t i = from; i < statuses.size(); ++i) {
    check(statuses[i] == 0, "TstrTokenFree returned " + std::to_string(statuses[i]));
  }
}

}  // namespace fuzz

#endif  // FUZZ_FUZZ_SUPPORT_H
