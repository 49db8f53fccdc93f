// os_lock_open.cpp - a lock record's opening, shared by the platforms.
#include "sysenv/os_lock_open.h"

#include <cerrno>
#include <cstring>

// Resets the record first, then stores the file and the path copy only once both exist, so a
// failed open leaves neither in the record to release.
int32_t osLockRecordOpen(OsFileLock* lock, uint32_t platformId, uint32_t flags, const char* path,
                         int32_t mode) {
  if (lock == nullptr) {
    errno = EINVAL;
    return -1;
  }
  lock->version.platformId = platformId;
  lock->position = OsLockPosition{0, 0};
  lock->pathCopy = nullptr;
  lock->file = kOsNoFile;
  if (path == nullptr) return 0;
  const size_t length = std::strlen(path);
  char* copy = static_cast<char*>(osMalloc(length + 1));
  if (copy == nullptr) return -1;
  std::memcpy(copy, path, length + 1);
  const OsFile file = osOpen(path, flags, mode);
  if (file == kOsNoFile) {
    // osFree may change errno, so the reason the open failed is kept across it.
    const int reason = errno;
    osFree(copy);
    errno = reason;
    return -1;
  }
  lock->file = file;
  lock->pathCopy = copy;
  return 0;
}
