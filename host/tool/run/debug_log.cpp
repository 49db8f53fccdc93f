// debug_log.cpp - makes and checks the file that turns the filter's log on.
#include "debug_log.h"

#include <cerrno>
#include <filesystem>

#include "tstr/flt_xml.h"
#include "platform.h"
#include "report.h"

namespace fltxml {
namespace {

namespace fs = std::filesystem;

using platform::FileKind;

// Each phrase carries its own article because checkLogFile puts it straight after "is" in its
// message.
std::string_view kindOf(FileKind kind) {
  switch (kind) {
    case FileKind::kLink:
      return "a symbolic link";
    case FileKind::kFifo:
      return "a FIFO";
    case FileKind::kDirectory:
      return "a directory";
    case FileKind::kCharDevice:
    case FileKind::kBlockDevice:
      return "a device";
    case FileKind::kSocket:
      return "a socket";
    default:
      return "not a regular file";
  }
}

}  // namespace

// `problem` is written only when the result is kRefused; the other two results leave it as it was.
LogFileState checkLogFile(std::string* problem) {
  platform::FileStatus status;
  if (!platform::statLink(FLT_XML_LOG_FILE_NAME, &status)) {
    // Only ENOENT proves that nothing is there. Another failure, such as a directory that may not
    // be searched, leaves the question open and so counts as refused.
    if (errno == ENOENT) return LogFileState::kAbsent;
    *problem = std::string(FLT_XML_LOG_FILE_NAME) + ": " + platform::errorText(errno);
    return LogFileState::kRefused;
  }
  if (status.kind == FileKind::kRegular) return LogFileState::kRegular;
  *problem = std::string(FLT_XML_LOG_FILE_NAME) + " in the current directory is " +
             std::string(kindOf(status.kind)) +
             ": the filter would open it as its debug log; remove it";
  return LogFileState::kRefused;
}

std::string enableDebugLog(const std::string& dir, std::string* error) {
  std::error_code failure;
  // Made absolute before the directory changes: a relative `dir` is meant from the old current
  // directory. Started in /w, "logs" gives /w/logs and an empty `dir` gives "/w/.".
  const fs::path where = fs::absolute(dir.empty() ? fs::path(".") : fs::path(dir), failure);
  if (failure) {
    *error = "cannot find the log directory " + displayName(dir) + ": " + failure.message();
    return {};
  }
  // This holds for the whole process and is not undone when a later step fails, so relative paths
  // used afterwards start from here.
  fs::current_path(where, failure);
  if (failure) {
    *error = "cannot change to the log directory " + displayName(where.string()) + ": " +
             failure.message();
    return {};
  }
  // Normalizing drops the "." of an empty `dir`: "/w/." becomes /w/ plus the log's name.
  std::string log = (where / FLT_XML_LOG_FILE_NAME).lexically_normal().string();
  // Must come before the open below, as a mask affects only files created after it is set.
  platform::makeNewFilesPrivate();
  std::string problem;
  // Checked before opening, since opening a FIFO for writing can block until a reader comes.
  switch (checkLogFile(&problem)) {
    case LogFileState::kRefused:
      *error = problem;
      return {};
    case LogFileState::kRegular:
    case LogFileState::kAbsent:
      break;
  }
  // An old log is emptied (never through a link), so that what the log
  // holds afterwards is this run's.
  const int fd = platform::openForWriting(FLT_XML_LOG_FILE_NAME, platform::FileAccess::kPrivate);
  if (fd < 0) {
    *error = "cannot create " + displayName(log) + ": " + platform::errorText(errno);
    return {};
  }
  // The name may have come to mean something else since checkLogFile looked, so the open
  // descriptor itself is asked.
  platform::FileStatus status;
  const bool regular = platform::statOpen(fd, &status) && status.kind == FileKind::kRegular;
  platform::closeFile(fd);
  if (!regular) {
    *error = displayName(log) + " is not a regular file";
    return {};
  }
  return log;
}

std::string describeDebugLog(const std::string& path) {
  platform::FileStatus status;
  // enableDebugLog leaves the file empty, so a size of 0 means that nothing was logged.
  if (!platform::statLink(path, &status) || status.kind != FileKind::kRegular || status.size == 0) {
    return "the filter wrote no debug log (" + displayName(path) +
           (!platform::statLink(path, &status) ? " is gone)" : " is empty)");
  }
  return "debug log written to " + displayName(path) + " (" + std::to_string(status.size) +
         " bytes)";
}

}  // namespace fltxml
