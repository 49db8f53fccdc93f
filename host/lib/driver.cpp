// driver.cpp - DriverNew with a recording error callback, DriverFree at the end.
#include "driver.h"

#include <atomic>

namespace tstrhost {
namespace {

std::atomic<std::size_t> gNullArgCalls{0};

// Option values are passed as string pointers, whatever they stand for.
template <typename T>
const char* asOption(T* pointer) {
  return reinterpret_cast<const char*>(pointer);
}

}  // namespace

void ErrorLog::add(int32_t level, const char* message) {
  ErrorRecord record;
  record.level = level;
  record.messageNull = message == nullptr;
  if (message != nullptr) record.message = message;
  std::lock_guard<std::mutex> lock(mutex_);
  records_.push_back(std::move(record));
}

std::vector<ErrorRecord> ErrorLog::records() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

void ErrorLog::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.clear();
}

int recordErrorCallback(void* arg, int32_t level, const char* message) {
  if (arg == nullptr) {
    ++gNullArgCalls;
    return 0;
  }
  try {
    static_cast<ErrorLog*>(arg)->add(level, message);
  } catch (...) {
    // Out of memory while recording: nothing may cross back into the filter.
  }
  return 0;
}

std::size_t nullArgErrorCalls() { return gNullArgCalls.load(); }

Driver::Driver(const FilterModule& module, ErrorMode mode, Options extra)
    : module_(module), extra_(std::move(extra)) {
  std::vector<const char*> options;
  if (mode != ErrorMode::kNoErrFunc) {
    options.push_back(TSTR_OPTION_ERRFUNC);
    options.push_back(reinterpret_cast<const char*>(&recordErrorCallback));
    options.push_back(TSTR_OPTION_ERRARG);
    options.push_back(mode == ErrorMode::kWithArg ? asOption(&log_) : nullptr);
  }
  for (const auto& [key, value] : extra_) {
    options.push_back(key.c_str());
    options.push_back(value.c_str());
  }
  options.push_back(nullptr);
  options.push_back(nullptr);
  newStatus_ = module_.entries().driverNew(&handle_, nullptr, nullptr, options.data());
}

Driver::~Driver() {
  if (handle_ != nullptr) module_.entries().driverFree(handle_);
}

}  // namespace tstrhost
