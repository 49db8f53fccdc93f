// tool_hazard_posix.cpp - the hazards as POSIX makes them.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/tool_hazard.h"

namespace tooltest {
namespace {

// Turns a Hazard into something real on disk, with one switch in the constructor filling path_,
// skip_ and refusedAs_. A hazard that cannot be made leaves its reason in skip_.
constexpr char kDevice[] = "/dev/zero";
constexpr char kRootReads[] = "running as root: every file is readable";

}  // namespace

HazardFile::HazardFile(Hazard hazard, const std::string& path, const std::string& target)
    : path_(path) {
  std::error_code error;
  switch (hazard) {
    case Hazard::kFifo:
      if (::mkfifo(path.c_str(), 0600) != 0) skip_ = "mkfifo failed";
      refusedAs_ = "a FIFO";
      break;
    case Hazard::kDevice:
      path_ = kDevice;
      refusedAs_ = "a character device";
      break;
    case Hazard::kUnreadable:
      if (FILE* file = std::fopen(path.c_str(), "wb")) std::fclose(file);
      ::chmod(path.c_str(), 0);
      if (::access(path.c_str(), R_OK) == 0) skip_ = kRootReads;
      break;
    case Hazard::kSelfLink:
      std::filesystem::create_symlink(path, path, error);
      break;
    case Hazard::kLinkToTarget:
      std::filesystem::create_symlink(target, path, error);
      break;
  }
  // Only the two link cases set `error`, so a reason written by another case is not overwritten
  // here.
  if (error) skip_ = "cannot make a symbolic link: " + error.message();
}

HazardFile::~HazardFile() = default;

bool isOwnerOnly(const std::string& path, std::string* skip) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    *skip = path + " is not there";
    return false;
  }
  // The mask drops the file type and the set-id bits: mode 0100600 gives 0600 and passes, 0100640
  // gives 0640 and does not.
  return (status.st_mode & 0777) == 0600;
}

}  // namespace tooltest
