// platform_win.cpp - the tool's platform calls on Windows. Files are the C
// runtime's descriptors over the system's handles. Documents are read and
// pages written as bytes (binary mode); standard output and standard error
// are in text mode, so that their lines end in CR LF as Windows programs
// write them. Files the tool writes are made by the environment layer's
// osOpen, which refuses links, pipes and devices before it empties anything.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "platform.h"
#include "sysenv/os.h"
#include "sysenv/os_services.h"

namespace fltxml::platform {
namespace {

constexpr char kNullDevice[] = "NUL";
constexpr char kDevicePrefix[] = "\\\\.\\";
constexpr char kLiteralPrefix[] = "\\\\?\\";
constexpr char kTemporaryPrefix[] = "fltxml-out-";
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kPathBuffer = 32768;
// Opens by name let a pipe or share server only identify the tool, never act as it.
constexpr DWORD kIdentificationOnly = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
constexpr char kLoopText[] = "Too many levels of symbolic links";

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// errno for a system error code; a link that leads round in a circle is
// ELOOP, as on POSIX.
int errnoFrom(DWORD code) { return code == ERROR_CANT_RESOLVE_FILENAME ? ELOOP : osErrnoOf(code); }

bool failWithSystemError() {
  errno = errnoFrom(::GetLastError());
  return false;
}

// What the file open as `handle` (as `path`, when by name) is; with `links`
// a reparse point, or a file that the system reached through a link without
// showing it (wine's Unix links), is a link.
bool statHandle(HANDLE handle, const char* path, bool links, FileStatus* status) {
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK:
      break;
    case FILE_TYPE_CHAR:
      status->kind = FileKind::kCharDevice;
      return true;
    case FILE_TYPE_PIPE:
      status->kind = FileKind::kFifo;
      return true;
    default:
      if (::GetLastError() != NO_ERROR) return failWithSystemError();
      status->kind = FileKind::kOther;
      return true;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return failWithSystemError();
  status->identity = {info.dwVolumeSerialNumber,
                      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  if (links &&
      ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
       (path != nullptr && osReachedThroughLink(reinterpret_cast<intptr_t>(handle), path)))) {
    status->kind = FileKind::kLink;
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    status->kind = FileKind::kDirectory;
  } else {
    status->kind = FileKind::kRegular;
    status->size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  }
  return true;
}

// Status by name through a handle that may read attributes only: it opens
// directories (backup semantics) and, with `links`, the link itself.
bool statName(const std::string& path, bool links, FileStatus* status) {
  if (const int refused = osNameRefusal(path.c_str()); refused != 0) {
    errno = refused;
    return false;
  }
  const DWORD flags =
      FILE_FLAG_BACKUP_SEMANTICS | kIdentificationOnly | (links ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  const HANDLE handle = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                      OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failWithSystemError();
  const bool found = statHandle(handle, path.c_str(), links, status);
  const int reason = errno;
  ::CloseHandle(handle);
  errno = reason;
  return found;
}

// A runtime descriptor owning `handle`; -1 (the handle closed) when none is free.
int descriptorOf(HANDLE handle, int flags) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (fd < 0) {
    ::CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

// A standard stream that is not open gets the null device.
bool openOnNullDevice(int fd) {
  if (::_get_osfhandle(fd) >= 0) return false;
  const int opened = ::_open(kNullDevice, (fd == kStandardInput ? _O_RDONLY : _O_WRONLY));
  if (opened >= 0 && opened != fd) {
    ::_dup2(opened, fd);
    ::_close(opened);
  }
  return true;
}

// fnmatch without flags, where letters match in either case as Windows
// file names do: * any run, ? any one byte, [...] a set ([!...] or [^...]
// its complement, a-z ranges), a backslash takes the next byte as it is.
char folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Matches the set at pattern[*at] (just past its '[') against `c`, and moves
// *at past the set; false when the set has no end (then '[' is a plain byte).
bool matchSet(const std::string& pattern, std::size_t* at, char c, bool* inSet) {
  std::size_t i = *at;
  const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (negated) ++i;
  bool found = false;
  for (bool first = true; i < pattern.size() && (first || pattern[i] != ']'); first = false) {
    char low = pattern[i];
    if (low == '\\' && i + 1 < pattern.size()) low = pattern[++i];
    char high = low;
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      high = pattern[i + 2];
      if (high == '\\' && i + 3 < pattern.size()) high = pattern[++i + 2];
      i += 2;
    }
    ++i;
    const char f = folded(c);
    if ((folded(low) <= f && f <= folded(high)) || (low <= c && c <= high)) found = true;
  }
  if (i >= pattern.size()) return false;
  *at = i + 1;
  *inSet = found != negated;
  return true;
}

}  // namespace

bool prepareStandardStreams() {
  openOnNullDevice(kStandardInput);
  const bool stdoutClosed = openOnNullDevice(kStandardOutput);
  openOnNullDevice(kStandardError);
  ::_setmode(kStandardInput, _O_BINARY);
  ::_setmode(kStandardOutput, _O_TEXT);
  ::_setmode(kStandardError, _O_TEXT);
  // A write to a pipe whose reader is gone fails with an error: Windows
  // raises no signal for it.
  return stdoutClosed;
}

std::string errorText(int error) {
  // The runtime library has no text for the reason the environment layer
  // gives a link it refuses.
  if (error == ELOOP) return kLoopText;
  return std::strerror(error);
}

bool statLink(const std::string& path, FileStatus* status) { return statName(path, true, status); }

bool statPath(const std::string& path, FileStatus* status) { return statName(path, false, status); }

bool statOpen(int fd, FileStatus* status) {
  return statHandle(handleOf(fd), nullptr, false, status);
}

std::string absolutePath(const std::string& path) {
  // Normalising would take the "." or "?" of a device name for a folder.
  if (path.rfind(kDevicePrefix, 0) == 0 || path.rfind(kLiteralPrefix, 0) == 0) return path;
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.lexically_normal().string();
}

// Windows gives standard input no name of its own: only "-" names it.
bool namesStandardInput(const std::string&) { return false; }

int openForReading(const std::string& path) {
  // A device's, a pipe's or a share's name is refused before any open, as the
  // environment layer refuses it: opening it would connect to whoever serves
  // it. What opens anyway (a link to one) is refused by its kind.
  if (const int refused = osNameRefusal(path.c_str()); refused != 0) {
    errno = refused;
    return -1;
  }
  const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | kIdentificationOnly, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    errno = code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
                    (attributes & FILE_ATTRIBUTE_DIRECTORY)
                ? EISDIR
                : errnoFrom(code);
    return -1;
  }
  return descriptorOf(handle, _O_RDONLY | _O_BINARY);
}

void makeBlocking(int) {}

int openForWriting(const std::string& path, FileAccess access) {
  const uint32_t flags = kOsOpenWriteCreate | kOsOpenTruncate | kOsOpenNoLink | kOsOpenRegularOnly |
                         (access == FileAccess::kPrivate ? uint32_t{kOsOpenPrivate} : 0u);
  const OsFile file = osOpen(path.c_str(), flags, 0);
  if (file == kOsNoFile) return -1;
  return descriptorOf(reinterpret_cast<HANDLE>(osSystemHandle(file)), _O_WRONLY | _O_BINARY);
}

// The filter's own layer makes its log private; the tool has made it first.
void makeNewFilesPrivate() {}

long long readSome(int fd, void* buffer, std::size_t count) {
  return ::_read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(count, INT_MAX)));
}

long long readAt(int fd, void* buffer, std::size_t count, uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count, INT_MAX));
  if (!::ReadFile(handleOf(fd), buffer, want, &got, &at)) {
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    failWithSystemError();
    return -1;
  }
  return got;
}

long long writeSome(int fd, const void* buffer, std::size_t count) {
  const int written =
      ::_write(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(count, INT_MAX)));
  // The runtime library calls a pipe without reader an invalid argument.
  const DWORD code = ::GetLastError();
  if (written < 0 && (code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE)) errno = EPIPE;
  return written;
}

bool closeFile(int fd) { return ::_close(fd) == 0; }

// A console, and for output one that takes the progress line's control
// sequences (they are switched on here where the console allows it).
bool isTerminal(int fd) {
  const HANDLE handle = handleOf(fd);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return false;
  if (fd == kStandardInput || (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return true;
  return ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// A new file of the user's alone in the system's temporary directory, made
// with CREATE_NEW (no link, no file of another) and deleted when closed.
std::FILE* makeTemporaryFile() {
  for (int attempt = 0; attempt < kOsTempNameAttempts; ++attempt) {
    char* name = osTempName(nullptr, kTemporaryPrefix);
    if (name == nullptr) {
      errno = errno != 0 ? errno : EEXIST;
      return nullptr;
    }
    const OsFile file =
        osOpen(name,
               kOsOpenReadWrite | kOsOpenCreate | kOsOpenExclusive | kOsOpenDeleteOnClose |
                   kOsOpenNoLink | kOsOpenRegularOnly | kOsOpenPrivate,
               0);
    osFree(name);
    if (file == kOsNoFile) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    const int fd =
        descriptorOf(reinterpret_cast<HANDLE>(osSystemHandle(file)), _O_RDWR | _O_BINARY);
    if (fd < 0) return nullptr;
    std::FILE* stream = ::_fdopen(fd, "w+b");
    if (stream == nullptr) {
      const int error = errno;
      ::_close(fd);
      errno = error;
    }
    return stream;
  }
  errno = EEXIST;
  return nullptr;
}

bool matchesPattern(const std::string& pattern, const std::string& name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starP = std::string::npos;  // just past the last '*'
  std::size_t starN = 0;                  // where the name was when it was met
  while (n < name.size()) {
    if (p < pattern.size()) {
      const char c = pattern[p];
      if (c == '*') {
        starP = ++p;
        starN = n;
        continue;
      }
      std::size_t next = p + 1;
      bool match = false;
      if (c == '?') {
        match = true;
      } else if (c == '[') {
        bool inSet = false;
        match = matchSet(pattern, &next, name[n], &inSet) ? inSet : name[n] == '[';
      } else {
        const char literal = c == '\\' && next < pattern.size() ? pattern[next++] : c;
        match = folded(literal) == folded(name[n]);
      }
      if (match) {
        p = next;
        ++n;
        continue;
      }
    }
    if (starP == std::string::npos) return false;
    p = starP;
    n = ++starN;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string executableDirectory() {
  std::string path(kPathBuffer, '\0');
  const DWORD length = ::GetModuleFileNameA(nullptr, path.data(), kPathBuffer);
  if (length == 0 || length >= kPathBuffer) return {};
  path.resize(length);
  return std::filesystem::path(path).parent_path().string();
}

// The tool does not know the code page behind an encoding's name here (the
// module's table of names is its own): columns are counted per byte.
bool characterLengths(const std::string& encoding, std::array<uint8_t, 256>* lengths) {
  static_cast<void>(encoding);
  static_cast<void>(lengths);
  return false;
}

const char kModuleFileName[] = "flt_xml.dll";

}  // namespace fltxml::platform
