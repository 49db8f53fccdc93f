// os_unix.cpp - file and memory services on POSIX.
#include "sysenv/os.h"
#include "sysenv/os_faults.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

// Files opened with delete-on-close, by descriptor, with the path to remove.
std::mutex deleteOnCloseLock;
std::unordered_map<int, std::string>& deleteOnClose() {
  static std::unordered_map<int, std::string> paths;
  return paths;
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

}  // namespace

void osInit() {}

OsFile osOpen(const char* path, uint32_t flags, int32_t /*mode*/) {
  if (path == nullptr) {
    errno = EINVAL;
    return kOsNoFile;
  }
  if (osFileFaultFires(OsFileOp::kOpen, EACCES)) return kOsNoFile;
  int access = accessFlags(flags);
  // Truncation needs write access on POSIX; a read-only handle keeps it read-only
  // by truncating through a second, short-lived descriptor.
  const int creation = creationFlags(flags);
  const bool truncateReadOnly = access == O_RDONLY && (creation & O_TRUNC);
  int fd;
  do {
    // O_LARGEFILE: a 32-bit build opens files of 2 GiB and more too (sizes are then
    // reported in their low 32 bits).
    fd = ::open(path,
                access | (truncateReadOnly ? creation & ~O_TRUNC : creation) | O_CLOEXEC |
                    O_LARGEFILE,
                0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return kOsNoFile;
  if (truncateReadOnly && ::ftruncate(fd, 0) != 0) {
    // A read-only descriptor cannot truncate; reopen for writing to do it.
    const int writer = ::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC | O_LARGEFILE);
    if (writer < 0) {
      const int reason = errno;
      ::close(fd);
      errno = reason;
      return kOsNoFile;
    }
    ::close(writer);
  }
  if (fd > INT32_MAX) {  // cannot happen with POSIX descriptors; kept for the 32-bit contract
    ::close(fd);
    errno = EMFILE;
    return kOsNoFile;
  }
  if (flags & kOsOpenDeleteOnClose) {
    std::lock_guard<std::mutex> guard(deleteOnCloseLock);
    deleteOnClose()[fd] = path;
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
  int whence;
  switch (origin) {
    case kOsSeekSet: whence = SEEK_SET; break;
    case kOsSeekCur: whence = SEEK_CUR; break;
    case kOsSeekEnd: whence = SEEK_END; break;
    default: errno = EINVAL; return -1;
  }
  const off_t at = ::lseek(file, offset, whence);
  if (at < 0) return -1;
  if (at > INT32_MAX) {  // positions are 32-bit signed
    errno = EOVERFLOW;
    return -1;
  }
  return static_cast<int32_t>(at);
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
  ::futimens(file, nullptr);  // modification time to now, whatever the sync did
  if (result != 0) errno = reason;
  return result;
}

int32_t osClose(OsFile file) {
  if (osFileFaultFires(OsFileOp::kClose, EIO)) return -1;
  std::string removeAfter;
  {
    std::lock_guard<std::mutex> guard(deleteOnCloseLock);
    auto found = deleteOnClose().find(file);
    if (found != deleteOnClose().end()) {
      removeAfter = std::move(found->second);
      deleteOnClose().erase(found);
    }
  }
  const int closed = ::close(file);
  if (!removeAfter.empty()) {
    const int reason = errno;
    ::unlink(removeAfter.c_str());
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
