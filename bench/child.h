// child.h - runs a case in a child process, so that its peak memory is its
// own and not that of everything the benchmark loaded before.
#ifndef BENCH_CHILD_H
#define BENCH_CHILD_H

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct ChildRun {
  bool ok = false;         // started, and exited with status 0
  std::string output;      // what it wrote to standard output
  double cpuSeconds = 0;   // user and system time
  uint64_t maxRssKiB = 0;  // peak resident memory; with posix_spawn it may include the parent's
};

/// Runs `argv` (argv[0] is the program's path) and waits for it; with
/// `quiet`, the child's standard error goes to /dev/null.
ChildRun runChild(const std::vector<std::string>& argv, bool quiet = false);

/// The path of the running program.
std::string selfPath();

/// The first program called `name` on PATH, or an empty string.
std::string findOnPath(const std::string& name);

}  // namespace bench

#endif  // BENCH_CHILD_H
