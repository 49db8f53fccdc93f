// measure.h - clocks, the spread of repeated runs, peak resident memory, and
// the exponent fitted to times measured at doubling sizes.
#ifndef BENCH_MEASURE_H
#define BENCH_MEASURE_H

#include <cstdint>
#include <vector>

namespace bench {

/// CPU seconds used by this process so far (user and system).
double cpuSeconds();
/// Seconds on the monotonic clock.
double wallSeconds();

/// Lowest, middle and highest of repeated samples.
struct Spread {
  double min = 0;
  double median = 0;
  double max = 0;
};
/// The spread of `samples` (all zero when there are none).
Spread spreadOf(std::vector<double> samples);

/// Resets this process's peak resident set (VmHWM) to its current size;
/// false when the system does not allow it.
bool resetPeakResident();
/// Peak resident set of this process in KiB (VmHWM), 0 when unknown.
uint64_t peakResidentKiB();
/// Current resident set of this process in KiB (VmRSS), 0 when unknown.
uint64_t currentResidentKiB();

/// Slope of log(time) over log(size) by least squares: 1 is linear, and a
/// doubling of the size then costs 2^slope times the time.
double fittedExponent(const std::vector<double>& sizes, const std::vector<double>& times);

}  // namespace bench

#endif  // BENCH_MEASURE_H
