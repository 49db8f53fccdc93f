// sink_output.cpp - checked writes, held bytes and their temporary files.
#include "sink_output.h"

#include <cerrno>
#include <filesystem>

#include "platform.h"
#include "tool_messages.h"

namespace fltxml {
namespace {

// Brings the bytes of several documents onto one standard output in order. A DocumentWriter
// gathers batches for its OutputSlot, which holds them until goLive and from then on passes them
// straight to the shared StandardOutput. The order between documents comes from the order in which
// the caller makes slots live. A failed write is remembered and reaches the slots' callers as an
// OutputError.
constexpr std::size_t kCopyBlock = std::size_t{64} * 1024;

std::string reasonOf(std::string_view what, int error) {
  return std::string(what) + platform::errorText(error);
}

// A temporary file that no other user can open, gone when closed.
std::FILE* makeTemporaryFile() {
  std::FILE* file = platform::makeTemporaryFile();
  if (file == nullptr) throw OutputError(reasonOf(say::kTemporaryFile, errno));
  return file;
}

}  // namespace

StandardOutput::StandardOutput(bool closedAtStart) : closedAtStart_(closedAtStart) {}

bool StandardOutput::write(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failed_.load()) return false;
  if (closedAtStart_ && !bytes.empty()) {
    error_ = EBADF;
    failed_ = true;
    return false;
  }
  while (!bytes.empty()) {
    // A write may take only part of the bytes, so the loop goes on with the rest.
    const long long written =
        platform::writeSome(platform::kStandardOutput, bytes.data(), bytes.size());
    if (written <= 0) {
      // A result of 0 sets no errno, so it is reported as a full device.
      error_ = written < 0 ? errno : ENOSPC;
      // error_ is set before this atomic store, so a thread that sees failed() true can read the
      // reason without the lock.
      failed_ = true;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string StandardOutput::failure() const { return reasonOf(say::kStandardOutput, error_); }

OutputSlot::~OutputSlot() {
  release();
  if (spilled_ != nullptr) std::fclose(spilled_);
}

void OutputSlot::release() {
  // Gives back exactly what this slot added to the shared count, also when it is destroyed without
  // having gone live.
  if (heldCount_ != nullptr && counted_ != 0) heldCount_->fetch_sub(counted_);
  counted_ = 0;
}

void OutputSlot::write(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (live_) {
    if (!out_.write(bytes)) throw OutputError(out_.failure());
    return;
  }
  // A waiting slot stops here too, rather than holding bytes that can no longer be printed.
  if (out_.failed()) throw OutputError(out_.failure());
  held_.append(bytes);
  if (heldCount_ != nullptr) {
    heldCount_->fetch_add(bytes.size());
    counted_ += bytes.size();
  }
  // A spill moves all of held_, so bytes in the file are always older than those in memory.
  // counted_ stays as it is, because spilled bytes still count as held.
  if (held_.size() >= kMemoryLimit) spill();
}

void OutputSlot::spill() {
  if (spilled_ == nullptr) spilled_ = makeTemporaryFile();
  if (std::fwrite(held_.data(), 1, held_.size(), spilled_) != held_.size()) {
    throw OutputError(reasonOf(say::kTemporaryFile, errno));
  }
  held_.clear();
  held_.shrink_to_fit();
}

void OutputSlot::goLive() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (spilled_ != nullptr) {
    if (std::fflush(spilled_) != 0 || std::fseek(spilled_, 0, SEEK_SET) != 0) {
      throw OutputError(reasonOf(say::kTemporaryFile, errno));
    }
    std::string block(kCopyBlock, '\0');
    for (;;) {
      const std::size_t got = std::fread(block.data(), 1, block.size(), spilled_);
      if (got > 0 && !out_.write(std::string_view(block.data(), got))) {
        throw OutputError(out_.failure());
      }
      // A short read means the end or an error; ferror below tells which.
      if (got < block.size()) break;
    }
    if (std::ferror(spilled_)) throw OutputError(reasonOf(say::kTemporaryFile, errno));
    std::fclose(spilled_);
    spilled_ = nullptr;
  }
  if (!held_.empty() && !out_.write(held_)) throw OutputError(out_.failure());
  held_.clear();
  release();
  live_ = true;
}

DocumentWriter::DocumentWriter(OutputSlot& slot)
    : slot_(slot), place_(std::make_unique_for_overwrite<char[]>(kPlaceBytes)) {}

void DocumentWriter::settle() {
  buffer_.append(place_.get(), placed_);
  placed_ = 0;
}

void DocumentWriter::flush() {
  // Bytes in place follow the buffer's, so they are joined to it first; with an empty buffer they
  // go out without that copy.
  if (!buffer_.empty()) {
    settle();
    slot_.write(buffer_);
    buffer_.clear();
  } else if (placed_ != 0) {
    slot_.write(std::string_view(place_.get(), placed_));
    placed_ = 0;
  }
}

}  // namespace fltxml
