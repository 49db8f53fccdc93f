// os_process_unix.cpp - process control on POSIX, and the entries of services
// that this build does not offer.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "sysenv/os_services.h"

namespace {

// Exit status that a shell reports for a command ended by a signal: 128 + signal.
constexpr int32_t kSignalStatusBase = 128;

int32_t notSupported() {
  errno = ENOSYS;
  return -1;
}

}  // namespace

int32_t osSystem(const char* command) {
  const int status = std::system(command);
  if (command == nullptr || status == -1) return status;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return kSignalStatusBase + WTERMSIG(status);
  return status;
}

void osExit(int32_t code) { std::_Exit(code); }

int32_t osSleep(uint32_t microseconds) {
  const uint32_t milliseconds = microseconds / 1000;
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  // Sleep the whole time even when a signal interrupts it.
  const int reason = errno;
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  errno = reason;
  return 0;
}

int32_t osNotSupportedInt1() { return notSupported(); }

int32_t osNotSupportedInt2() { return notSupported(); }

int32_t osNotSupportedInt3() { return notSupported(); }

void* osNotSupportedPtr() {
  errno = ENOSYS;
  return nullptr;
}
