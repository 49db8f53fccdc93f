// os_paths_win.cpp - file status, times, permissions, directories and names on
// Windows, through the runtime library (_stat64, _fstat64, _access, _chmod,
// _chdir, _mkdir, _rmdir, _getcwd, _umask, rename) and the system's file calls.
#include <direct.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "os_stat.h"
#include "os_win.h"
#include "sysenv/os_services.h"
#include "sysenv/os_temp_name.h"

using namespace oswin;

namespace {

int32_t result(int runtimeResult) { return runtimeResult == 0 ? 0 : -1; }

// The access test the runtime library does not know: execute (bit 1).
constexpr int32_t kAccessExecute = 1;

// The current time as a file time.
FILETIME now() {
  SYSTEMTIME system;
  FILETIME stamp;
  ::GetSystemTime(&system);
  ::SystemTimeToFileTime(&system, &stamp);
  return stamp;
}

// A value that differs on every call and between processes: a counter of this
// process mixed with its id and the performance counter.
uint64_t nameSeed() {
  static volatile LONG counter = 0;
  LARGE_INTEGER ticks;
  ::QueryPerformanceCounter(&ticks);
  uint64_t x = static_cast<uint64_t>(::InterlockedIncrement(&counter));
  x ^= static_cast<uint64_t>(::GetCurrentProcessId()) << 32;
  x ^= static_cast<uint64_t>(ticks.QuadPart) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 31;
  x *= 0xD6E8FEB86659FD93ull;
  x ^= x >> 32;
  return x;
}

// True when `path` names a directory; otherwise errno says why not.
bool isDirectory(const char* path) {
  const DWORD attributes = ::GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    failWithLastError();
    return false;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

}  // namespace

int32_t osStat(const char* path, OsStatRecord* record) {
  if (path == nullptr || record == nullptr) return failWith(EINVAL);
  return result(::_stat64(path, record));
}

int32_t osFstat(OsFile file, OsStatRecord* record) {
  if (record == nullptr) return failWith(EINVAL);
  if (file == kOsNoFile) return failWith(EBADF);
  // The runtime library's descriptor takes over the handle it is made from and
  // closes it with itself; it is made from a duplicate, so the caller's handle
  // stays open and no descriptor is left behind.
  HANDLE duplicate = nullptr;
  const HANDLE process = ::GetCurrentProcess();
  if (!::DuplicateHandle(process, toHandle(file), process, &duplicate, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    return failWithLastError();
  }
  const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(duplicate), _O_RDONLY);
  if (descriptor < 0) {
    const int reason = errno;
    ::CloseHandle(duplicate);
    return failWith(reason);
  }
  const int done = ::_fstat64(descriptor, record);
  const int reason = errno;
  ::_close(descriptor);
  errno = reason;
  return result(done);
}

int32_t osTruncate(OsFile file, int32_t length) {
  // Position first, then set the end there, so the position is left at the end.
  if (length < 0) return failWith(EINVAL);
  if (file == kOsNoFile) return failWith(EBADF);
  const HANDLE handle = toHandle(file);
  LONG high = 0;
  if (::SetFilePointer(handle, length, &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
      ::GetLastError() != NO_ERROR) {
    return failWithLastError();
  }
  return ::SetEndOfFile(handle) ? 0 : failWithLastError();
}

int32_t osTouch(const char* path, const void* /*times*/, int32_t /*mode*/) {
  if (path == nullptr) return failWith(EINVAL);
  OsStatRecord status;
  if (::_stat64(path, &status) != 0) return -1;
  // Backup semantics let a directory be opened for its times too.
  const HANDLE handle = ::CreateFileA(
      path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | kIdentificationOnly, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failWithLastError();
  const FILETIME stamp = now();
  const int32_t done = ::SetFileTime(handle, nullptr, &stamp, &stamp) ? 0 : failWithLastError();
  const int reason = errno;
  ::CloseHandle(handle);
  errno = reason;
  return done;
}

int32_t osAccess(const char* path, int32_t mode) {
  if (path == nullptr) return failWith(EINVAL);
  return result(::_access(path, mode & ~kAccessExecute));
}

int32_t osChmod(const char* path, int32_t mode) {
  if (path == nullptr) return failWith(EINVAL);
  return result(::_chmod(path, mode & (kOsModeOwnerRead | kOsModeOwnerWrite)));
}

int32_t osChdir(const char* path) {
  if (path == nullptr) return failWith(EINVAL);
  return result(::_chdir(path));
}

int32_t osMkdir(const char* path) {
  if (path == nullptr) return failWith(EINVAL);
  return result(::_mkdir(path));
}

int32_t osRmdir(const char* path) {
  if (path == nullptr) return failWith(EINVAL);
  return result(::_rmdir(path));
}

char* osGetcwd(char* buffer, size_t size) {
  if (size > INT32_MAX) size = INT32_MAX;
  return ::_getcwd(buffer, static_cast<int>(size));
}

int32_t osUmask(int32_t mask) {
  return static_cast<int32_t>(::_umask(mask & (kOsModeOwnerRead | kOsModeOwnerWrite)));
}

// The runtime library's _tempnam takes the TMP variable over the directory it
// is given, so a name could land in another directory than the one asked for;
// the name is made here instead, in the directory given (the system's
// temporary directory when none is).
char* osTempName(const char* directory, const char* prefix) {
  char systemTemp[MAX_PATH + 1];
  if (directory == nullptr || *directory == '\0') {
    const DWORD length = ::GetTempPathA(sizeof(systemTemp), systemTemp);
    if (length == 0 || length >= sizeof(systemTemp)) {
      if (length != 0)
        errno = ENAMETOOLONG;
      else
        failWithLastError();
      return nullptr;
    }
    directory = systemTemp;
  }
  if (!isDirectory(directory)) return nullptr;
  std::string_view dir = directory;
  const std::string_view start = prefix != nullptr ? prefix : "";
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.remove_suffix(1);
  const bool needsSeparator = dir.back() != '/' && dir.back() != '\\' && dir.back() != ':';
  char* suffix = nullptr;
  char* name = tempNameStart(dir, needsSeparator, '\\', start, &suffix);
  if (name == nullptr) return nullptr;
  const int reason = errno;
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    tempNameSuffix(suffix, nameSeed());
    if (::GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES) continue;
    const DWORD why = ::GetLastError();
    if (why == ERROR_FILE_NOT_FOUND) {
      errno = reason;  // a free name is success: leave errno as it was
      return name;
    }
    // Anything but "not there" (a name too long, no access) will not change.
    osFree(name);
    errno = errnoOf(why);
    return nullptr;
  }
  osFree(name);
  errno = EEXIST;
  return nullptr;
}

int32_t osRename(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return failWith(EINVAL);
  return result(std::rename(from, to));
}
