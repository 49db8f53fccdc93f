// child.h - runs a case in a child process, so that its peak memory is its
// own and not that of everything the benchmark loaded before.
#ifndef BENCH_CHILD_H
#define BENCH_CHILD_H

#include <spawn.h>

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

/// Starts `argv` (argv[0] is the program's path) with the file actions, which
/// it releases; returns the child's process id, or -1.
pid_t spawnWith(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions);

/// Runs `argv` and waits for it; with
/// `quiet`, the child's standard error goes to /dev/null.
ChildRun runChild(const std::vector<std::string>& argv, bool quiet = false);

/// Starts `argv` with standard output and standard error on /dev/null;
/// returns its process id, or -1.
int startDiscarding(const std::vector<std::string>& argv);
/// Waits for a child started by startDiscarding; its output stays empty.
ChildRun awaitChild(int pid);

/// Runs `argv` through a copy of this program started with kMeasureFlag, so
/// that the peak memory is the child's alone (a spawned child's own peak
/// starts at its parent's, which holds the corpus); output goes to /dev/null.
ChildRun runMeasured(const std::vector<std::string>& argv);
/// The option that makes this program a measuring intermediary: argv[2...]
/// is run and its status, CPU time and peak memory printed. Returns the exit status.
inline constexpr const char* kMeasureFlag = "--measure-child";
int measureChildMain(int argc, char** argv);

/// The path of the running program.
std::string selfPath();

/// The first program called `name` on PATH, or an empty string.
std::string findOnPath(const std::string& name);

}  // namespace bench

#endif  // BENCH_CHILD_H
