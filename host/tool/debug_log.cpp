// debug_log.cpp - makes the log file that turns the filter's log on.
#include "debug_log.h"

#include <filesystem>
#include <fstream>

#include "core/messages.h"

namespace fltxml {

std::string enableDebugLog(const std::string& dir, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code failure;
  const fs::path where = fs::absolute(dir.empty() ? fs::path(".") : fs::path(dir), failure);
  if (failure) {
    *error = "cannot find the log directory " + dir + ": " + failure.message();
    return {};
  }
  fs::current_path(where, failure);
  if (failure) {
    *error = "cannot change to the log directory " + where.string() + ": " + failure.message();
    return {};
  }
  const fs::path log = (where / msg::kLogFileName).lexically_normal();
  std::ofstream create(msg::kLogFileName, std::ios::binary | std::ios::trunc);
  if (!create) {
    *error = "cannot create " + log.string();
    return {};
  }
  return log.string();
}

}  // namespace fltxml
