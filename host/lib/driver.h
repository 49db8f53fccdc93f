// driver.h - a filter driver instance with an error callback that records.
#ifndef HOST_DRIVER_H
#define HOST_DRIVER_H

#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "filter_module.h"
#include "records.h"

namespace tstrhost {

/// How the driver's option list gives the error callback.
enum class ErrorMode {
  kWithArg,    // "ERRFUNC" = recording callback, "ERRARG" = the driver's error log
  kNullArg,    // "ERRFUNC" = recording callback, "ERRARG" = null
  kNoErrFunc,  // no "ERRFUNC" at all: DriverNew fails
};

/// Error reports of one driver; safe to fill from several threads.
class ErrorLog {
 public:
  /// Appends one report.
  void add(int32_t level, const char* message);
  /// A copy of the reports so far, in order of arrival.
  std::vector<ErrorRecord> records() const;
  /// Forgets the reports so far.
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<ErrorRecord> records_;
};

/// The recording error callback: `arg` must be an ErrorLog. Calls with a null
/// `arg` are counted in nullArgErrorCalls() instead.
int recordErrorCallback(void* arg, int32_t level, const char* message);

/// Number of calls of recordErrorCallback with a null argument, process-wide.
std::size_t nullArgErrorCalls();

/// One driver made with DriverNew; DriverFree on destruction.
class Driver {
 public:
  using Options = std::vector<std::pair<std::string, std::string>>;

  /// Calls DriverNew with the option list of `mode`, followed by the `extra`
  /// key/value strings. Extra keys are for options the filter ignores: an
  /// "ERRFUNC" or "ERRARG" among them would make the filter call a string
  /// (raw DriverNew calls test those keys).
  explicit Driver(const FilterModule& module, ErrorMode mode = ErrorMode::kWithArg,
                  Options extra = {});
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  /// Status that DriverNew returned.
  int16_t newStatus() const { return newStatus_; }
  /// The driver record that DriverNew stored (null when it failed).
  void* handle() const { return handle_; }
  /// The module the driver belongs to.
  const FilterModule& module() const { return module_; }
  /// Error reports received so far (with ErrorMode::kWithArg).
  std::vector<ErrorRecord> errors() const { return log_.records(); }
  /// Forgets the error reports so far.
  void clearErrors() { log_.clear(); }

 private:
  const FilterModule& module_;
  ErrorLog log_;
  Options extra_;
  void* handle_ = nullptr;
  int16_t newStatus_ = 0;
};

}  // namespace tstrhost

#endif  // HOST_DRIVER_H
