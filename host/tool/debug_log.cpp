// debug_log.cpp - makes and checks the file that turns the filter's log on.
#include "debug_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/messages.h"
#include "report.h"

namespace fltxml {
namespace {

namespace fs = std::filesystem;

// Prepares the log that the filter opens by a fixed name in the current directory, and words its
// result after the run. enableDebugLog makes the chosen directory current, lets checkLogFile
// refuse anything but a regular or absent file, then creates or empties the log and checks what it
// opened. The new directory and umask hold for the whole process and are not restored, so relative
// paths must be resolved before the call.
constexpr mode_t kPrivateMask = 077;
// Creation applies the mask to the mode: 0600 stays 0600, and a file created later with 0666 also
// ends up as 0600.
constexpr mode_t kPrivateMode = 0600;

std::string_view kindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

LogFileState checkLogFile(std::string* problem) {
  struct stat status {};
  // lstat looks at the name itself, so a symbolic link is refused even when it points to a regular
  // file.
  if (::lstat(msg::kLogFileName, &status) != 0) {
    if (errno == ENOENT) return LogFileState::kAbsent;
    *problem = std::string(msg::kLogFileName) + ": " + std::strerror(errno);
    return LogFileState::kRefused;
  }
  if (S_ISREG(status.st_mode)) return LogFileState::kRegular;
  *problem = std::string(msg::kLogFileName) + " in the current directory is " +
             std::string(kindOf(status.st_mode)) +
             ": the filter would open it as its debug log; remove it";
  return LogFileState::kRefused;
}

std::string enableDebugLog(const std::string& dir, std::string* error) {
  std::error_code failure;
  // Made absolute before the directory changes, so the returned path does not depend on the
  // current directory.
  const fs::path where = fs::absolute(dir.empty() ? fs::path(".") : fs::path(dir), failure);
  if (failure) {
    *error = "cannot find the log directory " + displayName(dir) + ": " + failure.message();
    return {};
  }
  fs::current_path(where, failure);
  if (failure) {
    *error = "cannot change to the log directory " + displayName(where.string()) + ": " +
             failure.message();
    return {};
  }
  std::string log = (where / msg::kLogFileName).lexically_normal().string();
  ::umask(kPrivateMask);
  std::string problem;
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
  const int fd =
      ::open(msg::kLogFileName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
             kPrivateMode);
  if (fd < 0) {
    *error = "cannot create " + displayName(log) + ": " + std::strerror(errno);
    return {};
  }
  struct stat status {};
  // Asks the open descriptor, not the name, which could have changed since checkLogFile. The
  // fchmod is needed because open applies its mode only to a file it creates, so an old log would
  // keep wider permissions.
  const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  ::fchmod(fd, kPrivateMode);
  ::close(fd);
  if (!regular) {
    *error = displayName(log) + " is not a regular file";
    return {};
  }
  return log;
}

std::string describeDebugLog(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0) {
    return "the filter wrote no debug log (" + displayName(path) +
           (::lstat(path.c_str(), &status) != 0 ? " is gone)" : " is empty)");
  }
  return "debug log written to " + displayName(path) + " (" + std::to_string(status.st_size) +
         " bytes)";
}

}  // namespace fltxml
