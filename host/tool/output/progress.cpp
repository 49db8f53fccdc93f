// progress.cpp - the progress line, drawn only on a terminal and only for
// runs longer than a second.
#include "progress.h"

#include <cstdio>
#include <string>

#include "platform.h"
#include "summary.h"

namespace fltxml {
namespace {

// Keeps one status line on standard error, rewritten in place. The constructor decides once
// whether it is shown, update limits how often it is drawn, and clear acts only on a line that is
// on screen. The line has no line feed, so clear must run before other text goes to the terminal.
constexpr auto kQuietFor = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);
constexpr const char kEraseLine[] = "\r\033[K";

}  // namespace

Progress::Progress()
    : enabled_(platform::isTerminal(platform::kStandardError)),
      start_(Clock::now()),
      lastDraw_(start_) {}

void Progress::update(std::size_t done, std::size_t total, uint64_t bytes) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  // With calls at 0.5, 1.1, 1.2 and 1.35 s, only those at 1.1 and 1.35 draw. After clear, drawn_
  // is false and the next call draws without the 200 ms wait.
  if (now - start_ < kQuietFor || (drawn_ && now - lastDraw_ < kRedrawEvery)) return;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const std::string line = std::string(kEraseLine) + "fltxml: " + std::to_string(done) + "/" +
                           std::to_string(total) + " documents, " +
                           formatBytes(static_cast<double>(bytes)) + ", " +
                           std::to_string(static_cast<long>(seconds)) + " s";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  drawn_ = true;
  lastDraw_ = now;
}

void Progress::clear() {
  if (!drawn_) return;
  std::fputs(kEraseLine, stderr);
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace fltxml
