// spill_buffer.cpp - held bytes, in memory and then in a temporary file.
#include "spill_buffer.h"

#include <cerrno>

#include "platform.h"
#include "sink_output.h"
#include "tool_messages.h"

namespace fltxml {
namespace {

// Holds bytes in memory and moves them to a temporary file as they grow, with the file's bytes
// always older than those in memory. drain depends on that order: it reads the file first, then
// memory, and leaves the buffer empty for new use. A failure of the file ends in an OutputError.
[[noreturn]] void fail(int error) {
  throw OutputError(std::string(say::kTemporaryFile) + platform::errorText(error));
}

}  // namespace

SpillBuffer::~SpillBuffer() { clear(); }

void SpillBuffer::append(std::string_view bytes) {
  // The shortcut needs empty memory; otherwise this piece would reach the file ahead of older
  // bytes.
  if (memory_.empty() && bytes.size() >= kMemoryLimit) {
    // A large piece goes to the file without a copy in memory.
    if (file_ == nullptr && (file_ = platform::makeTemporaryFile()) == nullptr) fail(errno);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) fail(errno);
    spilled_ += bytes.size();
    return;
  }
  memory_.append(bytes);
  if (memory_.size() >= kMemoryLimit) spill();
}

void SpillBuffer::spill() {
  if (file_ == nullptr && (file_ = platform::makeTemporaryFile()) == nullptr) fail(errno);
  if (std::fwrite(memory_.data(), 1, memory_.size(), file_) != memory_.size()) fail(errno);
  spilled_ += memory_.size();
  memory_.clear();
}

void SpillBuffer::drain(const std::function<void(std::string_view)>& take) {
  if (file_ != nullptr) {
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) fail(errno);
    std::string block(kBlock, '\0');
    for (;;) {
      const std::size_t got = std::fread(block.data(), 1, block.size(), file_);
      if (got > 0) take(std::string_view(block.data(), got));
      if (got < block.size()) break;
    }
    if (std::ferror(file_)) fail(errno);
    std::fclose(file_);
    file_ = nullptr;
    spilled_ = 0;
  }
  // 150 KiB in memory go out as pieces of 64, 64 and 22 KiB, as substr stops at the end.
  for (std::size_t at = 0; at < memory_.size(); at += kBlock) {
    take(std::string_view(memory_).substr(at, kBlock));
  }
  memory_.clear();
  // Capacity up to the limit is kept for reuse; only a larger allocation is given back.
  if (memory_.capacity() > kMemoryLimit) memory_.shrink_to_fit();
}

void SpillBuffer::appendFrom(SpillBuffer& other) {
  // Swapping is right only while this buffer is empty, and it leaves `other` with nothing held.
  // Otherwise the bytes are read back and appended in order.
  if (size() == 0 && other.file_ != nullptr) {
    // Nothing before it: the other's file becomes this one's.
    std::swap(memory_, other.memory_);
    std::swap(file_, other.file_);
    std::swap(spilled_, other.spilled_);
    return;
  }
  other.drain([this](std::string_view bytes) { append(bytes); });
}

void SpillBuffer::clear() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  spilled_ = 0;
  memory_.clear();
  if (memory_.capacity() > kMemoryLimit) memory_.shrink_to_fit();
}

}  // namespace fltxml
