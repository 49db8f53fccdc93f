// module_path.cpp - the default filter module: next to the tool, in the
// install layout relative to it, or where the build put it.
#include "module_path.h"

#include <filesystem>
#include <system_error>

namespace fltxml {
namespace {

// Lists the places where the module may lie, relative to the running executable first and fixed at
// build time last, and picks the first that is a regular file.
constexpr const char kModuleFile[] = "flt_xml.so";
constexpr const char kModuleDir[] = "flt_xml";

namespace fs = std::filesystem;

fs::path executableDir() {
  std::error_code error;
  // The link names the running program itself, however it was started. If it cannot be read, the
  // empty result drops the relative places.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : self.parent_path();
}

}  // namespace

std::vector<std::string> moduleCandidates() {
  std::vector<std::string> candidates;
  const fs::path dir = executableDir();
  if (!dir.empty()) {
    candidates.push_back((dir / kModuleFile).string());
    candidates.push_back((dir / ".." / "lib" / kModuleDir / kModuleFile).lexically_normal());
    const fs::path libdir = dir / ".." / FLTXML_INSTALL_LIBDIR / kModuleDir / kModuleFile;
    // With a libdir of "lib" this equals the entry before it and is left out, so the list of
    // places tried has no repeat.
    if (libdir.lexically_normal() != candidates.back()) {
      candidates.push_back(libdir.lexically_normal());
    }
  }
  candidates.emplace_back(FLTXML_INSTALLED_MODULE);
  candidates.emplace_back(FLTXML_BUILT_MODULE);
  return candidates;
}

std::string defaultModulePath(std::string* tried) {
  std::string list;
  for (const std::string& candidate : moduleCandidates()) {
    std::error_code error;
    // A place that cannot be examined counts as no match and does not throw.
    if (fs::is_regular_file(candidate, error)) return candidate;
    if (!list.empty()) list += ", ";
    list += candidate;
  }
  // Filled only when nothing was found; on success the caller's string is left untouched.
  if (tried != nullptr) *tried = list;
  return {};
}

}  // namespace fltxml
