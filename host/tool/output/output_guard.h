// output_guard.h - the files a run would write, checked before anything is
// written: no HTML page, debug log or standard output may be one of the
// documents (the same file by identity, whatever its name or links), and an
// existing page file must be one that fltxml wrote unless --force.
#ifndef HOST_TOOL_OUTPUT_GUARD_H
#define HOST_TOOL_OUTPUT_GUARD_H

#include <string>
#include <vector>

#include "inputs.h"
#include "options.h"

namespace fltxml {

/// Checks every file the run writes against `inputs`; false with a one-line
/// reason in `problem`. `logPath` is the debug log the filter will write (the
/// absolute path of fx_260kq.log where the run takes place), or empty.
bool checkOutputs(const ToolOptions& options, const std::vector<Input>& inputs,
                  const std::string& logPath, std::string* problem);

}  // namespace fltxml

#endif  // HOST_TOOL_OUTPUT_GUARD_H
