// tool_figures.cpp - fltxml in child processes over the CLDR corpus: CPU time
// with -q and with the listing beside xmlwf, in interleaved rounds so that a
// slow spell of the shared machine falls on all of them; the wall time of
// -j 1 to 8 beside xmlwf run as that many processes over shares of the
// files (the machine's own curve); for one large document the peak resident
// memory and the time to the first line.
#include "tool_figures.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "child.h"
#include "measure.h"

namespace bench {
namespace {

constexpr double kQuietOverFilter = 1.5;
constexpr double kQuietOverXmlwf = 2.0;
// The listing's bound is read both ways: over the filter alone and over xmlwf.
constexpr double kListingOverFilter = 2.5;
constexpr double kListingOverXmlwf = 2.5;
constexpr double kParallelSpeedUp = 6.0;
constexpr unsigned kParallelStreams = 8;
constexpr unsigned kCurve[] = {1, 2, 4, 8};
static_assert(kCurve[0] == 1, "the curve's speed-ups are over its first row");
constexpr double kLargePeakMiB = 64;
constexpr double kFirstLineSeconds = 1.0;
constexpr double kKiBPerMiB = 1024;

std::string fixed(double value, const char* unit) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f%s", value, unit);
  return text;
}

// One child run with its wall time; its output goes to /dev/null.
struct TimedRun {
  ChildRun run;
  double wallSeconds = 0;
};

TimedRun timed(const std::vector<std::string>& argv) {
  TimedRun result;
  const double start = wallSeconds();
  result.run = awaitChild(startDiscarding(argv));
  result.wallSeconds = wallSeconds() - start;
  return result;
}

// The same through a measuring intermediary: the peak memory is the child's
// own; the wall time includes the intermediary's start.
TimedRun timedMeasured(const std::vector<std::string>& argv) {
  TimedRun result;
  const double start = wallSeconds();
  result.run = runMeasured(argv);
  result.wallSeconds = wallSeconds() - start;
  return result;
}

// `argv` then, for each of `processes` children, every processes-th file
// from its own start: the files shared out as evenly as their order allows.
// Wall time of the whole; CPU time summed; ok when every child succeeded.
TimedRun timedInParallel(const std::vector<std::string>& argv,
                         const std::vector<std::string>& files, unsigned processes) {
  TimedRun result;
  result.run.ok = true;
  std::vector<int> pids;
  const double start = wallSeconds();
  for (unsigned p = 0; p < processes; ++p) {
    std::vector<std::string> share = argv;
    for (std::size_t i = p; i < files.size(); i += processes) share.push_back(files[i]);
    pids.push_back(startDiscarding(share));
  }
  for (int pid : pids) {
    const ChildRun run = awaitChild(pid);
    result.run.ok = result.run.ok && run.ok;
    result.run.cpuSeconds += run.cpuSeconds;
    result.run.maxRssKiB = std::max(result.run.maxRssKiB, run.maxRssKiB);
  }
  result.wallSeconds = wallSeconds() - start;
  return result;
}

// Repeated runs of one case: the fastest CPU and wall time, the median CPU
// time, the peak memory of the fastest run, and whether every run succeeded.
struct Best {
  TimedRun fastest;  // the run with the least CPU time
  std::vector<double> cpu;
  std::vector<double> wall;
  bool ok = true;

  void add(const TimedRun& run) {
    if (cpu.empty() || run.run.cpuSeconds < fastest.run.cpuSeconds) fastest = run;
    cpu.push_back(run.run.cpuSeconds);
    wall.push_back(run.wallSeconds);
    ok = ok && run.run.ok;
  }
  double cpuMin() const { return spreadOf(cpu).min; }
  double cpuMedian() const { return spreadOf(cpu).median; }
  double wallMin() const { return spreadOf(wall).min; }
};

// Seconds until the first byte of standard output of `argv` arrives; the
// child is stopped then. Negative when nothing arrives.
double firstByteSeconds(const std::vector<std::string>& argv) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // The tool says on standard error that its output was closed.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const double start = wallSeconds();
  const pid_t pid = spawnWith(argv, &actions);
  ::close(fds[1]);
  double seconds = -1;
  char byte = 0;
  if (pid >= 0 && ::read(fds[0], &byte, 1) == 1) seconds = wallSeconds() - start;
  ::close(fds[0]);  // the tool stops at its next write
  if (pid >= 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  return seconds;
}

std::vector<std::string> xmlFiles(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file() && it->path().extension() == ".xml")
      files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

void corpusFigures(const ToolFigureSetup& s, const std::vector<std::string>& base,
                   const std::vector<std::string>& files) {
  const auto with = [&base](std::vector<std::string> more) {
    std::vector<std::string> argv = base;
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
  };
  const std::string xmlwf = findOnPath("xmlwf");
  const int rounds = std::max(1, s.rounds);
  Best quiet, listing, wf;
  std::vector<Best> tool(std::size(kCurve)), wfParallel(std::size(kCurve));
  std::vector<std::string> wfAll = {xmlwf};
  wfAll.insert(wfAll.end(), files.begin(), files.end());
  for (int round = 0; round < rounds; ++round) {
    quiet.add(timedMeasured(with({"-q", "-r", s.cldr})));
    listing.add(timedMeasured(with({"-r", s.cldr})));
    if (!xmlwf.empty()) wf.add(timedMeasured(wfAll));
    for (std::size_t i = 1; i < std::size(kCurve); ++i) {
      tool[i].add(timed(with({"-q", "-j", std::to_string(kCurve[i]), "-r", s.cldr})));
      if (!xmlwf.empty()) wfParallel[i].add(timedInParallel({xmlwf}, files, kCurve[i]));
    }
  }
  // -j 1 is the -q run itself (one stream is the default), and xmlwf's one process the row above.
  tool[0] = quiet;
  wfParallel[0] = wf;

  std::printf("cldr-core: %zu files; %d interleaved rounds, the fastest of each run shown\n",
              files.size(), rounds);
  std::printf("%-36s %8s %9s %8s %9s %9s %8s\n", "run (child process)", "CPU s", "median s",
              "wall s", "peak MiB", "x filter", "x xmlwf");
  const double filter = s.filterSeconds;
  const double wfCpu = wf.cpu.empty() ? 0 : wf.cpuMin();
  if (filter > 0) {
    std::printf("%-36s %8.2f %9s %8s %9s %9.2f %8s\n", "the filter alone (in process, above)",
                filter, "", "", "", 1.0, wfCpu > 0 ? fixed(filter / wfCpu, "").c_str() : "-");
  }
  const auto row = [filter, wfCpu](const char* name, const Best& b) {
    const char* unset = "-";
    std::printf("%-36s %8.2f %9.2f %8.2f %9.1f %9s %8s%s\n", name, b.cpuMin(), b.cpuMedian(),
                b.wallMin(), static_cast<double>(b.fastest.run.maxRssKiB) / kKiBPerMiB,
                filter > 0 ? fixed(b.cpuMin() / filter, "").c_str() : unset,
                wfCpu > 0 ? fixed(b.cpuMin() / wfCpu, "").c_str() : unset,
                b.ok ? "" : "  (exit status not 0)");
  };
  row("fltxml -q -r", quiet);
  row("fltxml -r (listing to /dev/null)", listing);
  if (!xmlwf.empty()) {
    row("xmlwf (the same files)", wf);
  } else {
    std::printf("%-36s not on PATH (Debian package expat)\n", "xmlwf");
  }

  const int cores = usableCores();
  std::printf(
      "\n-j curve: wall s, fastest round; %d cores usable (shared: the machine's own\n"
      "curve is xmlwf run as N processes over every N-th file each); CPU s of all threads\n"
      "or processes (growth over -j 1 is contention, or cores slowed by their neighbours)\n",
      cores);
  std::printf("%6s %12s %8s %11s %7s %12s %8s %11s %7s\n", "-j", "fltxml wall", "x -j 1",
              "efficiency", "CPU s", "xmlwf wall", "x one", "efficiency", "CPU s");
  double toolSpeedUp = 0, wfSpeedUp = 0;
  for (std::size_t i = 0; i < std::size(kCurve); ++i) {
    const double n = kCurve[i];
    const double used = std::min(n, static_cast<double>(std::max(cores, 1)));
    const double t = tool[i].wallMin() > 0 ? tool[0].wallMin() / tool[i].wallMin() : 0;
    std::printf("%6u %12.2f %8.2f %10.0f%% %7.2f", kCurve[i], tool[i].wallMin(), t, t / used * 100,
                tool[i].cpuMin());
    if (!xmlwf.empty()) {
      const double w =
          wfParallel[i].wallMin() > 0 ? wfParallel[0].wallMin() / wfParallel[i].wallMin() : 0;
      std::printf(" %12.2f %8.2f %10.0f%% %7.2f", wfParallel[i].wallMin(), w, w / used * 100,
                  wfParallel[i].cpuMin());
      if (kCurve[i] == kParallelStreams) wfSpeedUp = w;
    }
    std::printf("\n");
    if (kCurve[i] == kParallelStreams) toolSpeedUp = t;
  }

  if (filter > 0) {
    const double q = quiet.cpuMin() / filter;
    const double l = listing.cpuMin() / filter;
    s.target("fltxml -q <= 1.5 x the filter alone, cldr-core", fixed(q, " x"),
             q <= kQuietOverFilter, false);
    s.target("fltxml listing <= 2.5 x the filter alone, cldr-core", fixed(l, " x"),
             l <= kListingOverFilter, false);
  } else {
    s.target("fltxml -q <= 1.5 x the filter alone, cldr-core", "filter not measured", false, true);
  }
  if (wfCpu > 0) {
    const double w = quiet.cpuMin() / wfCpu;
    s.target("fltxml -q <= 2 x xmlwf, cldr-core", fixed(w, " x"), w <= kQuietOverXmlwf, false);
    const double l = listing.cpuMin() / wfCpu;
    s.target("fltxml listing <= 2.5 x xmlwf, cldr-core", fixed(l, " x"), l <= kListingOverXmlwf,
             false);
  } else {
    s.target("fltxml -q <= 2 x xmlwf, cldr-core", "no xmlwf", false, true);
  }
  std::string measured = fixed(toolSpeedUp, " x") + " on " + std::to_string(cores) + " cores";
  if (wfSpeedUp > 0) measured += " (xmlwf x 8 processes: " + fixed(wfSpeedUp, " x") + ")";
  s.target("fltxml -j 8 >= 6 x faster than -j 1 (8 cores)", measured,
           toolSpeedUp >= kParallelSpeedUp, cores < static_cast<int>(kParallelStreams));
}

}  // namespace

void toolFigures(const ToolFigureSetup& s) {
  if (s.tool.empty() || !std::filesystem::exists(s.tool)) {
    std::printf("fltxml not built: skipped\n");
    s.target("fltxml -q <= 1.5 x the filter alone, cldr-core", "no tool", false, true);
    return;
  }
  const std::vector<std::string> base = {s.tool, "--module", s.module, "--style", s.style};
  const auto with = [&base](std::vector<std::string> more) {
    std::vector<std::string> argv = base;
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
  };
  const std::vector<std::string> files = xmlFiles(s.cldr);
  if (files.empty()) {
    std::printf("cldr-core not found at %s: corpus figures skipped\n", s.cldr.c_str());
    s.target("fltxml -q <= 1.5 x the filter alone, cldr-core", "no corpus", false, true);
  } else {
    corpusFigures(s, base, files);
  }

  // One large document: bounded memory, first line at once.
  const char* tmp = std::getenv("TMPDIR");
  const std::string path =
      std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/fltxml-bench-large.xml";
  const uint64_t bytes = s.largeBytes > 0 ? s.writeLarge(path, s.largeBytes) : 0;
  if (bytes == 0) {
    if (s.largeBytes > 0)
      s.target("fltxml on one large document: peak resident < 64 MiB", "not written", false, false);
    return;
  }
  const TimedRun large = timedMeasured(with({"-q", path}));
  const double first = firstByteSeconds(with({path}));
  std::filesystem::remove(path);
  const double peak = static_cast<double>(large.run.maxRssKiB) / kKiBPerMiB;
  std::printf("\n%-36s %8.2f %9s %8.2f %9.1f\n",
              ("fltxml -q, one document of " + std::to_string(bytes >> 20) + " MiB").c_str(),
              large.run.cpuSeconds, "", large.wallSeconds, peak);
  std::printf("%-36s %8s %9s %8.3f\n", "fltxml listing: first line after", "", "", first);
  s.target("fltxml on one large document: peak resident < 64 MiB", fixed(peak, " MiB"),
           large.run.ok && peak < kLargePeakMiB, false);
  s.target("fltxml on one large document: first line within 1 s", fixed(first, " s"),
           first >= 0 && first <= kFirstLineSeconds, false);
}

}  // namespace bench
