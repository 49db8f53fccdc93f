// module_path.h - where fltxml finds the filter module when none is named.
#ifndef HOST_TOOL_MODULE_PATH_H
#define HOST_TOOL_MODULE_PATH_H

#include <string>
#include <vector>

namespace fltxml {

/// The places looked at, in order: flt_xml.so in the executable's directory,
/// in ../lib/flt_xml/ and ../<install libdir>/flt_xml/ from there, then the
/// install path and the build path that the build wrote into the tool.
std::vector<std::string> moduleCandidates();

/// The first candidate that exists, or empty with the places tried in `tried`.
std::string defaultModulePath(std::string* tried);

}  // namespace fltxml

#endif  // HOST_TOOL_MODULE_PATH_H
