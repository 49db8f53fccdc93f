// platform_posix.cpp - the tool's platform calls on POSIX systems.
#include "platform.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace fltxml::platform {
namespace {

namespace fs = std::filesystem;

// As a umask this clears every permission of group and others: a file asked for with 0666 is made
// 0600.
constexpr mode_t kPrivateMask = 077;
constexpr mode_t kPrivateMode = 0600;
constexpr mode_t kSharedMode = 0644;
// Names under which a system shows a process its standard input.
constexpr std::array<std::string_view, 3> kStdinPaths = {"/dev/stdin", "/dev/fd/0",
                                                         "/proc/self/fd/0"};

FileKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISLNK(mode)) return FileKind::kLink;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISCHR(mode)) return FileKind::kCharDevice;
  if (S_ISBLK(mode)) return FileKind::kBlockDevice;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  return FileKind::kOther;
}

// Both arguments may be evaluated in either order, since `found` is a reference and is read only
// here, after the status call has run. On failure `status` stays untouched and errno is still that
// of the call.
bool fill(int result, const struct stat& found, FileStatus* status) {
  if (result != 0) return false;
  status->kind = kindOf(found.st_mode);
  status->size = static_cast<uint64_t>(found.st_size);
  status->identity = {static_cast<uint64_t>(found.st_dev), static_cast<uint64_t>(found.st_ino)};
  return true;
}

}  // namespace

bool prepareStandardStreams() {
  bool stdoutClosed = false;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // errno means something only after a -1, so it is tested second. EBADF alone marks a
    // descriptor that is not open.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) stdoutClosed = true;
    // The lowest free descriptor is this one: 0, 1 and 2 are filled in order.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    // If opening for 0 failed, the next open can land on 0 instead of 1; it is closed again rather
    // than left write-only as standard input.
    if (opened >= 0 && opened != fd) ::close(opened);
  }
  // With the signal ignored, a write to a closed pipe returns -1 with EPIPE, which writeSome
  // passes on.
  std::signal(SIGPIPE, SIG_IGN);
  return stdoutClosed;
}

std::string errorText(int error) { return std::strerror(error); }

bool statLink(const std::string& path, FileStatus* status) {
  struct stat found {};
  return fill(::lstat(path.c_str(), &found), found, status);
}

bool statPath(const std::string& path, FileStatus* status) {
  struct stat found {};
  return fill(::stat(path.c_str(), &found), found, status);
}

bool statOpen(int fd, FileStatus* status) {
  struct stat found {};
  return fill(::fstat(fd, &found), found, status);
}

// Normalizing works on the text alone, so "a/link/../b" becomes "a/b" wherever the link leads. On
// an error the path comes back unchanged.
std::string absolutePath(const std::string& path) {
  std::error_code error;
  const fs::path full = fs::absolute(path, error);
  return error ? path : full.lexically_normal().string();
}

bool namesStandardInput(const std::string& path) {
  const std::string normal = fs::path(path).lexically_normal().string();
  for (std::string_view name : kStdinPaths) {
    if (normal == name) return true;
  }
  struct stat byName {};
  struct stat fd0 {};
  if (::stat(path.c_str(), &byName) != 0 || ::fstat(STDIN_FILENO, &fd0) != 0) return false;
  // Regular files are left out: with a.xml both named and redirected to descriptor 0, device and
  // inode agree, yet opening the name gives a separate read position. A pipe or terminal has one
  // stream of data for both.
  return !S_ISREG(fd0.st_mode) && !S_ISDIR(fd0.st_mode) && byName.st_dev == fd0.st_dev &&
         byName.st_ino == fd0.st_ino;
}

int openForReading(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

void makeBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// O_NOFOLLOW makes the open fail when the last part of the path is a link, and O_NONBLOCK makes it
// fail at once on a FIFO that has no reader.
int openForWriting(const std::string& path, FileAccess access) {
  const mode_t mode = access == FileAccess::kPrivate ? kPrivateMode : kSharedMode;
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  // Only a regular file is made private: what else a race put there is left
  // as it was, and refused by the caller.
  struct stat status {};
  // The mode given to open counts only for a file it creates; one that was already there with 0644
  // needs the fchmod to become 0600.
  if (fd >= 0 && access == FileAccess::kPrivate && ::fstat(fd, &status) == 0 &&
      S_ISREG(status.st_mode)) {
    ::fchmod(fd, kPrivateMode);
  }
  return fd;
}

void makeNewFilesPrivate() { ::umask(kPrivateMask); }

long long readSome(int fd, void* buffer, std::size_t count) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, count);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// pread leaves the descriptor's own position alone, so calls do not disturb readSome. It needs a
// seekable file and fails on a pipe.
long long readAt(int fd, void* buffer, std::size_t count, uint64_t offset) {
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// The count returned may be less than `count`; the caller has to write the rest.
long long writeSome(int fd, const void* buffer, std::size_t count) {
  for (;;) {
    const ssize_t n = ::write(fd, buffer, count);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// Not retried after EINTR, unlike the reads and writes: on Linux the descriptor is already
// released, and its number may by then belong to another file.
bool closeFile(int fd) { return ::close(fd) == 0; }

bool isTerminal(int fd) { return ::isatty(fd) != 0; }

// Made 0600 by mkstemp in $TMPDIR (or /tmp) and unlinked at once.
std::FILE* makeTemporaryFile() {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the file would be made in the root directory.
  std::string pattern =
      std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/fltxml-out-XXXXXX";
  // mkstemp overwrites the X's in place, so `pattern` then holds the real name for unlink.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return nullptr;
  ::unlink(pattern.c_str());
  std::FILE* file = ::fdopen(fd, "w+b");
  if (file == nullptr) {
    // close may change errno, and the caller needs the reason fdopen failed.
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

// With no flags, * also matches a leading dot: "*.xml" takes ".a.xml". A failure of fnmatch counts
// as no match.
bool matchesPattern(const std::string& pattern, const std::string& name) {
  return ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

std::string executableDirectory() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.parent_path().string();
}

bool characterLengths(const std::string& encoding, std::array<uint8_t, 256>* lengths) {
  iconv_t decoder = iconv_open("UTF-32LE", encoding.c_str());
  if (decoder == reinterpret_cast<iconv_t>(-1)) return false;
  // A first byte begins a character of n bytes where the converter calls its
  // first n-1 bytes incomplete: asked with a trail byte that every
  // multi-byte encoding of this kind takes.
  constexpr unsigned char kTrail = 0xA1;
  constexpr std::size_t kLongest = 4;
  bool longer = false;
  for (unsigned first = 0; first < lengths->size(); ++first) {
    std::size_t length = 1;
    // Tries 1 to 4 bytes until the converter stops asking for more. In UTF-8, 0xE3 is incomplete
    // with one and two bytes and converts with three, so its length is 3; 'A' converts at once. An
    // invalid first byte fails with another error than EINVAL and gets 1, as does one still
    // incomplete at four.
    for (std::size_t n = 1; n <= kLongest; ++n) {
      unsigned char bytes[kLongest] = {static_cast<unsigned char>(first), kTrail, kTrail, kTrail};
      char* in = reinterpret_cast<char*>(bytes);
      std::size_t inLeft = n;
      char out[4 * kLongest];
      char* at = out;
      std::size_t outLeft = sizeof out;
      // Drops any state the previous try left in the decoder, so that each try starts afresh.
      iconv(decoder, nullptr, nullptr, nullptr, nullptr);
      const bool incomplete =
          iconv(decoder, &in, &inLeft, &at, &outLeft) == static_cast<std::size_t>(-1) &&
          errno == EINVAL;
      if (!incomplete) {
        length = n;
        break;
      }
    }
    (*lengths)[first] = static_cast<uint8_t>(length);
    longer = longer || length > 1;
  }
  iconv_close(decoder);
  return longer;
}

// The extern declaration in the header gives this constant external linkage; without it a const
// here would be local to this source.
const char kModuleFileName[] = "flt_xml.so";

}  // namespace fltxml::platform
