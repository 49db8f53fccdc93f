// os_lock_open.h - opening a lock record, the same on every platform but for
// the platform's id.
#ifndef SYSENV_OS_LOCK_OPEN_H
#define SYSENV_OS_LOCK_OPEN_H

#include <cstdint>

#include "sysenv/os_services.h"

/// osFileLockOpen with the platform's id: the record is reset, then `path`
/// (when given) is copied and opened. 0, or -1 with errno set.
int32_t osLockRecordOpen(OsFileLock* lock, uint32_t platformId, uint32_t flags, const char* path,
                         int32_t mode);

#endif  // SYSENV_OS_LOCK_OPEN_H
