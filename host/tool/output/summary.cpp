// summary.cpp - what a run did, and how fast.
#include "summary.h"

#include <array>
#include <cstdio>

#include "token_names.h"

namespace fltxml {
namespace {

// Sums the results of single documents and words the totals for the end of a run. RunTotals::add
// takes one result at a time, and formatSummary derives the converted count and the rates from
// those sums, using formatBytes to scale sizes.
std::string fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

}  // namespace

void RunTotals::add(const DocumentResult& result) {
  ++documents;
  // Whatever was not converted counts as failed, so failed never exceeds documents and the
  // subtraction in formatSummary cannot wrap.
  if (!result.converted()) ++failed;
  bytes += result.bytes;
  tokens.add(result.counts);
}

std::string formatBytes(double bytes) {
  constexpr std::array<const char*, 4> kUnits = {"B", "KiB", "MiB", "GiB"};
  std::size_t unit = 0;
  // The second test stops at the last unit: 1536 becomes "1.5 KiB", while 5 TiB stays "5120.0
  // GiB".
  while (bytes >= 1024 && unit + 1 < kUnits.size()) {
    bytes /= 1024;
    ++unit;
  }
  return (unit == 0 ? fixed(bytes, 0) : fixed(bytes, 1)) + " " + kUnits[unit];
}

std::string formatSummary(const RunTotals& totals, double seconds, unsigned streams) {
  std::string out = "fltxml: " + std::to_string(totals.documents) + " documents (" +
                    std::to_string(totals.documents - totals.failed) + " converted, " +
                    std::to_string(totals.failed) + " failed), " +
                    formatBytes(static_cast<double>(totals.bytes)) + ", " +
                    std::to_string(totals.tokens.total()) + " tokens, " + fixed(seconds, 3) +
                    " s on " + std::to_string(streams) + (streams == 1 ? " stream" : " streams") +
                    "\n";
  out += "fltxml: tokens by kind:";
  for (std::size_t i = 0; i < kTokenClasses; ++i) {
    // Made kinds always; the ends and the rest when they occurred.
    const uint64_t count = totals.tokens.byClass[i];
    // This relies on the made kinds having the indexes below kMadeClasses.
    if (i >= kMadeClasses && count == 0) continue;
    out += " " + std::string(className(static_cast<TokenClass>(i))) + " " + std::to_string(count);
  }
  out += "\n";
  // Without a measured time there is no rate to give, and the test avoids dividing by zero. 3 MiB
  // in 2 s give "1.5 MiB/s".
  if (seconds > 0) {
    out += "fltxml: throughput: " + formatBytes(static_cast<double>(totals.bytes) / seconds) +
           "/s, " + fixed(static_cast<double>(totals.documents) / seconds, 1) + " documents/s, " +
           fixed(static_cast<double>(totals.tokens.total()) / seconds, 0) + " tokens/s\n";
  }
  return out;
}

}  // namespace fltxml
