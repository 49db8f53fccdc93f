// made_tally.h - how many tokens of each kind a stream's filter made and
// putToken received: counted in place for every token, so that a sink that
// reads no made token still learns what the document came to.
#ifndef HOST_MADE_TALLY_H
#define HOST_MADE_TALLY_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace tstrhost {

/// Made tokens by kind. The made kinds lie from kFirstKind on; any kind
/// outside the table's range is counted once as "other".
class MadeTally {
 public:
  static constexpr int kFirstKind = 256;
  static constexpr std::size_t kKinds = 128;

  /// One token of `kind` (inline: called for every made token).
  void add(int16_t kind) { ++counts_[slotOf(kind)]; }
  /// Tokens of `kind` counted; for a kind outside the range, all of those.
  uint64_t of(int16_t kind) const { return counts_[slotOf(kind)]; }
  /// Tokens of kinds outside the range.
  uint64_t others() const { return counts_[kKinds]; }
  /// Every kind in the range with a count, as `visit(kind, count)`; then the
  /// others as `visit(kFirstKind - 1, count)` when there are any.
  template <typename Visit>
  void forEach(Visit&& visit) const {
    for (std::size_t i = 0; i < kKinds; ++i) {
      if (counts_[i] != 0)
        visit(static_cast<int16_t>(kFirstKind + static_cast<int>(i)), counts_[i]);
    }
    if (others() != 0) visit(static_cast<int16_t>(kFirstKind - 1), others());
  }
  void clear() { counts_.fill(0); }

 private:
  static std::size_t slotOf(int16_t kind) {
    const auto slot = static_cast<std::size_t>(static_cast<unsigned>(kind - kFirstKind));
    return slot < kKinds ? slot : kKinds;
  }

  std::array<uint64_t, kKinds + 1> counts_{};
};

}  // namespace tstrhost

#endif  // HOST_MADE_TALLY_H
