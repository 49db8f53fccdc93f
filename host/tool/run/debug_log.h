// debug_log.h - the filter's debug log as the tool handles it: switched on
// only on purpose, never through a link or into a pipe, one stream at a time.
#ifndef HOST_TOOL_DEBUG_LOG_H
#define HOST_TOOL_DEBUG_LOG_H

#include <string>

namespace fltxml {

/// What is at fx_260kq.log in the current directory.
enum class LogFileState {
  kAbsent,   // nothing: the filter logs nothing
  kRegular,  // a regular file: every stream made now logs into it
  kRefused,  // a link, FIFO, device or directory: the tool must not go on
};

/// Looks at fx_260kq.log in the current directory without following a link;
/// `problem` says what is wrong with a refused one.
LogFileState checkLogFile(std::string* problem);

/// The filter writes its log to fx_260kq.log in the current directory when
/// that file exists as a stream is made. Makes `dir` (the current directory
/// when empty) the current directory and creates the file there, mode 0600,
/// without following a link; an existing regular file is kept for the filter
/// to begin afresh, anything else is refused. Sets the file mode creation
/// mask so that the filter's new log is 0600 too. Returns the log's absolute
/// path, or empty with a reason in `error`.
std::string enableDebugLog(const std::string& dir, std::string* error);

/// The line that says what became of the log at `path` once every stream is
/// gone: where it went and its size, or that the filter wrote none.
std::string describeDebugLog(const std::string& path);

}  // namespace fltxml

#endif  // HOST_TOOL_DEBUG_LOG_H
