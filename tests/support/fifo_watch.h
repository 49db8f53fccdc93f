// fifo_watch.h - a named pipe that tells whether anyone waited on it.
//
// Opening a named pipe for reading blocks until a writer comes. The watch
// makes the pipe and, on a thread of its own, after a grace time in which code
// that does not wait is long done, keeps trying to open it for writing without
// blocking: that succeeds only while a reader waits. It then notes the wait
// and closes again at once, so the reader sees an empty pipe and the code
// under test goes on instead of hanging the test. For the same reason it also
// opens the pipe for reading now and then, which lets a waiting writer go on
// (its open then succeeds, which the test sees). Ask readerWaited() once the
// code under test has returned. Windows has no pipes in folders: its watch is
// in support/win32/fifo_watch_win.h, and path() says where its pipe is.
#ifndef TESTS_SUPPORT_FIFO_WATCH_H
#define TESTS_SUPPORT_FIFO_WATCH_H

#ifdef _WIN32
#include "support/win32/fifo_watch_win.h"
#else

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace testsupport {

class FifoWatch {
 public:
  explicit FifoWatch(std::string path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0) std::abort();
    watcher_ = std::thread([this] {
      const auto start = std::chrono::steady_clock::now();
      while (!stop_.load() && std::chrono::steady_clock::now() - start < kGrace) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      while (!stop_.load()) {
        const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) {
          readerWaited_.store(true);
          ::close(writer);
        }
        const int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader >= 0) ::close(reader);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~FifoWatch() { readerWaited(); }
  FifoWatch(const FifoWatch&) = delete;
  FifoWatch& operator=(const FifoWatch&) = delete;

  /// Whether some open of the pipe for reading waited for a writer. Ends the watch.
  bool readerWaited() {
    stop_.store(true);
    if (watcher_.joinable()) watcher_.join();
    return readerWaited_.load();
  }
  const std::string& path() const { return path_; }

 private:
  static constexpr std::chrono::milliseconds kGrace{300};
  std::string path_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> readerWaited_{false};
  std::thread watcher_;
};

}  // namespace testsupport

#endif  // _WIN32
#endif  // TESTS_SUPPORT_FIFO_WATCH_H
