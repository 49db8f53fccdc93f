// tool_hazard.h - files that are no regular files, made for a test in the
// platform's own form: a FIFO (a named pipe on Windows), a device, a file
// the user cannot read, a link. Where the platform or the test's user cannot
// make one, the test is skipped with the reason.
#ifndef TESTS_TOOL_SUPPORT_TOOL_HAZARD_H
#define TESTS_TOOL_SUPPORT_TOOL_HAZARD_H

#include <string>

namespace tooltest {

enum class Hazard { kFifo, kDevice, kUnreadable, kSelfLink, kLinkToTarget };

/// The hazard at `path` (a free name in a test's folder), gone with the object.
class HazardFile {
 public:
  /// `target`: the file a kLinkToTarget link leads to.
  HazardFile(Hazard hazard, const std::string& path, const std::string& target = {});
  ~HazardFile();
  HazardFile(const HazardFile&) = delete;
  HazardFile& operator=(const HazardFile&) = delete;
  /// The name to give the tool: `path`, or the device's own name.
  const std::string& path() const { return path_; }
  /// Empty when made; else why it could not be.
  const std::string& skipReason() const { return skip_; }
  /// What the tool calls the hazard when it refuses it ("a FIFO"): a name
  /// the platform refuses before any open is "a device or pipe name".
  const std::string& refusedAs() const { return refusedAs_; }

 private:
  void makeLink(const std::string& target, const std::string& path);

  std::string path_;
  std::string skip_;
  std::string refusedAs_;
  void* pipe_ = nullptr;  // the server end of a Windows named pipe
};

/// Whether only the file's owner may read and write `path`; `skip` says why
/// it cannot be told.
bool isOwnerOnly(const std::string& path, std::string* skip);

}  // namespace tooltest

#endif  // TESTS_TOOL_SUPPORT_TOOL_HAZARD_H
