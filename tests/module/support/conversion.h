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

#include "tstr_host.h"

namespace convtest {

/// A temporary directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fltxml-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, std::string_view bytes) const {
    const auto file = path_ / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

 private:
  std::filesystem::path path_;
};

/// Makes the current directory a fresh temporary one for the life of the object.
class InTempDir {
 public:
  InTempDir() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
  }
  ~InTempDir() { std::filesystem::current_path(previous_); }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::filesystem::path previous_;
};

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
      EXPECT_EQ(stream_.init(styleDir_.path().c_str()), 0);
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
