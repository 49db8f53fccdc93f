// goals.h - the goal families in one interleaved run each: bare expat (a new
// parser a document and a reused one), the floor and the filter with every
// token handed back at once and with each document's tokens held until it
// ends, and libxml2; the ratios, and the floor's digest against the filter's.
#ifndef BENCH_GOALS_H
#define BENCH_GOALS_H

#include <functional>
#include <string>

#include "contenders.h"

namespace bench {

struct GoalSetup {
  Contender* bareNew = nullptr;     // expat, no handlers, a new parser a document
  Contender* bareReused = nullptr;  // expat, no handlers, one parser reset
  Contender* floor = nullptr;
  Contender* filter = nullptr;
  Contender* floorHeld = nullptr;
  Contender* filterHeld = nullptr;
  Contender* libxml2 = nullptr;
  Contender* compare = nullptr;  // --compare, or null
  std::string module;            // the filter's module, for its digest
  std::string style;
  std::string cldr;  // the CLDR tree (common/)
  bool quick = false;
  bool digests = true;
  int reps = 5;
  /// Records a target line for the summary.
  std::function<void(std::string what, std::string measured, bool met, bool skipped)> target;
};

/// Prints the "== goals" section and records its targets.
void goalsRun(const GoalSetup& setup);

/// The first `count` documents of `all`.
Workload firstDocuments(const Workload& all, size_t count);

/// Median of the round-by-round quotients of two contenders' times.
double medianRatio(const std::vector<double>& over, const std::vector<double>& under);

}  // namespace bench

#endif  // BENCH_GOALS_H
