// idle_memory.h - the memory an idle stream and a driver keep, and the return
// of tokens that outlived their stream.
#ifndef BENCH_IDLE_MEMORY_H
#define BENCH_IDLE_MEMORY_H

#include <string>

#include "tstr_host.h"

namespace bench {

/// Prints the heap per idle stream after a small document, after entities
/// expanded inside an attribute and after 32 fields of 4 MiB; the bytes kept
/// for 16 000 streams freed while the host held their tokens (all returned
/// afterwards); the time of one such return against the number of freed
/// streams; and the heap a held token pins when the host keeps one of many.
void idleMemory(const tstrhost::FilterModule& module, const std::string& styleDir);

}  // namespace bench

#endif  // BENCH_IDLE_MEMORY_H
