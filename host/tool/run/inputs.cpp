// inputs.cpp - naming, finding and opening documents.
#include "inputs.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>

#include "platform.h"
#include "tool_messages.h"

namespace fltxml {
namespace {

namespace fs = std::filesystem;

using platform::FileKind;

// Turns the names on the command line into one flat, numbered list of Input records, then opens a
// record into a file descriptor. expandInputs does the first stage and hands directories to walk;
// openInput and closeInput do the second. Trouble with a single name is stored in that record's
// problem field and comes out when openInput is called for it, while a false return from
// expandInputs rejects the whole command line.
constexpr std::string_view kStdinName = "-";

std::string absolute(const std::string& path) { return platform::absolutePath(path); }

// What kind of file `kind` is, for a refusal.
std::string_view fileKind(FileKind kind) {
  switch (kind) {
    case FileKind::kFifo:
      return "a FIFO";
    case FileKind::kCharDevice:
      return "a character device";
    case FileKind::kBlockDevice:
      return "a block device";
    case FileKind::kSocket:
      return "a socket";
    default:
      return "not a file";
  }
}

// The files under `dir` whose names match `pattern`, sorted; directory
// errors become inputs with a problem. Returns whether anything was added.
bool walk(const std::string& dir, const std::string& pattern, std::vector<Input>* inputs) {
  // Collected apart from `inputs`, so the sort below leaves earlier command-line entries in their
  // order.
  std::vector<Input> found;
  std::error_code error;
  fs::recursive_directory_iterator it(dir, fs::directory_options::none, error);
  // A failed step sets `error` and ends the loop; the files found up to then are kept.
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::directory_entry& entry = *it;
    std::error_code typeError;
    // A separate error code: an entry whose type cannot be read is skipped without ending the
    // walk.
    if (!entry.is_regular_file(typeError)) continue;
    const std::string fileName = entry.path().filename().string();
    if (!platform::matchesPattern(pattern, fileName)) continue;
    Input input;
    input.name = entry.path().string();
    input.path = absolute(input.name);
    found.push_back(std::move(input));
  }
  std::sort(found.begin(), found.end(),
            [](const Input& a, const Input& b) { return a.name < b.name; });
  // An error counts as an addition, so expandInputs does not also report the directory as having
  // no match.
  const bool any = !found.empty() || error;
  for (Input& input : found) inputs->push_back(std::move(input));
  if (error) {
    Input failed;
    failed.name = dir;
    failed.problem = std::string(say::kCannotReadDirectory) + error.message();
    inputs->push_back(std::move(failed));
  }
  return any;
}

}  // namespace

bool expandInputs(const ToolOptions& options, std::vector<Input>* inputs,
                  std::vector<std::string>* fruitless, std::string* reason) {
  std::size_t stdinCount = 0;
  for (const std::string& given : options.inputs) {
    Input input;
    input.name = given;
    if (given == kStdinName || platform::namesStandardInput(given)) {
      input.isStdin = true;
      ++stdinCount;
      inputs->push_back(std::move(input));
      continue;
    }
    input.path = absolute(given);
    std::error_code error;
    // With an error code this returns false for a missing path instead of throwing; the name stays
    // in the list and fails when opened.
    if (fs::is_directory(input.path, error)) {
      if (options.recursive) {
        // Walks `given`, not the absolute path, so the names found keep the user's form: "docs"
        // yields "docs/a.xml".
        if (!walk(given, options.include, inputs)) {
          fruitless->push_back(given + ": " + std::string(say::kNothingMatches) + options.include);
        }
        continue;
      }
      input.problem = say::kIsDirectory;
    }
    inputs->push_back(std::move(input));
  }
  // Numbered only now, since a directory adds an unknown number of entries: a file, a directory
  // with two matches and "-" get 0, 1 to 2, and 3.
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
  int fd = platform::kStandardInput;
  if (!input.isStdin) {
    fd = platform::openForReading(input.path);
    if (fd < 0) {
      // A device's or a pipe's name is refused before it is opened (ENXIO).
      *reason = errno == ENXIO ? std::string(say::kNotRegular) + std::string(say::kDeviceOrPipeName)
                               : std::string(say::kCannotOpen) + platform::errorText(errno);
      return -1;
    }
  }
  platform::FileStatus status;
  // Asks about the open descriptor, so the answer holds for what will be read even if the name now
  // leads elsewhere.
  if (!platform::statOpen(fd, &status)) {
    *reason = std::string(say::kCannotOpen) + platform::errorText(errno);
    // Closed after the reason is built, because closing may change errno.
    closeInput(input, fd);
    return -1;
  }
  if (status.kind == FileKind::kDirectory) {
    *reason = say::kIsDirectory;
    closeInput(input, fd);
    return -1;
  }
  // Standard input may be a pipe or a terminal, so only named files must be regular.
  if (!input.isStdin) {
    if (status.kind != FileKind::kRegular) {
      *reason = std::string(say::kNotRegular) + std::string(fileKind(status.kind)) + ")";
      closeInput(input, fd);
      return -1;
    }
    platform::makeBlocking(fd);
  }
  return fd;
}

void closeInput(const Input& input, int fd) {
  if (!input.isStdin && fd >= 0) platform::closeFile(fd);
}

}  // namespace fltxml
