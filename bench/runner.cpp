// runner.cpp - interleaved timed passes.
#include "runner.h"

#include <malloc.h>

#include <utility>

namespace bench {

// Measures contenders in two phases: one pass each for the count and the added memory, then timed
// rounds that collect only CPU time. Results and samples share the contenders' index, so they must
// stay in step until the last loop reduces each contender's samples to a spread.
std::vector<Measurement> measureSideBySide(const std::vector<Contender*>& contenders,
                                           const Workload& workload, int reps) {
  std::vector<Measurement> results(contenders.size());
  std::vector<std::vector<double>> samples(contenders.size());
  for (size_t i = 0; i < contenders.size(); ++i) {
    // Memory freed by earlier passes goes back first, so it cannot hide this pass's peak.
    malloc_trim(0);
    const uint64_t before = currentResidentKiB();
    results[i].peakKnown = resetPeakResident();
    results[i].contender = contenders[i]->name();
    results[i].count = contenders[i]->run(workload);
    const uint64_t peak = peakResidentKiB();
    // A peak below the starting level gives 0, since the unsigned difference would wrap.
    results[i].peakExtraKiB = peak > before ? peak - before : 0;
  }
  for (int rep = 0; rep < reps; ++rep) {
    for (size_t i = 0; i < contenders.size(); ++i) {
      const double start = cpuSeconds();
      contenders[i]->run(workload);
      samples[i].push_back(cpuSeconds() - start);
    }
  }
  for (size_t i = 0; i < contenders.size(); ++i) {
    results[i].seconds = spreadOf(samples[i]);
    results[i].rounds = std::move(samples[i]);
  }
  return results;
}

}  // namespace bench
