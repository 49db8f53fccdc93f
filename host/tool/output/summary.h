// summary.h - totals of a run: documents, bytes, tokens by kind, time.
#ifndef HOST_TOOL_SUMMARY_H
#define HOST_TOOL_SUMMARY_H

#include <cstdint>
#include <string>

#include "document.h"
#include "token_names.h"

namespace fltxml {

/// Totals over the documents of a run.
struct RunTotals {
  std::size_t documents = 0;
  std::size_t failed = 0;
  uint64_t bytes = 0;
  TokenCounts tokens;

  /// Adds one document.
  void add(const DocumentResult& result);
};

/// The summary lines, each ending in a line feed: totals, time and throughput
/// over `seconds` of wall time with `streams` streams.
std::string formatSummary(const RunTotals& totals, double seconds, unsigned streams);

/// Bytes as "N B", "N.N KiB", "N.N MiB" or "N.N GiB".
std::string formatBytes(double bytes);

}  // namespace fltxml

#endif  // HOST_TOOL_SUMMARY_H
