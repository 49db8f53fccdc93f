// os_faults.cpp - fault injection for tests: each thread arms its own
// countdowns, and the operation whose countdown reaches 0 fails as the system
// would make it fail. Costs one thread-local test when unused.
#include "sysenv/os_faults.h"

#include <cerrno>

namespace {

thread_local uint64_t heapFaultCountdown = 0;
thread_local uint64_t fileFaultCountdown[static_cast<int>(OsFileOp::kCount)] = {};
thread_local uint64_t heapAllocations = 0;

bool countdownFires(uint64_t& countdown) {
  if (countdown == 0) return false;
  return --countdown == 0;
}

}  // namespace

bool osHeapFaultFires() {
  ++heapAllocations;
  return countdownFires(heapFaultCountdown);
}

bool osFileFaultFires(OsFileOp op, int reason) {
  if (!countdownFires(fileFaultCountdown[static_cast<int>(op)])) return false;
  errno = reason;
  return true;
}

void osFaultHeap(uint64_t n) { heapFaultCountdown = n; }

void osFaultFile(OsFileOp op, uint64_t n) {
  if (op == OsFileOp::kCount) return;
  fileFaultCountdown[static_cast<int>(op)] = n;
}

uint64_t osHeapAllocations() { return heapAllocations; }

void osHeapAllocationsReset() { heapAllocations = 0; }
