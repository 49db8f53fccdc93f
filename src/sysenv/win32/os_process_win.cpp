// os_process_win.cpp - process control on Windows (system, ExitProcess,
// Sleep), and the entries of services that this build does not offer.
#include <cerrno>
#include <cstdlib>

#include "os_win.h"
#include "sysenv/os_services.h"

using oswin::failWith;

int32_t osSystem(const char* command) { return std::system(command); }

void osExit(int32_t code) { ::ExitProcess(static_cast<UINT>(code)); }

int32_t osSleep(uint32_t microseconds) {
  ::Sleep(microseconds / 1000);
  return 0;
}

int32_t osNotSupportedInt1() { return failWith(ENOSYS); }

int32_t osNotSupportedInt2() { return failWith(ENOSYS); }

int32_t osNotSupportedInt3() { return failWith(ENOSYS); }

void* osNotSupportedPtr() {
  errno = ENOSYS;
  return nullptr;
}
