// tool_figures.h - fltxml measured as people run it: a child process over the
// CLDR corpus, beside the filter alone (measured in this run) and xmlwf, in
// interleaved rounds; the -j curve beside xmlwf run as that many processes; and
// one large generated document for memory and the time to the first line.
#ifndef BENCH_TOOL_FIGURES_H
#define BENCH_TOOL_FIGURES_H

#include <functional>
#include <string>

namespace bench {

/// Where the tool figures come from.
struct ToolFigureSetup {
  std::string tool;          // fltxml
  std::string module;        // flt_xml.so
  std::string style;         // the style directory
  std::string cldr;          // the CLDR corpus
  double filterSeconds = 0;  // the filter alone over the corpus, CPU seconds (0: not measured)
  int rounds = 3;            // interleaved rounds; figures are the fastest round
  uint64_t largeBytes = 0;   // size of the generated document
  /// Writes the generated document; returns its size.
  std::function<uint64_t(const std::string& path, uint64_t bytes)> writeLarge;
  /// Records a target line for the summary.
  std::function<void(std::string what, std::string measured, bool met, bool skipped)> target;
};

/// Prints the "== fltxml" section and records its targets.
void toolFigures(const ToolFigureSetup& setup);

}  // namespace bench

#endif  // BENCH_TOOL_FIGURES_H
