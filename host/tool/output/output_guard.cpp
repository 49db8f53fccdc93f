// output_guard.cpp - refusing outputs that would replace a document or a
// file that is not the tool's own.
#include "output_guard.h"

#include <cerrno>

#include "formats.h"
#include "platform.h"
#include "report.h"
#include "tool_messages.h"

namespace fltxml {
namespace {

using platform::FileIdentity;
using platform::FileKind;
using platform::FileStatus;

// The files the documents are read from: regular files only, since only
// those can be written over.
std::vector<FileIdentity> inputFiles(const std::vector<Input>& inputs) {
  std::vector<FileIdentity> files;
  for (const Input& input : inputs) {
    if (!input.problem.empty()) continue;
    FileStatus status;
    const bool found = input.isStdin ? platform::statOpen(platform::kStandardInput, &status)
                                     : platform::statPath(input.path, &status);
    if (found && status.kind == FileKind::kRegular) files.push_back(status.identity);
  }
  return files;
}

bool isInput(const std::vector<FileIdentity>& files, const FileStatus& status) {
  if (status.kind != FileKind::kRegular) return false;
  for (const FileIdentity& file : files) {
    if (file == status.identity) return true;
  }
  return false;
}

// Whether `path` (or what it links to) is one of the documents.
bool namesInput(const std::vector<FileIdentity>& files, const std::string& path) {
  FileStatus status;
  return platform::statPath(path, &status) && isInput(files, status);
}

bool checkPage(const ToolOptions& options, const std::vector<FileIdentity>& files,
               const std::string& page, std::string* problem) {
  const std::string name = displayName(page);
  if (namesInput(files, page)) {
    *problem = name + std::string(say::kPageIsInput);
    return false;
  }
  FileStatus status;
  if (!platform::statLink(page, &status)) return true;  // absent, or the open says why
  if (status.kind == FileKind::kLink) return true;      // the open refuses links
  if (status.kind != FileKind::kRegular) {
    *problem = name + std::string(say::kPageNotRegular);
    return false;
  }
  if (!options.force && !isOwnPage(page)) {
    *problem = name + std::string(say::kPageNotOurs);
    return false;
  }
  return true;
}

}  // namespace

bool checkOutputs(const ToolOptions& options, const std::vector<Input>& inputs,
                  const std::string& logPath, std::string* problem) {
  const std::vector<FileIdentity> files = inputFiles(inputs);
  if (files.empty()) return true;
  if (!logPath.empty() && namesInput(files, logPath)) {
    *problem = displayName(logPath) + std::string(say::kLogIsInput);
    return false;
  }
  FileStatus out;
  if (options.form != OutputForm::kQuiet && platform::statOpen(platform::kStandardOutput, &out) &&
      isInput(files, out)) {
    *problem = std::string(say::kStandardOutputIsInput);
    return false;
  }
  if (options.form == OutputForm::kHtml) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (!checkPage(options, files, htmlPagePath(options.htmlPath, i, inputs.size()), problem)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace fltxml
