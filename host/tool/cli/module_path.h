// module_path.h - which filter module fltxml loads, and what --version says
// about it.
#ifndef HOST_TOOL_MODULE_PATH_H
#define HOST_TOOL_MODULE_PATH_H

#include <string>
#include <vector>

namespace fltxml {

/// Environment variable naming the module when --module is not given.
inline constexpr const char kModuleEnvironment[] = "FLTXML_MODULE";

/// The module chosen, and why.
struct ModuleChoice {
  std::string path;    // empty when none was found
  std::string origin;  // "--module", "FLTXML_MODULE", "next to fltxml", "install layout"
  std::string tried;   // the places looked at, comma-separated, when none was found
};

/// The places looked at when neither --module nor FLTXML_MODULE names one, in
/// order: flt_xml.so in the executable's directory, then the install layout
/// relative to it (<bindir>/../<libdir>/flt_xml/flt_xml.so). Nothing else.
std::vector<std::string> moduleCandidates();

/// The module to load: `given` (from --module) when not empty, else
/// FLTXML_MODULE when set and not empty (used as it stands, also when it names
/// no file), else the first of moduleCandidates() that exists.
ModuleChoice chooseModule(const std::string& given);

/// The text of --version: the tool's version, the module it would load and
/// why, the module's own version, its driver table and the expat it runs on.
/// `ok` is false when no module could be loaded.
std::string versionReport(const std::string& given, bool* ok);

}  // namespace fltxml

#endif  // HOST_TOOL_MODULE_PATH_H
