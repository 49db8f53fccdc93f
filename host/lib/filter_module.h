// filter_module.h - loading a filter module and checking its driver table.
#ifndef HOST_FILTER_MODULE_H
#define HOST_FILTER_MODULE_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tstr/host.h"

namespace tstrhost {

/// The eight entries of a driver table, found by name.
struct DriverEntries {
  TstrDriverNewFn driverNew = nullptr;
  TstrDriverFreeFn driverFree = nullptr;
  TstrNewFn tstrNew = nullptr;
  TstrInitFn tstrInit = nullptr;
  TstrServiceFn tstrService = nullptr;
  TstrTokenFreeFn tstrTokenFree = nullptr;
  TstrFreeFn tstrFree = nullptr;
  TstrCapabilitiesFn tstrCapabilities = nullptr;
};

/// Checks a driver table of TSTR_TABLE_WORDS words: words 0 to 2 must be
/// "TstrIOFilter", "Multithreading" and 2; the name/function pairs from word 3
/// on, ended by a null name at word 19 or earlier, must hold each of the eight
/// entries once with a function. Fills `entries` and `names` (the pair names
/// in table order) and returns true; otherwise returns false with a message
/// naming `origin` in `error`.
bool readDriverTable(const TstrWord* table, std::string_view origin, DriverEntries* entries,
                     std::vector<std::string>* names, std::string* error);

/// A loaded filter module and its checked driver table.
class FilterModule {
 public:
  /// Loads the module at `path` (RTLD_NOW | RTLD_LOCAL), asks `flt_xml` for the
  /// driver table and checks it. Returns null with a message in `error` (if
  /// given) when any step fails.
  static std::unique_ptr<FilterModule> load(const std::string& path, std::string* error);
  /// Uses `entry`, a `flt_xml` linked into this program, instead of loading a
  /// module: asks it for the driver table and checks it as load() does. The
  /// path is "(linked in)". Returns null with a message in `error` on failure.
  static std::unique_ptr<FilterModule> fromEntry(TstrTableFn entry, std::string* error);

  ~FilterModule();
  FilterModule(const FilterModule&) = delete;
  FilterModule& operator=(const FilterModule&) = delete;

  /// The path the module was loaded from.
  const std::string& path() const { return path_; }
  /// The exported `flt_xml` function, for asking for the table again.
  TstrTableFn tableFunction() const { return tableFn_; }
  /// The driver table that `flt_xml` returned at load time.
  const TstrWord* table() const { return table_; }
  /// The entry functions, looked up by name.
  const DriverEntries& entries() const { return entries_; }
  /// The entry names in the order of the table's pairs.
  const std::vector<std::string>& entryNames() const { return names_; }

 private:
  FilterModule() = default;
  /// Asks tableFn_ for the driver table and checks it; false with a message.
  bool readTable(std::string* error);

  std::string path_;
  void* handle_ = nullptr;
  TstrTableFn tableFn_ = nullptr;
  const TstrWord* table_ = nullptr;
  DriverEntries entries_;
  std::vector<std::string> names_;
};

}  // namespace tstrhost

#endif  // HOST_FILTER_MODULE_H
