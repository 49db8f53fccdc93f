// os_faults.h - the armed faults of the calling thread, shared by the
// platforms' file and memory services (see osFaultHeap and osFaultFile).
#ifndef SYSENV_OS_FAULTS_H
#define SYSENV_OS_FAULTS_H

#include "sysenv/os.h"

/// Counts one heap allocation; true when an armed fault makes it fail now.
bool osHeapFaultFires();
/// True (with errno set to `reason`) when an armed fault makes `op` fail now.
bool osFileFaultFires(OsFileOp op, int reason);

#endif  // SYSENV_OS_FAULTS_H
