// os_host_win.cpp - what a host program shares with the layer on Windows:
// the HANDLE behind an OsFile, the layer's translation of system error codes,
// its test for a file reached through a link the system did not show, and
// the names it refuses to open.
#include <cerrno>

#include "os_win.h"
#include "sysenv/os_services.h"

intptr_t osSystemHandle(OsFile file) { return reinterpret_cast<intptr_t>(oswin::toHandle(file)); }

int osErrnoOf(uint32_t code) { return oswin::errnoOf(code); }

bool osReachedThroughLink(intptr_t handle, const char* path) {
  return oswin::reachedThroughLink(reinterpret_cast<HANDLE>(handle), path);
}

int osNameRefusal(const char* path) {
  oswin::SystemPath form;
  return form.make(path) ? 0 : errno;
}
