// conversion.h - converts documents through the loaded module for tests:
// one driver and stream, an optional style directory, a chosen delivery.
#ifndef TESTS_MODULE_SUPPORT_CONVERSION_H
#define TESTS_MODULE_SUPPORT_CONVERSION_H

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "tstr_host.h"

namespace convtest {

using testsupport::InTempDir;
using testsupport::TempDir;

/// The module, loaded once per test program.
inline const tstrhost::FilterModule& module() {
  static std::unique_ptr<tstrhost::FilterModule> loaded = [] {
    std::string error;
    auto made = tstrhost::FilterModule::load(FLT_XML_MODULE, &error);
    if (made == nullptr) {
      ADD_FAILURE() << error;
      std::abort();
    }
    return made;
  }();
  return *loaded;
}

/// One driver and stream; `style` (when not empty) is written as style.xml
/// into a temporary directory given to TstrInit.
class Converter {
 public:
  explicit Converter(std::string_view style = {},
                     tstrhost::ErrorMode mode = tstrhost::ErrorMode::kWithArg)
      : driver_(module(), mode), stream_(module(), driver_) {
    if (!style.empty()) {
      styleDir_.write("style.xml", style);
      EXPECT_EQ(stream_.init(styleDir_.path().string().c_str()), 0);
    }
  }

  /// Runs one TstrService over the script; returns its status.
  int16_t service(std::vector<tstrhost::Upstream> script) {
    stream_.clearTokens();
    driver_.clearErrors();
    stream_.script(std::move(script));
    return stream_.service();
  }

  /// The tokens and error reports of the last service, one per line.
  std::string listing() const {
    return tstrhost::renderTokens(stream_.tokens()) + tstrhost::renderErrors(driver_.errors());
  }

  /// Converts `doc` delivered whole and followed by an end-of-input token.
  std::string convert(std::string_view doc) {
    service(tstrhost::deliverWhole(doc));
    return listing();
  }

  tstrhost::Stream& stream() { return stream_; }
  tstrhost::Driver& driver() { return driver_; }
  const TempDir& styleDir() const { return styleDir_; }

 private:
  TempDir styleDir_;
  tstrhost::Driver driver_;
  tstrhost::Stream stream_;
};

/// Names parameterised cases after their `name` field.
struct CaseName {
  template <typename Info>
  std::string operator()(const Info& testInfo) const {
    return testInfo.param.name;
  }
};

}  // namespace convtest

#endif  // TESTS_MODULE_SUPPORT_CONVERSION_H
