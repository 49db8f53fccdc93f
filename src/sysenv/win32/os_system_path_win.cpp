// os_system_path_win.cpp - the form in which the layer's file calls reach a
// path: UTF-16, absolute and in the "\\?\" form, so that a path of 260 bytes
// and more opens like any other, and every open asks for no more than the
// identification of the caller.
//
// A path is judged before anything is opened. A device path (\\.\ and
// \\?\ but for a drive, \??\, or a reserved name such as NUL, which the
// system makes \\.\NUL) is refused with ENXIO: opening a named pipe
// connects to its server, whatever is refused afterwards. A network path
// (\\server\share, \\?\UNC\) is refused with EACCES: opening it hands the
// caller's credentials to that server. A part that ends in a dot or a space
// is refused with EINVAL: the system drops those, so the file opened would
// not be the one named. A path already in the \\?\ form with a drive is
// taken as it is (the system does not rewrite it). Any other path is made
// absolute by GetFullPathNameW (".", "..", "/" resolved against the current
// directory, which may be on a share: the host chose it), then prefixed.
#include <cerrno>
#include <cwchar>

#include "os_win.h"

namespace oswin {
namespace {

// The longest path the system's UTF-16 calls take, with its NUL.
constexpr size_t kWidePathMax = 32767;

constexpr wchar_t kExtendedPrefix[] = L"\\\\?\\";
constexpr wchar_t kExtendedNetworkPrefix[] = L"\\\\?\\UNC\\";

bool isSeparator(char c) { return c == '\\' || c == '/'; }
bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }
bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// What the start of a path, as given, makes of it.
enum class PathKind { kPlain, kExtendedDrive, kDevice, kNetwork };

// Tells the kind from the first bytes; "/" counts as "\" as the system takes
// it, but for the \\?\ prefix, which the system knows only with backslashes.
PathKind kindOf(const char* path) {
  if (path[0] == '\\' && path[1] == '?' && path[2] == '?' && path[3] == '\\') {
    return PathKind::kDevice;  // \??\: the system's own namespace, taken as it is
  }
  if (!isSeparator(path[0]) || !isSeparator(path[1])) return PathKind::kPlain;
  const char third = path[2];
  if (third != '.' && third != '?') return PathKind::kNetwork;
  if (path[3] != '\0' && !isSeparator(path[3])) return PathKind::kNetwork;  // \\.name: a server
  const bool extended = third == '?' && path[0] == '\\' && path[1] == '\\' && path[3] == '\\';
  if (!extended) return PathKind::kDevice;
  const char* rest = path + 4;
  if (isDriveLetter(rest[0]) && rest[1] == ':' && rest[2] == '\\') return PathKind::kExtendedDrive;
  if ((rest[0] == 'U' || rest[0] == 'u') && (rest[1] == 'N' || rest[1] == 'n') &&
      (rest[2] == 'C' || rest[2] == 'c') && isSeparator(rest[3])) {
    return PathKind::kNetwork;
  }
  return PathKind::kDevice;
}

// True when a part of `path` (between separators, "." and ".." aside) ends in
// a dot or a space, which the system would drop.
bool hasRewrittenPart(const char* path) {
  const char* start = path;
  for (const char* at = path;; ++at) {
    if (*at == '\0' || isSeparator(*at)) {
      const size_t length = static_cast<size_t>(at - start);
      const bool dots =
          (length == 1 && start[0] == '.') || (length == 2 && start[0] == '.' && start[1] == '.');
      if (length > 0 && !dots && (at[-1] == '.' || at[-1] == ' ')) return true;
      if (*at == '\0') return false;
      start = at + 1;
    }
  }
}

// True when an absolute path from GetFullPathNameW is a device path (\\.\ or \\?\).
bool isDevicePath(const wchar_t* absolute) {
  return isSeparator(absolute[0]) && isSeparator(absolute[1]) &&
         (absolute[2] == L'.' || absolute[2] == L'?') &&
         (absolute[3] == L'\0' || isSeparator(absolute[3]));
}

// Sets errno to `reason`; false.
bool refuse(int reason) {
  errno = reason;
  return false;
}

// The code page the ANSI file calls use.
UINT fileCodePage() { return ::AreFileApisANSI() ? CP_ACP : CP_OEMCP; }

wchar_t* allocateWide(size_t count) {
  return static_cast<wchar_t*>(::HeapAlloc(::GetProcessHeap(), 0, count * sizeof(wchar_t)));
}

}  // namespace

SystemPath::~SystemPath() { release(); }

void SystemPath::release() {
  if (text_ != nullptr) ::HeapFree(::GetProcessHeap(), 0, text_);
  text_ = nullptr;
}

wchar_t* widen(const char* path) {
  const UINT codePage = fileCodePage();
  const int units = ::MultiByteToWideChar(codePage, 0, path, -1, nullptr, 0);
  if (units <= 0) {
    failWithLastError();
    return nullptr;
  }
  if (static_cast<size_t>(units) > kWidePathMax) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  wchar_t* wide = allocateWide(static_cast<size_t>(units));
  if (wide == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  if (::MultiByteToWideChar(codePage, 0, path, -1, wide, units) != units) {
    failWithLastError();
    ::HeapFree(::GetProcessHeap(), 0, wide);
    return nullptr;
  }
  return wide;
}

void freeWide(wchar_t* wide) {
  if (wide != nullptr) ::HeapFree(::GetProcessHeap(), 0, wide);
}

bool SystemPath::make(const char* path) {
  release();
  if (path == nullptr) return refuse(EINVAL);
  if (*path == '\0') return refuse(ENOENT);
  const PathKind kind = kindOf(path);
  if (kind == PathKind::kDevice) return refuse(ENXIO);
  if (kind == PathKind::kNetwork) return refuse(EACCES);
  if (kind == PathKind::kPlain && hasRewrittenPart(path)) return refuse(EINVAL);
  wchar_t* given = widen(path);
  if (given == nullptr) return false;
  if (kind == PathKind::kExtendedDrive) {
    text_ = given;
    return true;
  }
  // The absolute form, written behind room for the longest prefix.
  constexpr size_t kRoom = 8;  // "\\?\UNC\"
  const DWORD needed = ::GetFullPathNameW(given, 0, nullptr, nullptr);
  if (needed == 0 || needed >= kWidePathMax) {
    const int reason = needed == 0 ? errnoOf(::GetLastError()) : ENAMETOOLONG;
    freeWide(given);
    return refuse(reason);
  }
  text_ = allocateWide(kRoom + needed);
  if (text_ == nullptr) {
    freeWide(given);
    return refuse(ENOMEM);
  }
  wchar_t* const absolute = text_ + kRoom;
  const DWORD written = ::GetFullPathNameW(given, needed, absolute, nullptr);
  const int reason = written == 0 ? errnoOf(::GetLastError()) : ENAMETOOLONG;
  freeWide(given);
  if (written == 0 || written >= needed) {
    release();
    return refuse(reason);
  }
  // A reserved name (NUL, CON, COM1, ...) comes back as a device path.
  if (isDevicePath(absolute)) {
    release();
    return refuse(ENXIO);
  }
  // On a share only when the current directory is: the host chose it.
  const bool onShare = isSeparator(absolute[0]) && isSeparator(absolute[1]);
  const wchar_t* prefix = onShare ? kExtendedNetworkPrefix : kExtendedPrefix;
  const wchar_t* rest = onShare ? absolute + 2 : absolute;
  const size_t prefixLength = std::wcslen(prefix);
  const size_t restLength = std::wcslen(rest);
  if (prefixLength + restLength >= kWidePathMax) {
    release();
    return refuse(ENAMETOOLONG);
  }
  std::wmemmove(text_ + prefixLength, rest, restLength + 1);
  std::wmemcpy(text_, prefix, prefixLength);
  return true;
}

HANDLE openPath(const SystemPath& path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                DWORD disposition, DWORD flags) {
  return ::CreateFileW(path.wide(), access, share, security, disposition,
                       flags | kIdentificationOnly, nullptr);
}

}  // namespace oswin
