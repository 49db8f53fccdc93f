// tool_driver.cpp - DriverNew with a callback that files each report under
// the thread's current document.
#include "tool_driver.h"

#include "positions.h"

namespace fltxml {
namespace {

thread_local ReportSink* tCapture = nullptr;

tstrhost::ErrorRecord recordOf(int32_t level, const char* message) {
  tstrhost::ErrorRecord record;
  record.level = level;
  record.messageNull = message == nullptr;
  if (message != nullptr) record.message = message;
  return record;
}

}  // namespace

ErrorCapture::ErrorCapture(ReportSink* sink) : previous_(tCapture) { tCapture = sink; }

ErrorCapture::~ErrorCapture() { tCapture = previous_; }

ToolDriver::ToolDriver(const tstrhost::FilterModule& module) : module_(module) {
  // Option values are string pointers, whatever they stand for.
  const char* const options[] = {
      TSTR_OPTION_ERRFUNC,
      reinterpret_cast<const char*>(&ToolDriver::callback),
      TSTR_OPTION_ERRARG,
      reinterpret_cast<const char*>(this),
      nullptr,
      nullptr,
  };
  newStatus_ = module_.entries().driverNew(&handle_, nullptr, nullptr, options);
}

ToolDriver::~ToolDriver() {
  if (handle_ != nullptr) module_.entries().driverFree(handle_);
}

std::vector<tstrhost::ErrorRecord> ToolDriver::unclaimed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return unclaimed_;
}

int ToolDriver::callback(void* arg, int32_t level, const char* message) {
  // Nothing may cross back into the filter, not even running out of memory.
  try {
    if (tCapture != nullptr) {
      ReportSink& sink = *tCapture;
      ParseErrorReport parsed;
      if (sink.kept->size() < sink.limit ||
          (level == TSTR_LEVEL_ERROR && message != nullptr && readParseError(message, &parsed))) {
        sink.kept->push_back(recordOf(level, message));
      } else {
        ++sink.dropped;
      }
    } else if (arg != nullptr) {
      auto* driver = static_cast<ToolDriver*>(arg);
      std::lock_guard<std::mutex> lock(driver->mutex_);
      driver->unclaimed_.push_back(recordOf(level, message));
    }
  } catch (...) {
  }
  return 0;
}

}  // namespace fltxml
