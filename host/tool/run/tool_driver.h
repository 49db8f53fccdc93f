// tool_driver.h - one filter driver for the whole run, whose error reports go
// to the document being converted on the reporting thread.
#ifndef HOST_TOOL_TOOL_DRIVER_H
#define HOST_TOOL_TOOL_DRIVER_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "filter_module.h"
#include "records.h"

namespace fltxml {

/// Where the reports of one call go: the first `limit` are kept, and past
/// them only parse errors; the others are counted, so that a document with
/// millions of reports is held in bounded memory.
struct ReportSink {
  std::vector<tstrhost::ErrorRecord>* kept = nullptr;
  std::size_t limit = SIZE_MAX;
  uint64_t dropped = 0;
};

/// Collects the error reports made on this thread while it lives. The filter
/// calls back on the thread that called into it, so a report made during a
/// TstrInit or TstrService belongs to that call.
class ErrorCapture {
 public:
  explicit ErrorCapture(ReportSink* sink);
  ~ErrorCapture();
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

 private:
  ReportSink* previous_;
};

/// A driver made with DriverNew, shared by every stream of the run; its error
/// callback hands each report to the ErrorCapture of the calling thread.
class ToolDriver {
 public:
  explicit ToolDriver(const tstrhost::FilterModule& module);
  ~ToolDriver();
  ToolDriver(const ToolDriver&) = delete;
  ToolDriver& operator=(const ToolDriver&) = delete;

  /// Status that DriverNew returned.
  int16_t newStatus() const { return newStatus_; }
  /// The driver record for word 7 of the host stream objects (null on failure).
  void* handle() const { return handle_; }
  /// Reports that arrived on a thread without an ErrorCapture.
  std::vector<tstrhost::ErrorRecord> unclaimed() const;

 private:
  static int callback(void* arg, int32_t level, const char* message);

  const tstrhost::FilterModule& module_;
  void* handle_ = nullptr;
  int16_t newStatus_ = 0;
  mutable std::mutex mutex_;
  std::vector<tstrhost::ErrorRecord> unclaimed_;
};

}  // namespace fltxml

#endif  // HOST_TOOL_TOOL_DRIVER_H
