// sysenv_temp_dir.h - a fresh folder under /tmp for one test, removed afterwards.
#ifndef TESTS_UNIT_SYSENV_TEMP_DIR_H
#define TESTS_UNIT_SYSENV_TEMP_DIR_H

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

class SysenvTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sysenv-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }

  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  /// Full path of `name` inside the folder.
  std::string path(const std::string& name) const { return root_ + "/" + name; }

  /// Creates (or replaces) `name` with `contents`; returns its path.
  std::string makeFile(const std::string& name, const std::string& contents) const {
    const std::string full = path(name);
    std::ofstream(full, std::ios::binary) << contents;
    return full;
  }

  /// The contents of a file, or nothing when it does not exist.
  static std::optional<std::string> readFile(const std::string& full) {
    std::ifstream in(full, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }

  static bool exists(const std::string& full) {
    struct stat status;
    return ::lstat(full.c_str(), &status) == 0;
  }

  std::string root_;
};

#endif  // TESTS_UNIT_SYSENV_TEMP_DIR_H
