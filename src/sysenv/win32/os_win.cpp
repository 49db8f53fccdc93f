// os_win.cpp - file services on Windows: CreateFileW, ReadFile, WriteFile,
// SetFilePointer, GetFileSize, FlushFileBuffers and SetFileTime, CloseHandle.
//
// Paths are opened in their long form (SystemPath), which also refuses
// device and network paths before any open. Only regular disk files are
// handed out: a pipe, a device or a directory that still opens is closed
// again at once and refused, whatever the flags ask, so no read of the
// filter ever waits on one. Truncation happens after the
// checks, so nothing but a regular file that passed them is ever emptied. Delete-on-close is the
// system's own (FILE_FLAG_DELETE_ON_CLOSE): it removes the file that was opened, whatever the
// current directory is by the time the handle closes.
#include <io.h>
#include <malloc.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "os_win.h"
#include "sysenv/os_faults.h"

namespace oswin {
namespace {

// The system error codes with an errno counterpart.
struct ErrorTranslation {
  DWORD code;
  int reason;
};

constexpr ErrorTranslation kErrorTranslations[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_LOCK_VIOLATION, EACCES},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_NEGATIVE_SEEK, EINVAL},
    {ERROR_INVALID_NAME, ENOENT},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_MOD_NOT_FOUND, ENOENT},
    {ERROR_PROC_NOT_FOUND, ENOENT},
    {ERROR_BAD_EXE_FORMAT, ENOEXEC},
    // Every instance of a named pipe is taken: no file, and nothing to wait for.
    {ERROR_PIPE_BUSY, ENXIO},
};

// Files shorter than this are sized and positioned in 32 bits.
constexpr uint64_t kPositionMax = INT32_MAX;

// Access rights of the open flags.
DWORD accessOf(uint32_t flags) {
  if (flags & kOsOpenWriteOnly) return GENERIC_WRITE;
  if (flags & kOsOpenReadWrite) return GENERIC_READ | GENERIC_WRITE;
  return GENERIC_READ;
}

// How the file is found or made. Truncation is done after the regular-file
// check, so it is not part of the disposition.
DWORD dispositionOf(uint32_t flags) {
  const bool create = flags & kOsOpenCreate;
  if (create && (flags & kOsOpenExclusive)) return CREATE_NEW;
  if (create) return OPEN_ALWAYS;
  return OPEN_EXISTING;
}

// The system file flags that are handed on. Asynchronous handles are not:
// every read and write of the layer is synchronous, and a synchronous call on
// an overlapped handle would report a position the system never kept.
DWORD systemFlagsOf(uint32_t flags) {
  DWORD handedOn = flags & kOsOpenSystemFlags & ~static_cast<uint32_t>(FILE_FLAG_OVERLAPPED);
  if (flags & kOsOpenDeleteOnClose) handedOn |= FILE_FLAG_DELETE_ON_CLOSE;
  return handedOn;
}

DWORD shareModeOf() {
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  if (isNtFamily()) share |= FILE_SHARE_DELETE;
  return share;
}

using GetFinalPathFn = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);

// GetFinalPathNameByHandleW (Windows Vista on), looked up by name once.
GetFinalPathFn getFinalPath() {
  static const GetFinalPathFn function = [] {
    const HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr) return GetFinalPathFn{nullptr};
    return reinterpret_cast<GetFinalPathFn>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "GetFinalPathNameByHandleW")));
  }();
  return function;
}

// The last part of a path, after its last "/" or "\".
const wchar_t* lastPartOf(const wchar_t* path) {
  const wchar_t* last = path;
  for (const wchar_t* at = path; *at != L'\0'; ++at) {
    if (*at == L'/' || *at == L'\\') last = at + 1;
  }
  return last;
}

// A name from a call that writes it into a buffer of `size` units and returns
// its length, or the size it needs when the buffer is too small, or 0 when it
// fails: in a block to release with freeWide, or null.
template <typename Fill>
wchar_t* nameFrom(Fill fill) {
  wchar_t none = L'\0';
  DWORD size = fill(&none, 0);
  for (int attempt = 0; attempt < 3 && size != 0; ++attempt) {
    auto* buffer =
        static_cast<wchar_t*>(::HeapAlloc(::GetProcessHeap(), 0, size * sizeof(wchar_t)));
    if (buffer == nullptr) return nullptr;
    const DWORD got = fill(buffer, size);
    if (got != 0 && got < size) return buffer;
    freeWide(buffer);
    size = got;  // grew meanwhile (a rename), or failed
  }
  return nullptr;
}

// Fails (false, errno set) when the open file does not pass the checks that
// `flags` ask for. Only regular disk files pass: a directory fails with EISDIR,
// a pipe or a device (CON, NUL, COM1) with ENXIO, whatever the flags; with
// kOsOpenNoLink a reparse point (a symbolic link, a junction) fails with
// ELOOP, and with kOsOpenPrivate a file of another owner with EACCES.
bool passesChecks(HANDLE handle, const SystemPath& path, uint32_t flags) {
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    errno = ENXIO;
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) {
    failWithLastError();
    return false;
  }
  if ((flags & kOsOpenNoLink) && ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
                                  reachedThroughLink(handle, path.wide()))) {
    errno = ELOOP;
    return false;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    errno = EISDIR;
    return false;
  }
  if ((flags & kOsOpenPrivate) && !isCallersFile(handle)) return false;
  return true;
}

// Sets the end of the file at its start; 0 or -1 with errno.
int32_t emptyFile(HANDLE handle) {
  if (::SetFilePointer(handle, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !::SetEndOfFile(handle)) {
    return failWithLastError();
  }
  return 0;
}

// True when the two handles are the same file (volume and file index).
bool sameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return ::GetFileInformationByHandle(a, &first) && ::GetFileInformationByHandle(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

// Empties the file open as the read-only `handle` (`path` is what it was
// opened as) through a short-lived writing handle: TRUNCATE_EXISTING needs
// write access. That handle opens no link, and it empties only the file
// already open, not what the path names by now. 0 or -1 with errno.
int32_t emptyThroughWriter(HANDLE handle, const SystemPath& path) {
  const HANDLE writer = openPath(path, GENERIC_WRITE, shareModeOf(), nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
  if (writer == INVALID_HANDLE_VALUE) return failWithLastError();
  int32_t done = -1;
  if (sameFile(handle, writer)) {
    done = emptyFile(writer);
  } else {
    errno = EACCES;  // the name was given to another file meanwhile
  }
  const int reason = errno;
  ::CloseHandle(writer);
  errno = reason;
  return done;
}

// The reason an open of `path` failed with `code`: a directory opened
// without backup semantics is refused as access denied, and told here.
int reasonOfFailedOpen(const SystemPath& path, DWORD code) {
  if (code == ERROR_ACCESS_DENIED) {
    const DWORD attributes = ::GetFileAttributesW(path.wide());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return EISDIR;
    }
  }
  return errnoOf(code);
}

// A read or write that the handle's access does not allow fails with EBADF,
// as the runtime library's _read and _write report it; other reasons as usual.
int32_t failWithHandleError() {
  const DWORD code = ::GetLastError();
  return failWith(code == ERROR_ACCESS_DENIED ? EBADF : errnoOf(code));
}

using ReOpenFileFn = HANDLE(WINAPI*)(HANDLE, DWORD, DWORD, DWORD);

// ReOpenFile (Windows Vista on), looked up by name once, so that the module
// still loads where the system has none.
ReOpenFileFn reOpenFile() {
  static const ReOpenFileFn function = [] {
    const HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr) return ReOpenFileFn{nullptr};
    return reinterpret_cast<ReOpenFileFn>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "ReOpenFile")));
  }();
  return function;
}

// Sets the file's modification time to now. A handle opened for reading only
// may not change the times; then a second handle to the same file, opened for
// its attributes only, does it.
void touchModificationTime(HANDLE handle) {
  SYSTEMTIME now;
  FILETIME stamp;
  ::GetSystemTime(&now);
  if (!::SystemTimeToFileTime(&now, &stamp)) return;
  if (::SetFileTime(handle, nullptr, nullptr, &stamp)) return;
  const ReOpenFileFn reopen = reOpenFile();
  if (::GetLastError() != ERROR_ACCESS_DENIED || reopen == nullptr) return;
  const HANDLE attributes = reopen(handle, FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (attributes == INVALID_HANDLE_VALUE) return;
  ::SetFileTime(attributes, nullptr, nullptr, &stamp);
  ::CloseHandle(attributes);
}

// Closes `handle` keeping errno, and returns kOsNoFile.
OsFile closeAndFail(HANDLE handle) {
  const int reason = errno;
  ::CloseHandle(handle);
  errno = reason;
  return kOsNoFile;
}

// The file's 64-bit size, or false with errno set.
bool sizeOf(HANDLE handle, uint64_t& size) {
  DWORD high = 0;
  const DWORD low = ::GetFileSize(handle, &high);
  if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) {
    failWithLastError();
    return false;
  }
  size = (static_cast<uint64_t>(high) << 32) | low;
  return true;
}

// The current 64-bit position, or false with errno set.
bool positionOf(HANDLE handle, uint64_t& position) {
  LONG high = 0;
  const DWORD low = ::SetFilePointer(handle, 0, &high, FILE_CURRENT);
  if (low == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR) {
    failWithLastError();
    return false;
  }
  position = (static_cast<uint64_t>(static_cast<DWORD>(high)) << 32) | low;
  return true;
}

}  // namespace

// True when the file open as `handle` is not what the last part of `path`
// names itself, but a file that a link there led to. A link that the system
// shows as a reparse point is caught by its attribute; this catches the one
// it follows without showing it (wine shows a Unix symbolic link so): the
// file's own name, as the system gives it, is not the one asked for. The
// name asked for is compared in its long form. Where the system cannot give
// the file's name, nothing is found.
bool reachedThroughLink(HANDLE handle, const wchar_t* path) {
  const GetFinalPathFn finalPath = getFinalPath();
  if (finalPath == nullptr) return false;
  wchar_t* opened =
      nameFrom([&](wchar_t* buffer, DWORD size) { return finalPath(handle, buffer, size, 0); });
  if (opened == nullptr) return false;
  wchar_t* asked =
      nameFrom([&](wchar_t* buffer, DWORD size) { return ::GetLongPathNameW(path, buffer, size); });
  const bool differ =
      ::_wcsicmp(lastPartOf(opened), lastPartOf(asked != nullptr ? asked : path)) != 0;
  freeWide(asked);
  freeWide(opened);
  return differ;
}

bool reachedThroughLink(HANDLE handle, const char* path) {
  wchar_t* wide = widen(path);
  if (wide == nullptr) return false;
  const bool through = reachedThroughLink(handle, wide);
  freeWide(wide);
  return through;
}

int errnoOf(DWORD code) {
  for (const ErrorTranslation& t : kErrorTranslations) {
    if (t.code == code) return t.reason;
  }
  return static_cast<int>(code);
}

int32_t failWithLastError() {
  errno = errnoOf(::GetLastError());
  return -1;
}

int32_t failWith(int reason) {
  errno = reason;
  return -1;
}

uint32_t platformId() {
  OSVERSIONINFOA version;
  std::memset(&version, 0, sizeof(version));
  version.dwOSVersionInfoSize = sizeof(version);
  if (!::GetVersionExA(&version)) return 0;
  return version.dwPlatformId;
}

bool isNtFamily() { return platformId() == VER_PLATFORM_WIN32_NT; }

bool pathFits(const char* path) {
  if (std::strlen(path) < kPathMax) return true;
  errno = ENAMETOOLONG;
  return false;
}

}  // namespace oswin

using namespace oswin;

void osInit() {}

OsFile osOpen(const char* path, uint32_t flags, int32_t /*mode*/) {
  if (path == nullptr) {
    errno = EINVAL;
    return kOsNoFile;
  }
  if (osFileFaultFires(OsFileOp::kOpen, EACCES)) return kOsNoFile;
  SystemPath target;
  if (!target.make(path)) return kOsNoFile;
  const bool isPrivate = (flags & kOsOpenPrivate) != 0;
  const DWORD access = accessOf(flags);
  DWORD systemFlags = FILE_ATTRIBUTE_NORMAL | systemFlagsOf(flags);
  // The link itself is opened, so that the checks see it and refuse it.
  if (flags & kOsOpenNoLink) systemFlags |= FILE_FLAG_OPEN_REPARSE_POINT;
  // A private file is made its user's alone; an existing one's owner is read,
  // and its access list replaced.
  OwnerOnly ownerOnly;
  if (isPrivate && !ownerOnly.make()) return kOsNoFile;
  const HANDLE handle =
      openPath(target, access | (isPrivate ? READ_CONTROL | WRITE_DAC : 0), shareModeOf(),
               isPrivate ? ownerOnly.attributes() : nullptr, dispositionOf(flags), systemFlags);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = reasonOfFailedOpen(target, ::GetLastError());
    return kOsNoFile;
  }
  if (!passesChecks(handle, target, flags)) return closeAndFail(handle);
  // A file that was there keeps its own list at the open: the owner-only one
  // replaces it before the handle is handed out.
  if (isPrivate && !ownerOnly.applyTo(handle)) return closeAndFail(handle);
  if (flags & kOsOpenTruncate) {
    const int32_t emptied =
        (access & GENERIC_WRITE) ? emptyFile(handle) : emptyThroughWriter(handle, target);
    if (emptied != 0) return closeAndFail(handle);
  }
  return toFile(handle);
}

int32_t osRead(OsFile file, void* buffer, uint32_t count) {
  if (osFileFaultFires(OsFileOp::kRead, EIO)) return -1;
  if (file == kOsNoFile) return failWith(EBADF);
  if (count > INT32_MAX) count = INT32_MAX;
  DWORD got = 0;
  if (!::ReadFile(toHandle(file), buffer, count, &got, nullptr)) return failWithHandleError();
  return static_cast<int32_t>(got);
}

int32_t osWrite(OsFile file, const void* buffer, uint32_t count) {
  if (osFileFaultFires(OsFileOp::kWrite, ENOSPC)) return -1;
  if (file == kOsNoFile) return failWith(EBADF);
  if (count > INT32_MAX) count = INT32_MAX;
  // Write it all: a short write is continued until the system refuses.
  const char* bytes = static_cast<const char*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    DWORD put = 0;
    if (!::WriteFile(toHandle(file), bytes + done, count - done, &put, nullptr)) {
      if (done > 0) break;
      return failWithHandleError();
    }
    if (put == 0) break;
    done += put;
  }
  return static_cast<int32_t>(done);
}

int32_t osSeek(OsFile file, int32_t offset, int32_t origin) {
  if (osFileFaultFires(OsFileOp::kSeek, EINVAL)) return -1;
  if (file == kOsNoFile) return failWith(EBADF);
  const HANDLE handle = toHandle(file);
  // The target is worked out first, so that a position outside 0 .. 2 GiB - 1
  // fails without the position having moved.
  uint64_t base = 0;
  switch (origin) {
    case kOsSeekSet:
      break;
    case kOsSeekCur:
      if (!positionOf(handle, base)) return -1;
      break;
    case kOsSeekEnd:
      if (!sizeOf(handle, base)) return -1;
      break;
    default:
      return failWith(EINVAL);
  }
  const int64_t target = static_cast<int64_t>(base) + offset;
  if (target < 0) return failWith(EINVAL);
  if (static_cast<uint64_t>(target) > kPositionMax) return failWith(EOVERFLOW);
  LONG high = 0;
  if (::SetFilePointer(handle, static_cast<LONG>(target), &high, FILE_BEGIN) ==
          INVALID_SET_FILE_POINTER &&
      ::GetLastError() != NO_ERROR) {
    return failWithLastError();
  }
  return static_cast<int32_t>(target);
}

int32_t osFileSize(OsFile file) {
  if (osFileFaultFires(OsFileOp::kSize, EIO)) return -1;
  if (file == kOsNoFile) return failWith(EBADF);
  uint64_t size = 0;
  if (!sizeOf(toHandle(file), size)) return -1;
  // The low 32 bits, as GetFileSize reports them.
  return static_cast<int32_t>(static_cast<uint32_t>(size));
}

int32_t osFlush(OsFile file) {
  const bool faulted = osFileFaultFires(OsFileOp::kFlush, EIO);
  if (!faulted && file == kOsNoFile) return failWith(EBADF);
  const HANDLE handle = toHandle(file);
  int32_t result = 0;
  if (faulted) {
    result = -1;
  } else if (!::FlushFileBuffers(handle) && ::GetLastError() != ERROR_ACCESS_DENIED) {
    // A handle without write access has nothing to write: the system refuses
    // to flush it, which is no failure of the flush.
    result = failWithLastError();
  }
  // Then the modification time (only that one) becomes now, whatever the flush did.
  const int reason = errno;
  touchModificationTime(handle);
  errno = reason;
  return result;
}

int32_t osClose(OsFile file) {
  if (osFileFaultFires(OsFileOp::kClose, EIO)) return -1;
  if (file == kOsNoFile) return failWith(EBADF);
  return ::CloseHandle(toHandle(file)) ? 0 : failWithLastError();
}

int32_t osUnlink(const char* path) {
  if (path == nullptr) return failWith(EINVAL);
  SystemPath target;
  if (!target.make(path)) return -1;
  // Windows deletes a link itself, never the file it names. A link that the
  // system follows without showing it (a Unix symbolic link under wine, whose
  // deletion removes the file it names) is refused instead.
  const HANDLE probe = openPath(target, FILE_READ_ATTRIBUTES, shareModeOf(), nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT);
  if (probe != INVALID_HANDLE_VALUE) {
    const bool throughLink = reachedThroughLink(probe, target.wide());
    ::CloseHandle(probe);
    if (throughLink) return failWith(EPERM);
  }
  return ::DeleteFileW(target.wide()) ? 0 : failWithLastError();
}

size_t osMallocSize(const void* block) {
  return block == nullptr ? 0 : ::_msize(const_cast<void*>(block));
}
