// os_unix.cpp - file and memory services on POSIX.
#include "sysenv/os.h"
#include "sysenv/os_faults.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

// Sizes, positions and times are 64-bit on every build (cmake/i386.cmake).
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
static_assert(sizeof(time_t) == 8, "build with _TIME_BITS=64");
#endif

namespace {

// A file opened with delete-on-close: the directory it was found in (held open,
// so that a later chdir or rename of the path does not matter), its name there,
// and its identity, so that only the file that was opened is removed.
struct DeleteOnClose {
  int directory;
  std::string name;
  dev_t device;
  ino64_t inode;
};

// Files opened with delete-on-close, by descriptor.
std::mutex deleteOnCloseLock;
std::unordered_map<int, DeleteOnClose>& deleteOnClose() {
  static std::unordered_map<int, DeleteOnClose> files;
  return files;
}

// Notes that `fd`, opened as `path`, is to be removed when it is closed. false
// (errno set) when its directory cannot be held open.
bool rememberDeleteOnClose(int fd, const char* path, const struct stat64& opened) {
  const std::string_view whole = path;
  const size_t slash = whole.rfind('/');
  std::string directory = slash == std::string_view::npos ? std::string(".")
                          : slash == 0                    ? std::string("/")
                                                          : std::string(whole.substr(0, slash));
  const int dirFd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  std::lock_guard<std::mutex> guard(deleteOnCloseLock);
  deleteOnClose()[fd] = DeleteOnClose{
      dirFd, std::string(slash == std::string_view::npos ? whole : whole.substr(slash + 1)),
      opened.st_dev, opened.st_ino};
  return true;
}

// Removes the file of a delete-on-close entry when its name still names it.
void removeOpenedFile(const DeleteOnClose& file) {
  struct stat64 now;
  if (::fstatat64(file.directory, file.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      now.st_dev == file.device && now.st_ino == file.inode) {
    ::unlinkat(file.directory, file.name.c_str(), 0);
  }
  ::close(file.directory);
}

int accessFlags(uint32_t flags) {
  if (flags & kOsOpenWriteOnly) return O_WRONLY;
  if (flags & kOsOpenReadWrite) return O_RDWR;
  return O_RDONLY;
}

int creationFlags(uint32_t flags) {
  const bool create = flags & kOsOpenCreate;
  if (create && (flags & kOsOpenExclusive)) return O_CREAT | O_EXCL;
  if (create && (flags & kOsOpenTruncate)) return O_CREAT | O_TRUNC;
  if (create) return O_CREAT;
  if (flags & kOsOpenTruncate) return O_TRUNC;
  return 0;
}

// Empties the file open as `fd`. A read-only descriptor cannot truncate, so the
// same file (not whatever its name now names) is opened again for writing.
bool truncateOpened(int fd) {
  if (::ftruncate(fd, 0) == 0) return true;
  if (errno != EINVAL && errno != EBADF) return false;
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  const int writer = ::open(self, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (writer < 0) return false;
  const bool done = ::ftruncate(writer, 0) == 0;
  const int reason = errno;
  ::close(writer);
  errno = reason;
  return done;
}

// Fails (false, errno set) when the open file does not pass the checks that
// `flags` ask for; `opened` receives its status.
bool passesChecks(int fd, uint32_t flags, struct stat64* opened) {
  if (::fstat64(fd, opened) != 0) return false;
  if (S_ISDIR(opened->st_mode)) {
    errno = EISDIR;
    return false;
  }
  if ((flags & kOsOpenRegularOnly) && !S_ISREG(opened->st_mode)) {
    errno = ENXIO;
    return false;
  }
  if ((flags & kOsOpenPrivate) && opened->st_uid != ::geteuid()) {
    errno = EACCES;
    return false;
  }
  return true;
}

// Leaves the caller's open file to its owner alone: the group's and others'
// permissions go, and the set-id and sticky bits with them. A file that was
// there before a private open may have any mode; what is written next must
// not be readable by others. false (errno set) when the mode cannot be set.
bool makeOwnersAlone(int fd, const struct stat64& opened) {
  const mode_t ownerOnly = opened.st_mode & S_IRWXU;
  if ((opened.st_mode & 07777) == ownerOnly) return true;
  return ::fchmod(fd, ownerOnly) == 0;
}

}  // namespace

void osInit() {}

OsFile osOpen(const char* path, uint32_t flags, int32_t /*mode*/) {
  if (path == nullptr) {
    errno = EINVAL;
    return kOsNoFile;
  }
  if (osFileFaultFires(OsFileOp::kOpen, EACCES)) return kOsNoFile;
  const int access = accessFlags(flags);
  const int creation = creationFlags(flags);
  // Truncation waits until the file has passed the checks (and a read-only
  // descriptor needs a second one to truncate).
  const bool truncate = (creation & O_TRUNC) != 0;
  const bool regularOnly = (flags & kOsOpenRegularOnly) != 0;
  int systemFlags = access | (creation & ~O_TRUNC) | O_CLOEXEC | O_NOCTTY;
  // O_LARGEFILE: a 32-bit build opens files of 2 GiB and more too (sizes are then
  // reported in their low 32 bits).
  systemFlags |= O_LARGEFILE;
  if (regularOnly) systemFlags |= O_NONBLOCK;  // no wait for a pipe's other end
  if (flags & kOsOpenNoLink) systemFlags |= O_NOFOLLOW;
  const mode_t permissions = (flags & kOsOpenPrivate) ? 0600 : 0666;
  int fd;
  do {
    fd = ::open(path, systemFlags, permissions);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return kOsNoFile;
  struct stat64 opened;
  bool ready = passesChecks(fd, flags, &opened);
  if (ready && regularOnly) ready = ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
  if (ready && (flags & kOsOpenPrivate)) ready = makeOwnersAlone(fd, opened);
  if (ready && truncate) ready = truncateOpened(fd);
  if (ready &&
      fd > INT32_MAX) {  // cannot happen with POSIX descriptors; kept for the 32-bit contract
    errno = EMFILE;
    ready = false;
  }
  if (ready && (flags & kOsOpenDeleteOnClose)) ready = rememberDeleteOnClose(fd, path, opened);
  if (!ready) {
    const int reason = errno;
    ::close(fd);
    errno = reason;
    return kOsNoFile;
  }
  return static_cast<OsFile>(fd);
}

int32_t osRead(OsFile file, void* buffer, uint32_t count) {
  if (osFileFaultFires(OsFileOp::kRead, EIO)) return -1;
  if (count > INT32_MAX) count = INT32_MAX;
  ssize_t got;
  do {
    got = ::read(file, buffer, count);
  } while (got < 0 && errno == EINTR);
  return got < 0 ? -1 : static_cast<int32_t>(got);
}

int32_t osWrite(OsFile file, const void* buffer, uint32_t count) {
  if (osFileFaultFires(OsFileOp::kWrite, ENOSPC)) return -1;
  if (count > INT32_MAX) count = INT32_MAX;
  // Write it all: a short write is continued, as the synchronous system write does.
  const char* bytes = static_cast<const char*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    const ssize_t put = ::write(file, bytes + done, count - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<int32_t>(done) : -1;
    }
    if (put == 0) break;
    done += static_cast<uint32_t>(put);
  }
  return static_cast<int32_t>(done);
}

int32_t osSeek(OsFile file, int32_t offset, int32_t origin) {
  if (osFileFaultFires(OsFileOp::kSeek, EINVAL)) return -1;
  // Positions are 32-bit signed: the target is worked out first, and a target
  // outside them fails without moving the position.
  int64_t base = 0;
  switch (origin) {
    case kOsSeekSet:
      break;
    case kOsSeekCur: {
      const off64_t at = ::lseek64(file, 0, SEEK_CUR);
      if (at < 0) return -1;
      base = at;
      break;
    }
    case kOsSeekEnd: {
      struct stat64 info;
      if (::fstat64(file, &info) != 0) return -1;
      base = info.st_size;
      break;
    }
    default:
      errno = EINVAL;
      return -1;
  }
  const int64_t target = base + offset;
  if (target < 0) {
    errno = EINVAL;
    return -1;
  }
  if (target > INT32_MAX) {
    errno = EOVERFLOW;
    return -1;
  }
  const off64_t at = ::lseek64(file, target, SEEK_SET);
  return at < 0 ? -1 : static_cast<int32_t>(at);
}

int32_t osFileSize(OsFile file) {
  if (osFileFaultFires(OsFileOp::kSize, EIO)) return -1;
  struct stat64 info;  // 64-bit size also on 32-bit builds
  if (::fstat64(file, &info) != 0) return -1;
  // The low 32 bits, as the system's size query reports them.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(info.st_size)));
}

int32_t osFlush(OsFile file) {
  int32_t result = 0;
  if (osFileFaultFires(OsFileOp::kFlush, EIO) || ::fsync(file) != 0) result = -1;
  const int reason = errno;
  // The modification time to now, whatever the sync did; the access time stays.
  const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  ::futimens(file, times);
  if (result != 0) errno = reason;
  return result;
}

int32_t osClose(OsFile file) {
  if (osFileFaultFires(OsFileOp::kClose, EIO)) return -1;
  std::optional<DeleteOnClose> removeAfter;
  {
    std::lock_guard<std::mutex> guard(deleteOnCloseLock);
    auto found = deleteOnClose().find(file);
    if (found != deleteOnClose().end()) {
      removeAfter = std::move(found->second);
      deleteOnClose().erase(found);
    }
  }
  const int closed = ::close(file);
  if (removeAfter) {
    const int reason = errno;
    removeOpenedFile(*removeAfter);
    errno = reason;
  }
  return closed == 0 ? 0 : -1;
}

int32_t osUnlink(const char* path) {
  if (path == nullptr) {
    errno = EINVAL;
    return -1;
  }
  return ::unlink(path) == 0 ? 0 : -1;
}

size_t osMallocSize(const void* block) {
  return block == nullptr ? 0 : malloc_usable_size(const_cast<void*>(block));
}
