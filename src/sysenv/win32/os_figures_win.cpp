// os_figures_win.cpp - figures about the disk, the memory and the process on
// Windows. Every figure is 32 bits: one that does not fit saturates at
// INT32_MAX rather than wrap, one that the system does not give is kOsUnknown.
//
// Remembered for the life of the process: the address of the extended
// free-space query (looked up by name on the first osDiskSpace), the
// processor count and the page size. Function-local statics make the first
// use race-free.
#include <cerrno>
#include <cstring>

#include "os_win.h"
#include "sysenv/os_services.h"

using namespace oswin;

namespace {

constexpr uint64_t kKiB = 1024;
// Length of a drive root such as "c:\", where the older free-space query is asked.
constexpr size_t kDriveRootLength = 3;

int32_t saturate(uint64_t value) {
  return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

using DiskFreeSpaceEx = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

DiskFreeSpaceEx extendedFreeSpaceQuery() {
  static const DiskFreeSpaceEx query = [] {
    const HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr) return DiskFreeSpaceEx{nullptr};
    return reinterpret_cast<DiskFreeSpaceEx>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "GetDiskFreeSpaceExA")));
  }();
  return query;
}

struct ProcessConstants {
  int32_t processors;
  int32_t pageSize;
};

const ProcessConstants& processConstants() {
  static const ProcessConstants constants = [] {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return ProcessConstants{saturate(info.dwNumberOfProcessors), saturate(info.dwPageSize)};
  }();
  return constants;
}

int64_t ticksOf(const FILETIME& time) {
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                              time.dwLowDateTime);
}

}  // namespace

int32_t osDiskSpace(const char* path, OsDiskInfo* info) {
  if (path == nullptr || info == nullptr) return failWith(EINVAL);
  if (!pathFits(path)) return -1;
  if (const DiskFreeSpaceEx query = extendedFreeSpaceQuery()) {
    ULARGE_INTEGER available, total, free;
    if (!query(path, &available, &total, &free)) return failWithLastError();
    const int32_t availableKiB = saturate(available.QuadPart / kKiB);
    *info = OsDiskInfo{0,
                       static_cast<int32_t>(kKiB),
                       kOsUnknown,
                       availableKiB,
                       availableKiB,
                       kOsUnknown,
                       kOsUnknown,
                       kOsUnknown,
                       kOsUnknown};
    return 0;
  }
  // The older queries take the drive root; it is cut from a copy, never from
  // the caller's path.
  char root[kDriveRootLength + 1] = {};
  std::strncpy(root, path, kDriveRootLength);
  DWORD sectorsPerCluster, bytesPerSector, freeClusters, totalClusters;
  if (!::GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters,
                           &totalClusters)) {
    return failWithLastError();
  }
  DWORD serial, nameMax, flags;
  if (!::GetVolumeInformationA(root, nullptr, 0, &serial, &nameMax, &flags, nullptr, 0)) {
    return failWithLastError();
  }
  *info = OsDiskInfo{static_cast<int32_t>(flags),
                     saturate(uint64_t{sectorsPerCluster} * bytesPerSector),
                     saturate(totalClusters),
                     saturate(freeClusters),
                     saturate(freeClusters),
                     kOsUnknown,
                     kOsUnknown,
                     static_cast<int32_t>(serial),
                     saturate(nameMax)};
  return 0;
}

int32_t osPageSize() { return processConstants().pageSize; }

int32_t osMemInfo(OsMemInfo* info) {
  if (info == nullptr) return failWith(EINVAL);
  const ProcessConstants& constants = processConstants();
  *info = OsMemInfo{constants.processors, constants.pageSize, kOsUnknown,
                    kOsUnknown,           kOsUnknown,         kOsUnknown};
  MEMORYSTATUSEX status;
  std::memset(&status, 0, sizeof(status));
  status.dwLength = sizeof(status);
  if (::GlobalMemoryStatusEx(&status)) {
    info->physicalKiB = saturate(status.ullTotalPhys / kKiB);
    info->freePhysicalKiB = saturate(status.ullAvailPhys / kKiB);
    info->virtualKiB = saturate(status.ullTotalVirtual / kKiB);
    info->freeVirtualKiB = saturate(status.ullAvailVirtual / kKiB);
  }
  return 0;
}

int32_t osProcessTimes(void* /*unusedProcess*/, OsProcessTimes* times) {
  if (times == nullptr) return failWith(EINVAL);
  times->freePhysicalPages = kOsUnknown;
  times->one = 1;
  times->zero = 0;
  MEMORYSTATUSEX status;
  std::memset(&status, 0, sizeof(status));
  status.dwLength = sizeof(status);
  const int32_t pageSize = osPageSize();
  if (::GlobalMemoryStatusEx(&status) && pageSize > 0) {
    times->freePhysicalPages = saturate(status.ullAvailPhys / static_cast<uint64_t>(pageSize));
  }
  FILETIME created, exited, kernel, user;
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) {
    times->userTime = -1;
    times->systemTime = -1;
    failWithLastError();
    return 0;  // errno holds the reason
  }
  times->userTime = ticksOf(user);
  times->systemTime = ticksOf(kernel);
  return 0;
}
