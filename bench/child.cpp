// child.cpp - posix_spawn with a pipe for the child's output, wait4 for its usage.
#include "child.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>

// Starts programs with posix_spawn and reports their exit, CPU time and peak memory. runChild
// collects standard output through a pipe before it calls awaitChild, while startDiscarding
// returns at once and leaves the wait to its caller. runMeasured joins the two: it starts this
// program again through runChild, and measureChildMain in that copy runs the real target and
// prints one line, which runMeasured parses.
extern char** environ;

namespace bench {

// The argument pointers borrow from `argv`, which must hold at least the program path, since
// args[0] is passed as the path; both callers check this first.
pid_t spawnWith(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, and it returns an error number instead of setting errno, so
  // anything but 0 means no child.
  const int spawned = posix_spawn(&pid, args[0], actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(actions);
  return spawned == 0 ? pid : -1;
}

ChildRun runChild(const std::vector<std::string>& argv, bool quiet) {
  ChildRun run;
  if (argv.empty()) return run;
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The parent's write end is closed right after this, since the read loop would otherwise never
  // see the end of the output.
  const pid_t pid = spawnWith(argv, &actions);
  ::close(pipeEnds[1]);
  if (pid < 0) {
    ::close(pipeEnds[0]);
    return run;
  }
  char buffer[4096];
  // The pipe is drained before the wait: a child that filled it would block in write and never
  // exit.
  for (;;) {
    const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    run.output.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipeEnds[0]);
  ChildRun waited = awaitChild(pid);
  waited.output = std::move(run.output);
  return waited;
}

int startDiscarding(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  return static_cast<int>(spawnWith(argv, &actions));
}

ChildRun awaitChild(int pid) {
  ChildRun run;
  if (pid <= 0) return run;
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // Seconds and microseconds are summed separately: 1 s 250000 us user and 500000 us system give 1
  // + 750000 * 1e-6 = 1.75.
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  run.maxRssKiB = static_cast<uint64_t>(usage.ru_maxrss);
  return run;
}

ChildRun runMeasured(const std::vector<std::string>& argv) {
  std::vector<std::string> through = {selfPath(), kMeasureFlag};
  through.insert(through.end(), argv.begin(), argv.end());
  const ChildRun middle = runChild(through, true);
  ChildRun run;
  int ok = 0;
  unsigned long long peak = 0;
  // A line such as "1 0.250000 20480" fills all three values; with fewer, ok stays false.
  if (std::sscanf(middle.output.c_str(), "%d %lf %llu", &ok, &run.cpuSeconds, &peak) == 3) {
    run.ok = ok != 0;
    run.maxRssKiB = peak;
  }
  return run;
}

int measureChildMain(int argc, char** argv) {
  const std::vector<std::string> args(argv + 2, argv + argc);
  // A failed start yields -1, for which awaitChild returns an empty run, so "0 0.000000 0" is
  // printed.
  const ChildRun run = awaitChild(startDiscarding(args));
  std::printf("%d %.6f %llu\n", run.ok ? 1 : 0, run.cpuSeconds,
              static_cast<unsigned long long>(run.maxRssKiB));
  return 0;
}

std::string selfPath() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  return std::string(path, static_cast<size_t>(length));
}

std::string findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string dirs(path);
  size_t begin = 0;
  while (begin <= dirs.size()) {
    size_t end = dirs.find(':', begin);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(begin, end - begin) + "/" + name;
    // Empty entries are skipped: in "/bin::/usr/bin" the second has begin and end both at 5.
    if (end > begin && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    begin = end + 1;
  }
  return {};
}

}  // namespace bench
