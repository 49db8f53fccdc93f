// measure.cpp - clocks, spreads, peak memory from /proc, exponent fits.
#include "measure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace bench {

namespace {

double secondsOf(clockid_t clock) {
  // Zeroed first, so a clock that cannot be read gives 0 seconds.
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A "Name:   1234 kB" line of /proc/self/status, in KiB.
uint64_t statusKiB(const char* name) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  uint64_t value = 0;
  const size_t length = std::strlen(name);
  while (std::fgets(line, sizeof line, status) != nullptr) {
    // The colon check rejects longer keys that merely begin with `name`; after a full match,
    // line[length] is at worst the terminator.
    if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
      unsigned long long parsed = 0;
      if (std::sscanf(line + length + 1, "%llu", &parsed) == 1) value = parsed;
      break;
    }
  }
  std::fclose(status);
  return value;
}

}  // namespace

double cpuSeconds() { return secondsOf(CLOCK_PROCESS_CPUTIME_ID); }

// The starting point is arbitrary, so only the difference of two readings means anything.
double wallSeconds() { return secondsOf(CLOCK_MONOTONIC); }

// Taken by value because sorting reorders it: {4, 1, 3, 2} gives min 1, median (2 + 3) / 2 = 2.5,
// max 4.
Spread spreadOf(std::vector<double> samples) {
  if (samples.empty()) return {};
  std::sort(samples.begin(), samples.end());
  const size_t n = samples.size();
  const double median = n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
  return {samples.front(), median, samples.back()};
}

bool resetPeakResident() {
  // Writing 5 to clear_refs sets the peak resident set back to the current one.
  std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
  if (refs == nullptr) return false;
  const bool written = std::fputs("5", refs) >= 0;
  // The text is buffered and may reach the kernel only on close, so a refusal can surface here;
  // closing comes first so it happens even after a failed fputs.
  return std::fclose(refs) == 0 && written;
}

uint64_t peakResidentKiB() { return statusKiB("VmHWM"); }

uint64_t currentResidentKiB() { return statusKiB("VmRSS"); }

double fittedExponent(const std::vector<double>& sizes, const std::vector<double>& times) {
  // Samples pair by index; extras in the longer vector are ignored.
  const size_t n = std::min(sizes.size(), times.size());
  if (n < 2) return 0;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = 0; i < n; ++i) {
    const double x = std::log(sizes[i]);
    // The floor keeps a zero time from becoming minus infinity; sizes have no floor and must be
    // positive.
    const double y = std::log(std::max(times[i], 1e-12));
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double count = static_cast<double>(n);
  const double denominator = count * sxx - sx * sx;
  // Sizes 1 and 2 with times 3 and 12 give log 4 / log 2 = 2; two runs at size 1 have no spread
  // and give 0.
  return denominator == 0 ? 0 : (count * sxy - sx * sy) / denominator;
}

}  // namespace bench
