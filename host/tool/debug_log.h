// debug_log.h - switching the filter's debug log on for a run.
#ifndef HOST_TOOL_DEBUG_LOG_H
#define HOST_TOOL_DEBUG_LOG_H

#include <string>

namespace fltxml {

/// The filter writes its log to fx_260kq.log in the current directory when
/// that file exists as a stream is made. Creates it empty in `dir` (the
/// current directory when empty) and makes `dir` the current directory.
/// Returns the log's absolute path, or empty with a reason in `error`.
std::string enableDebugLog(const std::string& dir, std::string* error);

}  // namespace fltxml

#endif  // HOST_TOOL_DEBUG_LOG_H
