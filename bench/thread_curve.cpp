// thread_curve.cpp - the thread-scaling curve.
#include "thread_curve.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "contenders.h"
#include "measure.h"

namespace bench {

namespace {

// Measures how many passes a second the filter and bare expat reach at each thread count, and
// turns the medians into speed-ups and efficiencies. threadCurve builds one maker for each parser
// and hands it to passRate, which owns the contenders and threads of a single point; the rates
// gather by thread-count index until the rounds are over. Index 0 must stay the one-thread count
// because both baselines are read from it, and 8 must stay in the list because the recorded target
// is taken from that row.
constexpr int kThreadCounts[] = {1, 2, 4, 8};
constexpr double kEfficiencyGoal = 0.9;

// The first line of /proc/loadavg, without its line feed.
std::string loadAverage() {
  std::FILE* in = std::fopen("/proc/loadavg", "r");
  if (in == nullptr) return "unknown";
  char line[128] = "";
  const bool read = std::fgets(line, sizeof line, in) != nullptr;
  std::fclose(in);
  std::string text = read ? line : "unknown";
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// One contender a thread, made (and warmed) before the clock starts.
using Maker = std::function<std::unique_ptr<Contender>()>;

// Passes a second of `threads` threads together, each running its own
// contender over `work` until `seconds` have passed since they started (the
// pass under way is finished and counted); -1 when a contender cannot be made.
double passRate(const Maker& make, int threads, const Workload& work, double seconds) {
  std::vector<std::unique_ptr<Contender>> own;
  own.reserve(static_cast<size_t>(threads));
  for (int t = 0; t < threads; ++t) {
    own.push_back(make());
    if (own.back() == nullptr) return -1;
    own.back()->run(work);
  }
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::atomic<uint64_t> passes{0};
  double start = 0;
  std::vector<std::thread> pool;
  pool.reserve(static_cast<size_t>(threads));
  for (int t = 0; t < threads; ++t) {
    // t is captured by value because the loop variable changes while the threads start; the rest
    // is shared by reference and outlives them, as they are joined below.
    pool.emplace_back([&, t] {
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      uint64_t done = 0;
      do {
        own[static_cast<size_t>(t)]->run(work);
        ++done;
      } while (wallSeconds() - start < seconds);
      passes.fetch_add(done);
    });
  }
  while (ready.load() < threads) std::this_thread::yield();
  // Written before go is set, and the atomic store makes it visible to a thread that sees go as
  // true; in the other order the threads would race on start.
  start = wallSeconds();
  go.store(true);
  for (std::thread& th : pool) th.join();
  // Taken after the joins, so it covers the last passes too: two threads with 5 passes each in
  // 1.25 s give 8 passes/s.
  const double elapsed = wallSeconds() - start;
  return elapsed > 0 ? static_cast<double>(passes.load()) / elapsed : 0;
}

}  // namespace

void threadCurve(const ThreadCurveSetup& setup) {
  cpu_set_t set;
  // 0 means the affinity mask could not be read; the efficiency then assumes one core and the
  // target is recorded as skipped.
  const int usable = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
  const Workload work =
      generate(Family::kArticles, setup.quick ? uint64_t{1} << 19 : uint64_t{2} << 20);
  const Maker filter = [&] {
    std::string error;
    return makeFilter(setup.module, setup.style, &error);
  };
  const Maker expat = [] { return makeExpatBare(); };
  std::printf(
      "cores: %ld online, %d usable by this process; each thread converts %s of articles "
      "over and over for %.1f s a point; %d rounds over the curve, the median kept\n",
      sysconf(_SC_NPROCESSORS_ONLN), usable, setup.quick ? "512 KiB" : "2 MiB", setup.pointSeconds,
      setup.rounds);
  std::printf("load before: %s\n", loadAverage().c_str());
  // Rounds over the whole curve, so that a busy spell of the machine falls on every point.
  std::vector<std::vector<double>> filterRates(std::size(kThreadCounts));
  std::vector<std::vector<double>> expatRates(std::size(kThreadCounts));
  for (int round = 0; round < setup.rounds; ++round) {
    for (size_t i = 0; i < std::size(kThreadCounts); ++i) {
      filterRates[i].push_back(passRate(filter, kThreadCounts[i], work, setup.pointSeconds));
      expatRates[i].push_back(passRate(expat, kThreadCounts[i], work, setup.pointSeconds));
    }
  }
  std::printf("load after:  %s\n", loadAverage().c_str());
  std::printf("%8s %26s %8s %11s %26s %11s\n", "threads", "filter passes/s (min-max)", "x one",
              "efficiency", "expat passes/s (min-max)", "efficiency");
  // A contender that could not be made has a rate of -1, and zero rounds give a spread of zeros;
  // with such a baseline the guards below yield ratios of 0.
  const double filterOne = spreadOf(filterRates[0]).median;
  const double expatOne = spreadOf(expatRates[0]).median;
  double filterAtEight = 0;
  double expatAtEight = 0;
  for (size_t i = 0; i < std::size(kThreadCounts); ++i) {
    const int threads = kThreadCounts[i];
    const Spread f = spreadOf(filterRates[i]);
    const Spread e = spreadOf(expatRates[i]);
    // Efficiency: N threads' rate over N times one's, on min(N, usable cores) cores.
    const double cores = std::min(threads, std::max(usable, 1));
    // With one thread at 10 passes/s and eight at 36 on 4 usable cores, this is 36 / 10 / 4 = 0.9.
    const double filterEfficiency = filterOne > 0 ? f.median / filterOne / cores : 0;
    const double expatEfficiency = expatOne > 0 ? e.median / expatOne / cores : 0;
    std::printf("%8d %8.1f (%7.1f-%7.1f) %8.2f %10.0f%% %8.1f (%7.1f-%7.1f) %10.0f%%\n", threads,
                f.median, f.min, f.max, filterOne > 0 ? f.median / filterOne : 0,
                filterEfficiency * 100, e.median, e.min, e.max, expatEfficiency * 100);
    if (threads == 8) {
      filterAtEight = filterEfficiency;
      expatAtEight = expatEfficiency;
    }
  }
  char measured[96];
  std::snprintf(measured, sizeof measured, "%.0f%% (bare expat %.0f%%)", filterAtEight * 100,
                expatAtEight * 100);
  // The goal is tested on the unrounded ratio, so 0.896 is shown as 90% yet does not meet it; with
  // fewer than 8 usable cores the target is passed as skipped.
  setup.target("threads: 8 streams on 8 threads >= 0.90 of 8 x one", measured,
               filterAtEight >= kEfficiencyGoal, usable < 8);
}

}  // namespace bench
