// runner.h - repeated, interleaved passes of several parsers over one
// workload: time spread, counts, and the peak memory each pass added.
#ifndef BENCH_RUNNER_H
#define BENCH_RUNNER_H

#include <cstdint>
#include <vector>

#include "contenders.h"
#include "measure.h"

namespace bench {

/// One parser on one workload.
struct Measurement {
  const char* contender = "";
  Spread seconds;              // CPU seconds of one pass
  std::vector<double> rounds;  // CPU seconds of each timed round, in order
  PassCount count;             // of the first pass
  uint64_t peakExtraKiB = 0;   // peak resident memory above the level before the first pass
  bool peakKnown = false;
};

/// Runs each contender once untimed (counting its peak memory), then `reps`
/// timed rounds in which every contender parses the workload once, so that a
/// slow spell of the machine falls on all of them alike.
std::vector<Measurement> measureSideBySide(const std::vector<Contender*>& contenders,
                                           const Workload& workload, int reps);

}  // namespace bench

#endif  // BENCH_RUNNER_H
