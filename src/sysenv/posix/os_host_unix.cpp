// os_host_unix.cpp - what a host program shares with the layer on POSIX: the
// descriptor is the system's handle, errno is the system's code, and the
// system shows every link (lstat, O_NOFOLLOW); the open's own flags refuse
// what it must (O_NONBLOCK, then the file's kind), so no name is refused first.
#include "sysenv/os_services.h"

intptr_t osSystemHandle(OsFile file) { return file; }

int osErrnoOf(uint32_t code) { return static_cast<int>(code); }

bool osReachedThroughLink(intptr_t /*handle*/, const char* /*path*/) { return false; }

int osNameRefusal(const char* /*path*/) { return 0; }
