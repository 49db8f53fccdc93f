// inputs.cpp - naming, finding and opening documents.
#include "inputs.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "tool_messages.h"

namespace fltxml {
namespace {

namespace fs = std::filesystem;

// Turns the names given on the command line into one numbered list of inputs, and opens them one
// at a time. Expansion tells standard input, directories and other paths apart, and walks
// directories when asked to. A path that cannot be used stays in the list with its problem, so it
// is reported in its place without stopping the others. Opening returns that problem as the
// reason, or checks the file through the descriptor it has just opened. A descriptor it returns is
// given back through closeInput(), which leaves standard input open.
constexpr std::string_view kStdinName = "-";
// Names under which a system shows a process its standard input.
constexpr std::array<std::string_view, 3> kStdinPaths = {"/dev/stdin", "/dev/fd/0",
                                                         "/proc/self/fd/0"};

std::string absolute(const std::string& path) {
  std::error_code error;
  const fs::path full = fs::absolute(path, error);
  // The path need not exist, and it is returned as given if the current directory cannot be found.
  return error ? path : full.lexically_normal().string();
}

// Whether `path` names this process's standard input: one of its device
// names, or the same pipe or terminal as descriptor 0.
bool namesStdin(const std::string& path) {
  // Normalizing first lets spellings such as "/dev//stdin" match the list.
  const std::string normal = fs::path(path).lexically_normal().string();
  for (std::string_view name : kStdinPaths) {
    if (normal == name) return true;
  }
  struct stat byName {};
  struct stat fd0 {};
  if (::stat(path.c_str(), &byName) != 0 || ::fstat(STDIN_FILENO, &fd0) != 0) return false;
  // A regular file is left out on purpose: when standard input is redirected from it, naming it
  // again is still an ordinary open with an offset of its own.
  return !S_ISREG(fd0.st_mode) && !S_ISDIR(fd0.st_mode) && byName.st_dev == fd0.st_dev &&
         byName.st_ino == fd0.st_ino;
}

// What kind of file `mode` is, for a refusal.
std::string_view fileKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

// The files under `dir` whose names match `pattern`, sorted; directory
// errors become inputs with a problem.
void walk(const std::string& dir, const std::string& pattern, std::vector<Input>* inputs) {
  std::vector<Input> found;
  std::error_code error;
  fs::recursive_directory_iterator it(dir, fs::directory_options::none, error);
  // increment() reports through `error` where ++ would throw. An error ends the walk, but the
  // files found before it are kept.
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::directory_entry& entry = *it;
    std::error_code typeError;
    if (!entry.is_regular_file(typeError)) continue;
    const std::string fileName = entry.path().filename().string();
    // The pattern is matched against the bare file name, not the path. With no flags set, "*" also
    // matches names that begin with a dot.
    if (::fnmatch(pattern.c_str(), fileName.c_str(), 0) != 0) continue;
    Input input;
    input.name = entry.path().string();
    input.path = absolute(input.name);
    found.push_back(std::move(input));
  }
  // Directory order is unspecified, so sorting gives the same list on every run.
  std::sort(found.begin(), found.end(),
            [](const Input& a, const Input& b) { return a.name < b.name; });
  for (Input& input : found) inputs->push_back(std::move(input));
  if (error) {
    Input failed;
    failed.name = dir;
    failed.problem = std::string(say::kCannotReadDirectory) + error.message();
    inputs->push_back(std::move(failed));
  }
}

}  // namespace

bool expandInputs(const ToolOptions& options, std::vector<Input>* inputs, std::string* reason) {
  std::size_t stdinCount = 0;
  for (const std::string& given : options.inputs) {
    Input input;
    input.name = given;
    // This test comes before absolute(), which would turn "-" into a path in the current
    // directory.
    if (given == kStdinName || namesStdin(given)) {
      input.isStdin = true;
      ++stdinCount;
      inputs->push_back(std::move(input));
      continue;
    }
    input.path = absolute(given);
    std::error_code error;
    // A path that does not exist is not a directory either, so it goes into the list and
    // openInput() reports it.
    if (fs::is_directory(input.path, error)) {
      if (options.recursive) {
        // The walk gets the name as given, so the files it finds are shown in the user's own form,
        // relative or not.
        walk(given, options.include, inputs);
        continue;
      }
      input.problem = say::kIsDirectory;
    }
    inputs->push_back(std::move(input));
  }
  // Numbering waits until the directories are expanded, so that each index is the input's place in
  // the final list.
  for (std::size_t i = 0; i < inputs->size(); ++i) (*inputs)[i].index = i;
  if (stdinCount > 1) {
    *reason = "standard input (\"-\", /dev/stdin) can be read only once";
    return false;
  }
  if (stdinCount > 0 && options.delivery == Delivery::kFile) {
    *reason = "--file names a file to the filter; standard input (\"-\") has none";
    return false;
  }
  return true;
}

int openInput(const Input& input, std::string* reason) {
  if (!input.problem.empty()) {
    *reason = input.problem;
    return -1;
  }
  int fd = STDIN_FILENO;
  if (!input.isStdin) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer. O_NOCTTY keeps a
    // terminal from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of
    // programs started later.
    fd = ::open(input.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      *reason = std::string(say::kCannotOpen) + std::strerror(errno);
      return -1;
    }
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    *reason = std::string(say::kCannotOpen) + std::strerror(errno);
    // The reason is built before this call because close() may change errno.
    closeInput(input, fd);
    return -1;
  }
  if (S_ISDIR(status.st_mode)) {
    *reason = say::kIsDirectory;
    closeInput(input, fd);
    return -1;
  }
  // Standard input may be a pipe or a terminal; only a named path has to be a regular file.
  if (!input.isStdin) {
    if (!S_ISREG(status.st_mode)) {
      *reason = std::string(say::kNotRegular) + std::string(fileKind(status.st_mode)) + ")";
      closeInput(input, fd);
      return -1;
    }
    // The flag was needed only for the open, so it is cleared once the file is known to be
    // regular.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

void closeInput(const Input& input, int fd) {
  // A negative descriptor is ignored, so the result of a failed open may be passed here.
  if (!input.isStdin && fd >= 0) ::close(fd);
}

}  // namespace fltxml
