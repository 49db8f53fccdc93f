// thread_curve.h - N streams on N threads (1, 2, 4, 8), each converting its
// own copy of the same articles: every point timed over a run of at least a
// given time, the points repeated in interleaved rounds, the median kept,
// with the machine's load (/proc/loadavg) before and after. Bare expat on the
// same threads shows what the machine itself allows.
#ifndef BENCH_THREAD_CURVE_H
#define BENCH_THREAD_CURVE_H

#include <functional>
#include <string>

namespace bench {

struct ThreadCurveSetup {
  std::string module;
  std::string style;
  double pointSeconds = 1.0;  // the shortest run of one point
  int rounds = 3;             // each point timed this many times
  bool quick = false;         // smaller articles
  /// Records a target line for the summary.
  std::function<void(std::string what, std::string measured, bool met, bool skipped)> target;
};

/// Prints the "== thread scaling" section and records its targets.
void threadCurve(const ThreadCurveSetup& setup);

}  // namespace bench

#endif  // BENCH_THREAD_CURVE_H
