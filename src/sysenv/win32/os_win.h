// os_win.h - what the Windows files of the environment layer share: the
// handle conversion, the translation of system error codes into errno, the
// platform query and the path length limit.
#ifndef SYSENV_WIN32_OS_WIN_H
#define SYSENV_WIN32_OS_WIN_H

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "sysenv/os.h"

namespace oswin {

/// A kernel handle as the 32-bit OsFile. Kernel handles of a 64-bit process fit
/// 32 bits (sign-extended), so nothing is lost; INVALID_HANDLE_VALUE is -1.
inline OsFile toFile(HANDLE handle) {
  return static_cast<OsFile>(reinterpret_cast<intptr_t>(handle));
}
inline HANDLE toHandle(OsFile file) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(file));
}

/// errno for a system error code: the codes with a counterpart are translated,
/// every other code is stored as the system gave it.
int errnoOf(DWORD code);
/// Sets errno from GetLastError() and returns -1.
int32_t failWithLastError();
/// Sets errno to `reason` and returns -1.
int32_t failWith(int reason);

/// True on the NT family (platform identifier 2 of GetVersionExA).
bool isNtFamily();
/// The platform identifier of GetVersionExA (kOsPlatformWindowsNt on NT).
uint32_t platformId();

/// Longest path (with its NUL) that the ANSI file calls take.
inline constexpr size_t kPathMax = MAX_PATH;
/// True when `path` fits kPathMax; otherwise sets errno to ENAMETOOLONG.
bool pathFits(const char* path);

/// The impersonation a server reached through a path may have of the caller:
/// identification only, so that a pipe or share cannot act as the host.
inline constexpr DWORD kIdentificationOnly = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

/// A path in the form the layer opens it by: UTF-16, absolute, "\\?\" first,
/// so that no MAX_PATH limit applies (os_system_path_win.cpp).
class SystemPath {
 public:
  SystemPath() = default;
  SystemPath(const SystemPath&) = delete;
  SystemPath& operator=(const SystemPath&) = delete;
  ~SystemPath();
  /// Makes the form of the ANSI `path`; false with errno set, before anything
  /// is opened: ENXIO for a device path (\\.\, \\?\ but for a drive, \??\,
  /// a reserved name such as NUL), EACCES for a network path (\\server\share,
  /// \\?\UNC\), EINVAL for a part that ends in a dot or a space (the system
  /// would drop it), ENAMETOOLONG beyond 32767 UTF-16 units.
  bool make(const char* path);
  const wchar_t* wide() const { return text_; }

 private:
  void release();
  wchar_t* text_ = nullptr;
};

/// CreateFileW of `path`, with kIdentificationOnly added to `flags`: every
/// open of the layer goes through it.
HANDLE openPath(const SystemPath& path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                DWORD disposition, DWORD flags);

/// `path` in UTF-16 by the code page of the ANSI file calls, in a block to
/// release with freeWide; null with errno set.
wchar_t* widen(const char* path);
void freeWide(wchar_t* wide);

/// Security attributes that give a new file to the calling user alone: a
/// protected access list with one entry, the process's user. Kept on the
/// caller's stack for the CreateFileA call.
class OwnerOnly {
 public:
  /// Builds the attributes; false with errno set when it cannot.
  bool make();
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }
  /// Gives the open file (an existing one too) this access list; false with
  /// errno set when it cannot. The handle needs WRITE_DAC.
  bool applyTo(HANDLE handle);

 private:
  alignas(8) unsigned char identity_[256]{};
  alignas(8) unsigned char acl_[128]{};
  alignas(8) unsigned char descriptor_[64]{};
  SECURITY_ATTRIBUTES attributes_{};
};

/// True when the file open as `handle` was reached through a link at the
/// last part of `path` that the system followed without showing it (wine's
/// view of a Unix symbolic link): its own name is not the one asked for.
bool reachedThroughLink(HANDLE handle, const wchar_t* path);
bool reachedThroughLink(HANDLE handle, const char* path);

/// True when the open file's owner is the calling user (or the owner the
/// system gives the user's new files); otherwise false with errno set
/// (EACCES for another owner). The handle needs READ_CONTROL.
bool isCallersFile(HANDLE handle);

}  // namespace oswin

#endif  // SYSENV_WIN32_OS_WIN_H
