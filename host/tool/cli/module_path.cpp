// module_path.cpp - the filter module fltxml loads: the one named by --module
// or FLTXML_MODULE, else the one next to the tool, else the one in the install
// layout relative to it. No path of the build tree or of the install prefix is
// compiled in, so a moved or packaged tool never loads a stray module.
//
// --version also says what the chosen module is: its own version and the
// expat it runs on, as the platform can tell them (platform.h).
#include "module_path.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "filter_module.h"
#include "platform.h"

namespace fltxml {
namespace {

namespace fs = std::filesystem;

constexpr const char kOriginOption[] = "--module";
constexpr const char kOriginBeside[] = "next to fltxml";
constexpr const char kOriginInstalled[] = "install layout";

fs::path executableDir() { return fs::path(platform::executableDirectory()); }

}  // namespace

std::vector<std::string> moduleCandidates() {
  std::vector<std::string> candidates;
  const fs::path dir = executableDir();
  if (dir.empty()) return candidates;
  candidates.push_back((dir / platform::kModuleFileName).string());
  const fs::path installed =
      (dir / FLTXML_MODULE_DIR_FROM_BINDIR / platform::kModuleFileName).lexically_normal();
  if (installed != candidates.front()) candidates.push_back(installed.string());
  return candidates;
}

ModuleChoice chooseModule(const std::string& given) {
  if (!given.empty()) return {given, kOriginOption, {}};
  const char* named = std::getenv(kModuleEnvironment);
  if (named != nullptr && *named != '\0') {
    return {fs::absolute(named).lexically_normal().string(), kModuleEnvironment, {}};
  }
  ModuleChoice choice;
  const std::vector<std::string> candidates = moduleCandidates();
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    std::error_code error;
    if (fs::is_regular_file(candidates[i], error)) {
      return {candidates[i], i == 0 ? kOriginBeside : kOriginInstalled, {}};
    }
    if (!choice.tried.empty()) choice.tried += ", ";
    choice.tried += candidates[i];
  }
  return choice;
}

std::string versionReport(const std::string& given, bool* ok) {
  *ok = false;
  std::string report = std::string("fltxml ") + FLTXML_VERSION + "\n";
  const ModuleChoice choice = chooseModule(given);
  if (choice.path.empty()) {
    return report + "module: none found (looked at " + choice.tried + ")\n";
  }
  report += "module: " + choice.path + " (" + choice.origin + ")\n";
  std::string error;
  const auto module = tstrhost::FilterModule::load(choice.path, &error);
  if (module == nullptr) return report + "module unusable: " + error + "\n";
  platform::ModuleFacts facts;
  if (!platform::describeLoadedModule(choice.path, &facts)) {
    return report + "module unusable: " + choice.path + " is not loaded\n";
  }
  report += "module version: " + facts.version + "\n";
  report += std::string("driver table: ") + TSTR_DRIVER_KIND + ", " + TSTR_DRIVER_THREADING + ", " +
            std::to_string(TSTR_TABLE_VERSION_VALUE) + "; entries: ";
  for (std::size_t i = 0; i < module->entryNames().size(); ++i) {
    report += (i == 0 ? "" : ", ") + module->entryNames()[i];
  }
  report += "\nexpat: " + facts.expat + "\n";
  *ok = true;
  return report;
}

}  // namespace fltxml
