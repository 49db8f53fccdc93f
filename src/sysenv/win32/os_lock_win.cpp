// os_lock_win.cpp - whole-file locks on Windows: LockFileEx and UnlockFileEx
// on the NT family (exclusive, never waiting), LockFile and UnlockFile
// elsewhere. Locks belong to the handle, so a second handle, also of the same
// process, is refused like another process would be. Windows locks are
// mandatory: other handles cannot read or write a locked range either.
#include <cerrno>
#include <cstring>

#include "os_win.h"
#include "sysenv/os_lock_open.h"
#include "sysenv/os_services.h"

using namespace oswin;

namespace {

enum class LockAction { kLock, kUnlock };

// Locks or unlocks the range; 0 or -1 with errno.
int32_t setRange(OsFileLock* lock, LockAction action, uint32_t offset, uint32_t length) {
  if (lock == nullptr) return failWith(EINVAL);
  if (lock->file == kOsNoFile) return failWith(EBADF);
  const HANDLE handle = toHandle(lock->file);
  lock->position.offset = offset;
  if (length == 0) {
    DWORD high = 0;
    const DWORD low = ::GetFileSize(handle, &high);
    if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) return failWithLastError();
    length = high != 0 ? UINT32_MAX : low;
  }
  lock->position.length = length;
  // An empty range holds nothing that anyone else could want.
  if (length == 0) return 0;
  BOOL done;
  if (lock->version.platformId == kOsPlatformWindowsNt) {
    OVERLAPPED at;
    std::memset(&at, 0, sizeof(at));
    at.Offset = offset;
    done = action == LockAction::kLock
               ? ::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                              length, 0, &at)
               : ::UnlockFileEx(handle, 0, length, 0, &at);
  } else {
    done = action == LockAction::kLock ? ::LockFile(handle, offset, 0, length, 0)
                                       : ::UnlockFile(handle, offset, 0, length, 0);
  }
  return done ? 0 : failWithLastError();
}

}  // namespace

int32_t osFileLockOpen(OsFileLock* lock, uint32_t flags, const char* path, int32_t mode) {
  return osLockRecordOpen(lock, platformId(), flags, path, mode);
}

int32_t osFileLock(OsFileLock* lock, int32_t /*unused*/, uint32_t offset, uint32_t length) {
  return setRange(lock, LockAction::kLock, offset, length);
}

int32_t osFileUnlock(OsFileLock* lock, int32_t /*unused1*/, uint32_t offset, uint32_t length,
                     int32_t /*unused2*/) {
  return setRange(lock, LockAction::kUnlock, offset, length);
}

int32_t osFileLockClose(OsFileLock* lock, int32_t /*unused*/) {
  if (lock == nullptr || lock->file == kOsNoFile) return 0;
  // Unlocking the whole file may find nothing locked; closing the handle
  // releases whatever it still holds anyway.
  const int reason = errno;
  setRange(lock, LockAction::kUnlock, 0, 0);
  osClose(lock->file);
  errno = reason;
  lock->file = kOsNoFile;
  osFree(lock->pathCopy);
  lock->pathCopy = nullptr;
  return 0;
}
