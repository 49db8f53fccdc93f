// os_lock_unix.cpp - whole-file locks on POSIX.
//
// Locks are open-file-description locks (F_OFD_SETLK): they belong to the handle,
// not to the process, so a second handle of the same process is refused like
// another process would be, and the request never waits. fcntl64 with flock64
// gives the same record on 32-bit and 64-bit builds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os_stat.h"
#include "sysenv/os_lock_open.h"
#include "sysenv/os_services.h"

namespace {

// Applies `type` (F_WRLCK or F_UNLCK) to the range; 0 or -1 with errno.
int32_t setRange(OsFileLock* lock, short type, uint32_t offset, uint32_t length) {
  if (lock == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (lock->file == kOsNoFile) {
    errno = EBADF;
    return -1;
  }
  lock->position.offset = offset;
  if (length == 0) {
    OsStatRecord status;
    if (::fstat64(lock->file, &status) != 0) return -1;
    const auto size = static_cast<uint64_t>(status.st_size);
    length = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
  }
  lock->position.length = length;
  // An empty range holds nothing that anyone else could want (a zero l_len would
  // mean "to the end of the file and beyond" here).
  if (length == 0) return 0;
  struct flock64 range;
  std::memset(&range, 0, sizeof(range));
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off64_t>(offset);
  range.l_len = static_cast<off64_t>(length);
  range.l_pid = 0;  // required for open-file-description locks
  return ::fcntl64(lock->file, F_OFD_SETLK, &range) == 0 ? 0 : -1;
}

}  // namespace

int32_t osFileLockOpen(OsFileLock* lock, uint32_t flags, const char* path, int32_t mode) {
  return osLockRecordOpen(lock, kOsPlatformPosix, flags, path, mode);
}

int32_t osFileLock(OsFileLock* lock, int32_t /*unused*/, uint32_t offset, uint32_t length) {
  return setRange(lock, F_WRLCK, offset, length);
}

int32_t osFileUnlock(OsFileLock* lock, int32_t /*unused1*/, uint32_t offset, uint32_t length,
                     int32_t /*unused2*/) {
  return setRange(lock, F_UNLCK, offset, length);
}

int32_t osFileLockClose(OsFileLock* lock, int32_t /*unused*/) {
  if (lock == nullptr || lock->file == kOsNoFile) return 0;
  // Release every range this handle holds, whatever the file's size is now.
  struct flock64 all;
  std::memset(&all, 0, sizeof(all));
  all.l_type = F_UNLCK;
  all.l_whence = SEEK_SET;
  const int reason = errno;
  ::fcntl64(lock->file, F_OFD_SETLK, &all);
  osClose(lock->file);
  errno = reason;
  lock->file = kOsNoFile;
  osFree(lock->pathCopy);
  lock->pathCopy = nullptr;
  return 0;
}
