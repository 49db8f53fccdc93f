// harness.h - what the hardening tests share: the filter linked into the test
// program (so that the environment layer's fault injection reaches it),
// temporary directories, and checks over recorded tokens and the debug log.
#ifndef TESTS_HARDENING_SUPPORT_HARNESS_H
#define TESTS_HARDENING_SUPPORT_HARNESS_H

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/core.h"
#include "support/temp_dir.h"
#include "tstr_host.h"

extern "C" int16_t flt_xml(const void** table);

namespace hardening {

inline constexpr char kLogName[] = "fx_260kq.log";
inline constexpr std::string_view kLeakLine = "mem leak";

/// The filter linked into this program, driven through the host library.
inline const tstrhost::FilterModule& linkedModule() {
  static std::unique_ptr<tstrhost::FilterModule> linked = [] {
    std::string error;
    auto made = tstrhost::FilterModule::fromEntry(&flt_xml, &error);
    if (made == nullptr) {
      ADD_FAILURE() << error;
      std::abort();
    }
    return made;
  }();
  return *linked;
}

using testsupport::InTempDir;
using testsupport::readFile;
using testsupport::TempDir;

/// The filter's context behind a host stream object, or null.
inline xmlCbs* contextOf(tstrhost::Stream& stream) {
  auto* filterStream = reinterpret_cast<FilterStream*>(stream.object()[TSTR_STREAM_PRIVATE]);
  return filterStream != nullptr ? filterStream->context : nullptr;
}

/// Empty when the zone begins and ends of `tokens` nest properly, each end
/// naming the zone it closes; otherwise the first problem.
inline std::string zoneProblems(const std::vector<tstrhost::RecordedToken>& tokens) {
  std::vector<std::string> open;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const tstrhost::RecordedToken& token = tokens[i];
    if (!token.made || token.kind != TSTR_TOK_ZONE) continue;
    const auto marker = token.dataB & 0xffff;
    if (marker == TSTR_ZONE_BEGIN) {
      open.push_back(token.name);
    } else if (open.empty() || open.back() != token.name) {
      return "token " + std::to_string(i) + ": end of zone " + token.name + " while " +
             (open.empty() ? std::string("none") : open.back()) + " is open";
    } else {
      open.pop_back();
    }
  }
  if (!open.empty()) return "zone " + open.back() + " never ends";
  return {};
}

/// Counted blocks that a made token holds: one, its slot, which holds its
/// texts, tags, zone names, attributes and field values too.
inline std::size_t blocksOf(const tstrhost::RecordedToken& token) {
  switch (token.kind) {
    case TSTR_TOK_TEXT:
    case TSTR_TOK_PARA:
    case TSTR_TOK_SENT:
    case TSTR_TOK_MARKUP:
    case TSTR_TOK_ZONE:
    case TSTR_TOK_ZONEATTR:
    case TSTR_TOK_FIELD:
      return 1;
    default:
      return 0;
  }
}

/// The count of the log's mem leak line, or -1 when there is none.
inline long leakCount(const std::string& log) {
  const std::size_t at = log.find("mem leak![cnt: ");
  if (at == std::string::npos) return -1;
  return std::strtol(log.c_str() + at + 15, nullptr, 10);
}

/// The open file descriptors of this process (on Windows: its open kernel
/// handles, found by asking the system about every handle value in turn, as
/// wine does not count them for GetProcessHandleCount).
#ifdef _WIN32
inline std::set<int> openDescriptors() {
  constexpr uintptr_t kHandleStep = 4;
  constexpr uintptr_t kHandlesAsked = 1024;
  std::set<int> found;
  for (uintptr_t value = kHandleStep; value < kHandlesAsked * kHandleStep; value += kHandleStep) {
    DWORD flags = 0;
    if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
      found.insert(static_cast<int>(value));
    }
  }
  return found;
}
#else
inline std::set<int> openDescriptors() {
  std::set<int> found;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      const int fd = std::atoi(entry->d_name);
      if (fd != own) found.insert(fd);
    }
    ::closedir(dir);
  }
  return found;
}
#endif

/// Descriptors open now that were not in `before`.
inline std::vector<int> newDescriptors(const std::set<int>& before) {
  std::vector<int> added;
  for (int fd : openDescriptors()) {
    if (before.count(fd) == 0) added.push_back(fd);
  }
  return added;
}

}  // namespace hardening

namespace tstrhost {

/// Error reports in failure messages, as the host library renders them.
inline void PrintTo(const ErrorRecord& record, std::ostream* out) {
  *out << renderErrors({record});
}

}  // namespace tstrhost

#endif  // TESTS_HARDENING_SUPPORT_HARNESS_H
