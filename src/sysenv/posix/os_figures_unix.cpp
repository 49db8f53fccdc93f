// os_figures_unix.cpp - figures about the disk, the memory and the process on POSIX.
//
// Every figure is 32 bits: one that does not fit saturates at INT32_MAX rather
// than wrap, one that the system does not give is kOsUnknown (-1).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "sysenv/os_services.h"

namespace {

constexpr uint64_t kKiB = 1024;
// The user address space of the build: all of 4 GiB for a 32-bit process (on a
// 64-bit kernel), 128 TiB (47 bits) for a 64-bit one.
constexpr uint64_t kAddressSpaceBytes =
    sizeof(void*) == 4 ? (uint64_t{1} << 32) : (uint64_t{1} << 47);

int32_t saturate(uint64_t value) {
  return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

// A sysconf figure, kOsUnknown when the system has none.
int32_t systemFigure(int name) {
  const long value = ::sysconf(name);
  return value < 0 ? kOsUnknown : saturate(static_cast<uint64_t>(value));
}

// Read once per process; the function-local static makes the first use race-free.
struct ProcessConstants {
  int32_t processors;
  int32_t pageSize;
};

const ProcessConstants& processConstants() {
  static const ProcessConstants constants{systemFigure(_SC_NPROCESSORS_ONLN),
                                          systemFigure(_SC_PAGESIZE)};
  return constants;
}

// Pages of a sysconf page count in KiB, kOsUnknown when either is unknown.
int32_t pagesInKiB(int name, int32_t pageSize) {
  const long pages = ::sysconf(name);
  if (pages < 0 || pageSize <= 0) return kOsUnknown;
  return saturate(static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / kKiB);
}

// The address space the process may use: the build's, or less under RLIMIT_AS.
uint64_t addressSpaceBytes() {
  rlimit64 limit{};
  if (::getrlimit64(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM64_INFINITY &&
      limit.rlim_cur < kAddressSpaceBytes) {
    return limit.rlim_cur;
  }
  return kAddressSpaceBytes;
}

// Bytes of address space mapped now (VmSize), or false when it cannot be read.
bool mappedBytes(int32_t pageSize, uint64_t& bytes) {
  if (pageSize <= 0) return false;
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[128];
  const ssize_t got = ::read(fd, text, sizeof(text) - 1);
  ::close(fd);
  if (got <= 0) return false;
  text[got] = '\0';
  char* end = nullptr;
  const unsigned long long pages = std::strtoull(text, &end, 10);
  if (end == text) return false;
  bytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
  return true;
}

}  // namespace

int32_t osDiskSpace(const char* path, OsDiskInfo* info) {
  if (path == nullptr || info == nullptr) {
    errno = EINVAL;
    return -1;
  }
  struct statvfs64 fs;
  if (::statvfs64(path, &fs) != 0) return -1;
  info->flags = static_cast<int32_t>(static_cast<uint32_t>(fs.f_flag));
  info->blockSize = saturate(fs.f_frsize);
  info->totalBlocks = saturate(fs.f_blocks);
  info->freeBlocks = saturate(fs.f_bfree);
  info->availableBlocks = saturate(fs.f_bavail);
  info->totalFiles = saturate(fs.f_files);
  info->freeFiles = saturate(fs.f_ffree);
  info->fileSystemId = static_cast<int32_t>(static_cast<uint32_t>(fs.f_fsid));
  info->nameMax = saturate(fs.f_namemax);
  return 0;
}

int32_t osPageSize() { return processConstants().pageSize; }

int32_t osMemInfo(OsMemInfo* info) {
  if (info == nullptr) {
    errno = EINVAL;
    return -1;
  }
  const ProcessConstants& constants = processConstants();
  const int reason = errno;
  info->processors = constants.processors;
  info->pageSize = constants.pageSize;
  info->physicalKiB = pagesInKiB(_SC_PHYS_PAGES, constants.pageSize);
  info->freePhysicalKiB = pagesInKiB(_SC_AVPHYS_PAGES, constants.pageSize);
  const uint64_t space = addressSpaceBytes();
  info->virtualKiB = saturate(space / kKiB);
  uint64_t mapped = 0;
  if (mappedBytes(constants.pageSize, mapped)) {
    info->freeVirtualKiB = saturate(mapped < space ? (space - mapped) / kKiB : 0);
  } else {
    info->freeVirtualKiB = kOsUnknown;
  }
  errno = reason;
  return 0;
}

int32_t osProcessTimes(void* /*unusedProcess*/, OsProcessTimes* times) {
  if (times == nullptr) {
    errno = EINVAL;
    return -1;
  }
  constexpr int64_t kTicksPerSecond = 10'000'000;  // 100 ns units
  constexpr int64_t kTicksPerMicrosecond = 10;
  times->freePhysicalPages = systemFigure(_SC_AVPHYS_PAGES);
  times->one = 1;
  times->zero = 0;
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) {
    times->userTime = -1;
    times->systemTime = -1;
    return 0;  // errno holds the reason
  }
  times->userTime = static_cast<int64_t>(usage.ru_utime.tv_sec) * kTicksPerSecond +
                    static_cast<int64_t>(usage.ru_utime.tv_usec) * kTicksPerMicrosecond;
  times->systemTime = static_cast<int64_t>(usage.ru_stime.tv_sec) * kTicksPerSecond +
                      static_cast<int64_t>(usage.ru_stime.tv_usec) * kTicksPerMicrosecond;
  return 0;
}
