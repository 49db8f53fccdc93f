// tool_hazard_win.cpp - the hazards as Windows makes them: a FIFO is a named
// pipe (its server end kept open, so that opening the name connects at
// once), the device is NUL, links are symbolic links where the user may make
// them.
#include <windows.h>

#include <atomic>

#include "support/tool_hazard.h"

namespace tooltest {
namespace {

constexpr char kDevice[] = "NUL";
constexpr char kPipePrefix[] = "\\\\.\\pipe\\fltxml-test-";
constexpr DWORD kPipeBuffer = 4096;

std::string newPipeName() {
  static std::atomic<unsigned> made{0};
  return kPipePrefix + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++made);
}

// Windows 10 lets a user without the privilege make links in developer mode.
constexpr DWORD kUnprivilegedLink = 0x2;

}  // namespace

void HazardFile::makeLink(const std::string& target, const std::string& path) {
  if (!::CreateSymbolicLinkA(path.c_str(), target.c_str(), kUnprivilegedLink) &&
      !::CreateSymbolicLinkA(path.c_str(), target.c_str(), 0)) {
    skip_ = "this user may not make symbolic links (system error " +
            std::to_string(::GetLastError()) + ")";
    return;
  }
  // Wine reports the link made and makes none.
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    skip_ = "CreateSymbolicLinkA succeeded but made no link (as wine does)";
  }
}

HazardFile::HazardFile(Hazard hazard, const std::string& path, const std::string& target)
    : path_(path) {
  switch (hazard) {
    case Hazard::kFifo: {
      path_ = newPipeName();
      refusedAs_ = "a device or pipe name";
      const HANDLE pipe =
          ::CreateNamedPipeA(path_.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                             kPipeBuffer, kPipeBuffer, 0, nullptr);
      if (pipe == INVALID_HANDLE_VALUE) {
        skip_ = "CreateNamedPipeA failed: " + std::to_string(::GetLastError());
      } else {
        pipe_ = pipe;
      }
      break;
    }
    case Hazard::kDevice:
      path_ = kDevice;
      refusedAs_ = "a device or pipe name";
      break;
    case Hazard::kUnreadable:
      skip_ = "not made on Windows: a file that its own user cannot read needs an access list";
      break;
    case Hazard::kSelfLink:
      makeLink(path, path);
      break;
    case Hazard::kLinkToTarget:
      makeLink(target, path);
      break;
  }
}

HazardFile::~HazardFile() {
  if (pipe_ != nullptr) ::CloseHandle(static_cast<HANDLE>(pipe_));
}

bool isOwnerOnly(const std::string&, std::string* skip) {
  *skip = "the log's access list is the environment layer's, checked in tests/hardening/win32";
  return false;
}

}  // namespace tooltest
