// memory.h - counted memory: every block the filter obtains while it parses
// or loads rules is counted on its context, so a leak shows in the debug log;
// CountedBlock owns one such block until a token or record takes it.
#ifndef CORE_MEMORY_H
#define CORE_MEMORY_H

#include <cstddef>
#include <utility>

struct xmlCbs;

/// A new block of `size` bytes, or null (null context, size 0, negative count, no memory).
[[nodiscard]] void* xmlCbsMalloc(xmlCbs* context, size_t size);
/// The resized block, or null with the old block still valid; the count is
/// unchanged, except that a null block is a new one, counted as xmlCbsMalloc counts it.
[[nodiscard]] void* xmlCbsRealloc(xmlCbs* context, void* block, size_t size);
/// Releases the block and lowers the count; nothing when either is null.
void xmlCbsMemFree(xmlCbs* context, void* block);
/// xmlCbsMemFree of a block obtained from xmlCbsMalloc with `size` bytes:
/// the size tells its cache class, so the heap is not asked for it.
void xmlCbsMemFreeSized(xmlCbs* context, void* block, size_t size);
/// Starts reusing released small blocks (the first document parser was set
/// up); they are reused until the stream is freed.
void xmlCbsCacheStart(xmlCbs* context);
/// Gives every cached block back to the heap and stops reusing blocks (the context is freed).
void xmlCbsCacheDrain(xmlCbs* context);
/// A counted copy of `length` bytes of `text` with a NUL after them, or null.
[[nodiscard]] char* xmlCbsStrndup(xmlCbs* context, const char* text, size_t length);
/// A counted copy of the NUL-terminated `text`, or null (also for a null text).
[[nodiscard]] char* xmlCbsStrdup(xmlCbs* context, const char* text);

/// Owner of one counted block: releases it through its context unless it was
/// handed on with release(). Tokens take their payload as owners, so a block
/// whose token could not be made is released without a line of the caller's.
class CountedBlock {
 public:
  CountedBlock() = default;
  CountedBlock(xmlCbs* context, void* block) : context_(context), block_(block) {}
  CountedBlock(CountedBlock&& other) noexcept
      : context_(other.context_), block_(std::exchange(other.block_, nullptr)) {}
  CountedBlock& operator=(CountedBlock&& other) noexcept {
    if (this != &other) {
      reset(std::exchange(other.block_, nullptr));
      context_ = other.context_;
    }
    return *this;
  }
  CountedBlock(const CountedBlock&) = delete;
  CountedBlock& operator=(const CountedBlock&) = delete;
  ~CountedBlock() {
    if (block_ != nullptr) xmlCbsMemFree(context_, block_);
  }

  template <typename T = char>
  [[nodiscard]] T* get() const {
    return static_cast<T*>(block_);
  }
  explicit operator bool() const { return block_ != nullptr; }
  /// Hands the block on; the owner then holds nothing.
  void* release() { return std::exchange(block_, nullptr); }
  /// Releases the held block and holds `block` instead.
  void reset(void* block) { xmlCbsMemFree(context_, std::exchange(block_, block)); }

 private:
  xmlCbs* context_ = nullptr;
  void* block_ = nullptr;
};

/// An owner of a counted copy of `length` bytes of `text` (empty when memory runs out).
inline CountedBlock countedCopy(xmlCbs* context, const char* text, size_t length) {
  return {context, xmlCbsStrndup(context, text, length)};
}
/// An owner of a counted copy of the NUL-terminated `text`.
inline CountedBlock countedCopy(xmlCbs* context, const char* text) {
  return {context, xmlCbsStrdup(context, text)};
}

#endif  // CORE_MEMORY_H
