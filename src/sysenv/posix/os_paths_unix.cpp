// os_paths_unix.cpp - file status, times, permissions, directories and names on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "os_stat.h"
#include "sysenv/os_services.h"
#include "sysenv/os_temp_name.h"

namespace {

// Sets errno to EINVAL and returns -1: the answer to a null argument.
int32_t invalidArgument() {
  errno = EINVAL;
  return -1;
}

int32_t result(int systemResult) { return systemResult == 0 ? 0 : -1; }

// The directory osTempName uses when it is given none.
constexpr std::string_view kTempDirectory = P_tmpdir;

// A value that differs on every call and between processes: a counter of this
// process mixed with its id and the clock (splitmix64's finaliser).
uint64_t nameSeed() {
  static std::atomic<uint64_t> counter{0};
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  uint64_t x = counter.fetch_add(1, std::memory_order_relaxed);
  x ^= static_cast<uint64_t>(::getpid()) << 32;
  x ^= static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^
       static_cast<uint64_t>(now.tv_sec);
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}

}  // namespace

int32_t osStat(const char* path, OsStatRecord* record) {
  if (path == nullptr || record == nullptr) return invalidArgument();
  return result(::stat64(path, record));
}

int32_t osFstat(OsFile file, OsStatRecord* record) {
  if (record == nullptr) return invalidArgument();
  return result(::fstat64(file, record));
}

int32_t osTruncate(OsFile file, int32_t length) {
  // Position first, then set the end there, so the position is left at the end.
  if (length < 0) return invalidArgument();
  if (::lseek(file, length, SEEK_SET) < 0) return -1;
  int done;
  do {
    done = ::ftruncate(file, length);
  } while (done != 0 && errno == EINTR);
  return result(done);
}

int32_t osTouch(const char* path, const void* /*times*/, int32_t /*mode*/) {
  if (path == nullptr) return invalidArgument();
  OsStatRecord status;
  if (::stat64(path, &status) != 0) return -1;
  return result(::utimensat(AT_FDCWD, path, nullptr, 0));
}

int32_t osAccess(const char* path, int32_t mode) {
  if (path == nullptr) return invalidArgument();
  return result(::access(path, mode & ~X_OK));
}

int32_t osChmod(const char* path, int32_t mode) {
  if (path == nullptr) return invalidArgument();
  const auto kept = static_cast<mode_t>(mode & (kOsModeOwnerRead | kOsModeOwnerWrite));
  return result(::chmod(path, kept));
}

int32_t osChdir(const char* path) {
  if (path == nullptr) return invalidArgument();
  return result(::chdir(path));
}

int32_t osMkdir(const char* path) {
  if (path == nullptr) return invalidArgument();
  return result(::mkdir(path, 0777));
}

int32_t osRmdir(const char* path) {
  if (path == nullptr) return invalidArgument();
  return result(::rmdir(path));
}

char* osGetcwd(char* buffer, size_t size) { return ::getcwd(buffer, size); }

int32_t osUmask(int32_t mask) {
  return static_cast<int32_t>(::umask(static_cast<mode_t>(mask) & 0777));
}

char* osTempName(const char* directory, const char* prefix) {
  std::string_view dir = directory != nullptr && *directory != '\0' ? directory : kTempDirectory;
  const std::string_view start = prefix != nullptr ? prefix : "";
  OsStatRecord status;
  // The directory itself must be there: a name in a missing one is no use.
  {
    char* dirCopy = static_cast<char*>(osMalloc(dir.size() + 1));
    if (dirCopy == nullptr) return nullptr;
    std::memcpy(dirCopy, dir.data(), dir.size());
    dirCopy[dir.size()] = '\0';
    const int found = ::stat64(dirCopy, &status);
    osFree(dirCopy);
    if (found != 0) return nullptr;
    if (!S_ISDIR(status.st_mode)) {
      errno = ENOTDIR;
      return nullptr;
    }
  }
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  const bool needsSeparator = dir.back() != '/';
  char* suffix = nullptr;
  char* name = tempNameStart(dir, needsSeparator, '/', start, &suffix);
  if (name == nullptr) return nullptr;
  const int reason = errno;
  errno = EEXIST;
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    tempNameSuffix(suffix, nameSeed());
    if (::lstat64(name, &status) == 0) continue;  // taken: try another
    if (errno == ENOENT) {
      errno = reason;  // a free name is success: leave errno as it was
      return name;
    }
    break;  // the name cannot be looked at (too long, no search right, ...)
  }
  const int failure = errno;  // EEXIST when every name tried was taken
  osFree(name);
  errno = failure;
  return nullptr;
}

int32_t osRename(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return invalidArgument();
  return result(::rename(from, to));
}
