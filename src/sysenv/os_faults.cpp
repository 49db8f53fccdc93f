// os_faults.cpp - fault injection for tests: each thread arms its own
// countdowns, and the operation whose countdown reaches 0 fails as the system
// would make it fail. Until a program first uses them, the operations test
// one process-wide flag and touch no thread-local state.
#include "sysenv/os_faults.h"

#include <atomic>
#include <cerrno>

std::atomic<bool> osFaultsInUse{false};

namespace {

void noteFaultsInUse() { osFaultsInUse.store(true, std::memory_order_relaxed); }

bool faultsUnused() { return !osFaultsInUse.load(std::memory_order_relaxed); }

thread_local uint64_t heapFaultCountdown = 0;
thread_local uint64_t fileFaultCountdown[static_cast<int>(OsFileOp::kCount)] = {};
thread_local uint64_t heapAllocations = 0;

bool countdownFires(uint64_t& countdown) {
  if (countdown == 0) return false;
  return --countdown == 0;
}

}  // namespace

bool osHeapFaultFires() {
  if (faultsUnused()) return false;
  ++heapAllocations;
  return countdownFires(heapFaultCountdown);
}

bool osHeapReuseFaultFires() { return osHeapFaultFires(); }

bool osFileFaultFires(OsFileOp op, int reason) {
  if (faultsUnused()) return false;
  if (!countdownFires(fileFaultCountdown[static_cast<int>(op)])) return false;
  errno = reason;
  return true;
}

void osFaultHeap(uint64_t n) {
  noteFaultsInUse();
  heapFaultCountdown = n;
}

void osFaultFile(OsFileOp op, uint64_t n) {
  if (op == OsFileOp::kCount) return;
  noteFaultsInUse();
  fileFaultCountdown[static_cast<int>(op)] = n;
}

uint64_t osHeapAllocations() { return heapAllocations; }

void osHeapAllocationsReset() {
  noteFaultsInUse();
  heapAllocations = 0;
}
