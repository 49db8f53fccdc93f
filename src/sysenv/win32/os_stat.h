// os_stat.h - the file status record of the Windows build: the runtime
// library's status record with 64-bit sizes and times.
#ifndef SYSENV_WIN32_OS_STAT_H
#define SYSENV_WIN32_OS_STAT_H

#include <sys/stat.h>

struct OsStatRecord : _stat64 {};

#endif  // SYSENV_WIN32_OS_STAT_H
