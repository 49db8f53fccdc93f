// progress.h - a progress line on standard error for long runs.
#ifndef HOST_TOOL_PROGRESS_H
#define HOST_TOOL_PROGRESS_H

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace fltxml {

/// Shows "fltxml: D/N documents, B, T s" on standard error, rewritten in
/// place, once the run has taken more than a second; only when standard
/// error is a terminal.
class Progress {
 public:
  Progress();
  /// Whether the line is drawn at all (standard error is a terminal).
  bool shown() const { return enabled_; }
  /// Redraws the line when it is due; at most a few times a second.
  void update(std::size_t done, std::size_t total, uint64_t bytes);
  /// Removes the line, if one was drawn.
  void clear();

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  bool drawn_ = false;
  Clock::time_point start_;
  Clock::time_point lastDraw_;
};

}  // namespace fltxml

#endif  // HOST_TOOL_PROGRESS_H
