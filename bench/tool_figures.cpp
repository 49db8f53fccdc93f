// tool_figures.cpp - fltxml in child processes: CPU time over the corpus
// with -q and with the listing, wall time with -j 1 and -j 8, and for one
// large document the peak resident memory and the time to the first line.
#include "tool_figures.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "child.h"
#include "measure.h"

extern char** environ;

namespace bench {
namespace {

constexpr double kQuietOverFilter = 1.5;
constexpr double kQuietOverXmlwf = 2.0;
constexpr double kListingOverFilter = 2.5;
constexpr double kParallelSpeedUp = 6.0;
constexpr unsigned kParallelStreams = 8;
constexpr double kLargePeakMiB = 64;
constexpr double kFirstLineSeconds = 1.0;
constexpr double kKiBPerMiB = 1024;

std::string fixed(double value, const char* unit) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f%s", value, unit);
  return text;
}

// One child run with its wall time; standard output goes to /dev/null.
struct TimedRun {
  ChildRun run;
  double wallSeconds = 0;
};

TimedRun timed(const std::vector<std::string>& argv) {
  TimedRun result;
  const double start = wallSeconds();
  result.run = runChild(argv, true);
  result.wallSeconds = wallSeconds() - start;
  return result;
}

// Seconds until the first byte of standard output of `argv` arrives; the
// child is stopped then. Negative when nothing arrives.
double firstByteSeconds(const std::vector<std::string>& argv) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> args;
  std::vector<std::string> copies = argv;
  for (std::string& arg : copies) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  const double start = wallSeconds();
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  double seconds = -1;
  char byte = 0;
  if (spawned == 0 && ::read(fds[0], &byte, 1) == 1) seconds = wallSeconds() - start;
  ::close(fds[0]);  // the tool stops at its next write
  if (spawned == 0) {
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
    std::printf("%-40s %9s %9s %9s\n", "run (cldr-core, child process)", "CPU s", "wall s",
                "peak MiB");
    const auto row = [](const char* name, const TimedRun& t) {
      std::printf("%-40s %9.2f %9.2f %9.1f%s\n", name, t.run.cpuSeconds, t.wallSeconds,
                  static_cast<double>(t.run.maxRssKiB) / kKiBPerMiB,
                  t.run.ok ? "" : "  (exit status not 0)");
    };
    // The corpus holds documents that are not well-formed, so the exit status is 1.
    const TimedRun quiet = timed(with({"-q", "-r", s.cldr}));
    row("fltxml -q -r", quiet);
    const TimedRun listing = timed(with({"-r", s.cldr}));
    row("fltxml -r (listing to /dev/null)", listing);
    const std::string xmlwf = findOnPath("xmlwf");
    TimedRun wf;
    if (!xmlwf.empty()) {
      std::vector<std::string> argv = {xmlwf};
      argv.insert(argv.end(), files.begin(), files.end());
      wf = timed(argv);
      row("xmlwf (the same files)", wf);
    } else {
      std::printf("%-40s not on PATH (Debian package expat)\n", "xmlwf");
    }
    const TimedRun one = timed(with({"-q", "-j", "1", "-r", s.cldr}));
    row("fltxml -q -j 1", one);
    const TimedRun eight =
        timed(with({"-q", "-j", std::to_string(kParallelStreams), "-r", s.cldr}));
    row("fltxml -q -j 8", eight);
    if (s.filterSeconds > 0) {
      std::printf("%-40s %9.2f\n", "the filter alone (fastest round above)", s.filterSeconds);
      const double q = quiet.run.cpuSeconds / s.filterSeconds;
      const double l = listing.run.cpuSeconds / s.filterSeconds;
      s.target("fltxml -q <= 1.5 x the filter alone, cldr-core", fixed(q, " x"),
               q <= kQuietOverFilter, false);
      s.target("fltxml listing <= 2.5 x the filter alone, cldr-core", fixed(l, " x"),
               l <= kListingOverFilter, false);
    } else {
      s.target("fltxml -q <= 1.5 x the filter alone, cldr-core", "filter not measured", false,
               true);
    }
    if (!xmlwf.empty() && wf.run.cpuSeconds > 0) {
      const double w = quiet.run.cpuSeconds / wf.run.cpuSeconds;
      s.target("fltxml -q <= 2 x xmlwf, cldr-core", fixed(w, " x"), w <= kQuietOverXmlwf, false);
    } else {
      s.target("fltxml -q <= 2 x xmlwf, cldr-core", "no xmlwf", false, true);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    const double speedUp = eight.wallSeconds > 0 ? one.wallSeconds / eight.wallSeconds : 0;
    s.target("fltxml -j 8 >= 6 x faster than -j 1 (8 cores)",
             fixed(speedUp, " x") + " on " + std::to_string(cores) + " cores",
             speedUp >= kParallelSpeedUp, cores < kParallelStreams);
  }

  // One large document: bounded memory, first line at once.
  const char* tmp = std::getenv("TMPDIR");
  const std::string path =
      std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/fltxml-bench-large.xml";
  const uint64_t bytes = s.writeLarge(path, s.largeBytes);
  if (bytes == 0) {
    s.target("fltxml on one large document: peak resident < 64 MiB", "not written", false, false);
    return;
  }
  const TimedRun large = timed(with({"-q", path}));
  const double first = firstByteSeconds(with({path}));
  std::filesystem::remove(path);
  const double peak = static_cast<double>(large.run.maxRssKiB) / kKiBPerMiB;
  std::printf("%-40s %9.2f %9.2f %9.1f\n",
              ("fltxml -q, one document of " + std::to_string(bytes >> 20) + " MiB").c_str(),
              large.run.cpuSeconds, large.wallSeconds, peak);
  std::printf("%-40s %9s %9.3f\n", "fltxml listing: first line after", "", first);
  s.target("fltxml on one large document: peak resident < 64 MiB", fixed(peak, " MiB"),
           large.run.ok && peak < kLargePeakMiB, false);
  s.target("fltxml on one large document: first line within 1 s", fixed(first, " s"),
           first >= 0 && first <= kFirstLineSeconds, false);
}

}  // namespace bench
