// spill_buffer.h - bytes a formatter must hold before it may print them (a
// document's text until its fields are known, the lines under a zone whose
// own line is not yet known): in memory up to a limit, in an unlinked
// temporary file beyond it, so that any document is printed in bounded memory.
#ifndef HOST_TOOL_SPILL_BUFFER_H
#define HOST_TOOL_SPILL_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace fltxml {

/// An append-only byte store read back once, in order.
class SpillBuffer {
 public:
  /// Bytes held in memory before they go to the temporary file.
  static constexpr std::size_t kMemoryLimit = std::size_t{256} * 1024;
  /// The largest piece that drain() hands on.
  static constexpr std::size_t kBlock = std::size_t{64} * 1024;

  SpillBuffer() = default;
  ~SpillBuffer();
  SpillBuffer(const SpillBuffer&) = delete;
  SpillBuffer& operator=(const SpillBuffer&) = delete;

  /// Adds `bytes`; throws OutputError when the temporary file fails.
  void append(std::string_view bytes);
  /// Bytes held.
  uint64_t size() const { return spilled_ + memory_.size(); }
  /// Hands every byte held, in order and in pieces of at most kBlock, to
  /// `take`, then holds nothing.
  void drain(const std::function<void(std::string_view)>& take);
  /// Moves what `other` holds to the end of this one.
  void appendFrom(SpillBuffer& other);
  /// Drops everything held.
  void clear();

 private:
  void spill();

  std::string memory_;
  std::FILE* file_ = nullptr;
  uint64_t spilled_ = 0;
};

}  // namespace fltxml

#endif  // HOST_TOOL_SPILL_BUFFER_H
