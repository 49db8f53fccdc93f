// os_stat.h - the file status record of the POSIX build: the system's stat64.
#ifndef SYSENV_POSIX_OS_STAT_H
#define SYSENV_POSIX_OS_STAT_H

#include <sys/stat.h>

struct OsStatRecord : stat64 {};

#endif  // SYSENV_POSIX_OS_STAT_H
