// runner.h - converting the documents of a run on one or more streams.
#ifndef HOST_TOOL_RUNNER_H
#define HOST_TOOL_RUNNER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document.h"
#include "filter_module.h"
#include "options.h"
#include "progress.h"
#include "records.h"
#include "stream.h"
#include "tool_driver.h"

namespace fltxml {

/// The streams of a run, all on one driver.
class StreamPool {
 public:
  /// Makes `count` streams with TstrNew; check ok() and newStatus().
  StreamPool(const tstrhost::FilterModule& module, const ToolDriver& driver, unsigned count);

  /// True when every TstrNew returned 1.
  bool ok() const { return newStatus_ == TSTR_STATUS_NEW_OK; }
  /// 1, or the first other status that TstrNew returned.
  int16_t newStatus() const { return newStatus_; }
  /// TstrInit on every stream with `styleDir` (null: no style directory).
  /// Returns 0 or the first failure; `errors` receives the first stream's
  /// reports (every stream reads the same file).
  int16_t init(const char* styleDir, std::vector<tstrhost::ErrorRecord>* errors);
  /// Number of streams.
  std::size_t size() const { return streams_.size(); }
  /// Stream `index`.
  tstrhost::Stream& at(std::size_t index) { return *streams_[index]; }

 private:
  std::vector<std::unique_ptr<tstrhost::Stream>> streams_;
  int16_t newStatus_ = TSTR_STATUS_NEW_OK;
};

/// Receives each document's result in input order, on the calling thread.
using ResultSink = std::function<void(DocumentResult&&)>;

/// Converts `inputs` on the pool's streams, one thread per stream, each
/// document on whichever stream is free; `sink` gets the results in input
/// order while the others are still converting. `progress` is kept up to date.
void convertAll(StreamPool& pool, const ToolOptions& options, const std::vector<Input>& inputs,
                const ResultSink& sink, Progress& progress);

}  // namespace fltxml

#endif  // HOST_TOOL_RUNNER_H
