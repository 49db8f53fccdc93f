// style_load.h - the time TstrInit takes to load a style.xml of many rules.
#ifndef BENCH_STYLE_LOAD_H
#define BENCH_STYLE_LOAD_H

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

/// The fastest CPU time of `reps` loads of a style.xml with `rules` rule
/// elements of every kind in turn (zone and field rules for new names), each
/// by a fresh stream's TstrInit; -1 when a load did not return 0.
double styleLoadSeconds(const std::string& modulePath, uint64_t rules, int reps);

/// The rule counts measured, doubling up to 100 000.
std::vector<uint64_t> styleLoadSizes(bool quick);

}  // namespace bench

#endif  // BENCH_STYLE_LOAD_H
