// runner.h - converting the documents of a run on one or more streams, the
// output in input order.
#ifndef HOST_TOOL_RUNNER_H
#define HOST_TOOL_RUNNER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document.h"
#include "filter_module.h"
#include "inputs.h"
#include "live_stream.h"
#include "options.h"
#include "progress.h"
#include "records.h"
#include "sink_output.h"
#include "tool_driver.h"

namespace fltxml {

/// The streams of a run, all on one driver.
class StreamPool {
 public:
  /// Makes `count` streams; check ok() and newStatus().
  StreamPool(const tstrhost::FilterModule& module, const ToolDriver& driver, unsigned count);

  /// True when every TstrNew returned 1.
  bool ok() const { return newStatus_ == TSTR_STATUS_NEW_OK; }
  /// 1, or the first other status that TstrNew returned.
  int16_t newStatus() const { return newStatus_; }
  /// TstrInit on every stream with `styleDir` (null: no style directory), one
  /// thread per stream.
  /// Returns 0 or the first failure; `errors` receives the first stream's
  /// reports (every stream reads the same file).
  int16_t init(const char* styleDir, std::vector<tstrhost::ErrorRecord>* errors);
  /// Number of streams.
  std::size_t size() const { return streams_.size(); }
  /// Stream `index`.
  tstrhost::LiveStream& at(std::size_t index) { return *streams_[index]; }

 private:
  std::vector<std::unique_ptr<tstrhost::LiveStream>> streams_;
  int16_t newStatus_ = TSTR_STATUS_NEW_OK;
};

/// Makes one formatter for a worker.
using FormatterFactory = std::function<std::unique_ptr<Formatter>()>;
/// Receives each document's result in input order, on the calling thread,
/// after the document's output was written.
using ResultSink = std::function<void(const DocumentResult&)>;

/// How a run ended.
struct RunOutcome {
  bool stopped = false;  // a failure stopped the run before every document was done
  std::string failure;   // the line to print after "fltxml: "
};

/// Converts `inputs` on the pool's streams, one thread per stream, each
/// document on whichever stream is free (one stream without a progress line
/// converts on the calling thread). Output goes to `out` in input
/// order: the document being printed writes through, later ones are held
/// (bounded: a few documents per stream, spilled to temporary files when
/// large). A failed write or any failure of the host stops the run: workers
/// finish their document early, are joined, and the outcome says why.
RunOutcome convertAll(StreamPool& pool, const ToolOptions& options,
                      const std::vector<Input>& inputs, const FormatterFactory& formatters,
                      StandardOutput& out, const ResultSink& sink, Progress& progress);

}  // namespace fltxml

#endif  // HOST_TOOL_RUNNER_H
