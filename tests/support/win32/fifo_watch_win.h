// fifo_watch_win.h - the Windows FifoWatch: a named pipe that tells whether
// anyone waited on it.
//
// Windows keeps named pipes in their own name space (\\.\pipe\NAME), never in
// a folder: the watch makes its pipe there, named after the last part of the
// path it is given and this process, and path() says where it is. Opening
// the pipe does not wait on Windows; reading it does, until the server writes
// or lets go. So the watch serves one client at a time and, a grace time
// after a client came, asks whether that client is still there: one that is
// waits in a read. It then lets the client go (DisconnectNamedPipe), so that
// the read fails and the code under test goes on instead of hanging the test.
#ifndef TESTS_SUPPORT_WIN32_FIFO_WATCH_WIN_H
#define TESTS_SUPPORT_WIN32_FIFO_WATCH_WIN_H

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace testsupport {

class FifoWatch {
 public:
  explicit FifoWatch(const std::string& wanted) : path_(pipePathFor(wanted)) {
    server_ = ::CreateNamedPipeA(path_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                 PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0, nullptr);
    connected_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (server_ == INVALID_HANDLE_VALUE || connected_ == nullptr) std::abort();
    watcher_ = std::thread([this] { watch(); });
  }
  ~FifoWatch() {
    readerWaited();
    ::CloseHandle(server_);
    ::CloseHandle(connected_);
  }
  FifoWatch(const FifoWatch&) = delete;
  FifoWatch& operator=(const FifoWatch&) = delete;

  /// Whether some client stayed connected past the grace time (it waited). Ends the watch.
  bool readerWaited() {
    stop_.store(true);
    if (watcher_.joinable()) watcher_.join();
    return readerWaited_.load();
  }
  const std::string& path() const { return path_; }

 private:
  static constexpr std::chrono::milliseconds kGrace{300};
  static constexpr DWORD kPollMs = 5;

  static std::string pipePathFor(const std::string& wanted) {
    const size_t slash = wanted.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? wanted : wanted.substr(slash + 1);
    return "\\\\.\\pipe\\" + name;
  }

  void watch() {
    while (!stop_.load()) {
      OVERLAPPED pending{};
      pending.hEvent = connected_;
      ::ResetEvent(connected_);
      bool client = false;
      if (::ConnectNamedPipe(server_, &pending)) {
        client = true;
      } else {
        const DWORD why = ::GetLastError();
        if (why == ERROR_PIPE_CONNECTED || why == ERROR_NO_DATA) {
          client = true;  // came (and maybe went) before the call
        } else if (why == ERROR_IO_PENDING) {
          while (!stop_.load() && ::WaitForSingleObject(connected_, kPollMs) == WAIT_TIMEOUT) {
          }
          DWORD ignored = 0;
          if (!::GetOverlappedResult(server_, &pending, &ignored, FALSE)) {
            ::CancelIo(server_);
            ::GetOverlappedResult(server_, &pending, &ignored, TRUE);
            return;  // stopped while nobody came
          }
          client = true;
        }
      }
      if (!client) return;
      const auto came = std::chrono::steady_clock::now();
      while (!stop_.load() && std::chrono::steady_clock::now() - came < kGrace) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // A client that is gone leaves a broken pipe behind; one that is there waits.
      DWORD available = 0;
      if (::PeekNamedPipe(server_, nullptr, 0, nullptr, &available, nullptr)) {
        readerWaited_.store(true);
      }
      ::DisconnectNamedPipe(server_);
    }
  }

  std::string path_;
  HANDLE server_;
  HANDLE connected_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> readerWaited_{false};
  std::thread watcher_;
};

}  // namespace testsupport

#endif  // TESTS_SUPPORT_WIN32_FIFO_WATCH_WIN_H
