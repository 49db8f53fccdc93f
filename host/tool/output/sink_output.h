// sink_output.h - where printed bytes go: standard output with every write
// checked, and one slot per document that keeps the documents of a parallel
// run in input order. The slot of the document being printed writes through
// at once; the others hold their bytes, in memory up to a limit and in an
// unlinked temporary file beyond it, so memory stays bounded.
#ifndef HOST_TOOL_SINK_OUTPUT_H
#define HOST_TOOL_SINK_OUTPUT_H

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

namespace fltxml {

/// Raised when bytes cannot be held or written; what() is the line to print
/// after "fltxml: ".
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Standard output, written with write(2); the first failure stops all
/// further writes and is kept.
class StandardOutput {
 public:
  /// `closedAtStart`: descriptor 1 was not open when the tool started (it
  /// now points to /dev/null), so every write fails as on a closed descriptor.
  explicit StandardOutput(bool closedAtStart);
  /// Writes all of `bytes`; false (and nothing more is written) after a failure.
  bool write(std::string_view bytes);
  /// Whether a write failed.
  bool failed() const { return failed_.load(); }
  /// "standard output: REASON" for the first failure.
  std::string failure() const;

 private:
  std::mutex mutex_;
  std::atomic<bool> failed_{false};
  int error_ = 0;
  bool closedAtStart_;
};

/// One document's bytes on their way to standard output.
class OutputSlot {
 public:
  /// Bytes held in memory before they go to a temporary file.
  static constexpr std::size_t kMemoryLimit = 1 << 20;

  /// `held`, when given, counts the bytes that slots hold (in memory or in
  /// their temporary files) while they are not live.
  explicit OutputSlot(StandardOutput& out, std::atomic<std::size_t>* held = nullptr)
      : out_(out), heldCount_(held) {}
  ~OutputSlot();
  OutputSlot(const OutputSlot&) = delete;
  OutputSlot& operator=(const OutputSlot&) = delete;

  /// Adds bytes: written at once when the slot is live, else held. Throws
  /// OutputError when standard output failed or a temporary file cannot be
  /// written.
  void write(std::string_view bytes);
  /// Writes what is held and makes the slot live. Throws OutputError when a
  /// temporary file cannot be read back.
  void goLive();

 private:
  void spill();

  void release();

  StandardOutput& out_;
  std::atomic<std::size_t>* heldCount_;
  std::size_t counted_ = 0;  // bytes added to *heldCount_
  std::mutex mutex_;
  bool live_ = false;
  std::string held_;
  std::FILE* spilled_ = nullptr;
};

/// Gathers one document's printed bytes into batches for its slot. Bytes
/// come as appends to buffer() or, for lines written in place, into room()
/// and then done(); the room's bytes always follow the buffer's.
class DocumentWriter {
 public:
  /// Bytes gathered before they are handed to the slot.
  static constexpr std::size_t kBatch = std::size_t{64} * 1024;
  /// The most that one room() call can ask for.
  static constexpr std::size_t kMostRoom = std::size_t{8} * 1024;

  explicit DocumentWriter(OutputSlot& slot);
  /// The batch being filled; formatters append to it, then call maybeFlush().
  std::string& buffer() {
    if (placed_ != 0) settle();
    return buffer_;
  }
  /// Room for `bytes` (at most kMostRoom) to be written in place; done()
  /// says where what was written ends. Nothing else may write meanwhile.
  char* room(std::size_t bytes) {
    if (bytes > kPlaceBytes - placed_) flush();
    return place_.get() + placed_;
  }
  /// Keeps the bytes written into room() up to `end`.
  void done(const char* end) { placed_ = static_cast<std::size_t>(end - place_.get()); }
  /// Where the bytes kept in place end.
  char* placedEnd() { return place_.get() + placed_; }
  /// Hands the batch on when it is full.
  void maybeFlush() {
    if (buffer_.size() + placed_ >= kBatch) flush();
  }
  /// Hands the batch on.
  void flush();

 private:
  static constexpr std::size_t kPlaceBytes = kBatch + kMostRoom;

  // Moves the bytes written in place to the end of the buffer.
  void settle();

  OutputSlot& slot_;
  std::string buffer_;
  std::unique_ptr<char[]> place_;
  std::size_t placed_ = 0;
};

}  // namespace fltxml

#endif  // HOST_TOOL_SINK_OUTPUT_H
