// counting_stream.h - a host stream object for timing a filter: it delivers
// one document (a text or a file token, then the end), counts the tokens the
// filter makes and hands each back through TstrTokenFree as soon as it
// arrives. Unlike the host library's Stream it records nothing, so the time
// and memory measured are the filter's, and a document of any size can pass.
#ifndef BENCH_COUNTING_STREAM_H
#define BENCH_COUNTING_STREAM_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "tstr_host.h"

namespace bench {

class CountingStream {
 public:
  /// Makes the filter stream with TstrNew on `driver`.
  CountingStream(const tstrhost::FilterModule& module, const tstrhost::Driver& driver);
  /// TstrFree.
  ~CountingStream();
  CountingStream(const CountingStream&) = delete;
  CountingStream& operator=(const CountingStream&) = delete;

  /// Status of TstrNew (1 on success).
  int16_t newStatus() const { return newStatus_; }
  /// TstrInit with `styleDir` as the style directory.
  int16_t init(const char* styleDir);
  /// One TstrService over `doc` delivered as one TOK_TEXT, then TOK_EOF.
  int16_t serviceText(std::string_view doc);
  /// One TstrService over the file at `path` named by one TOK_FILE, then TOK_EOF.
  int16_t serviceFile(const char* path);

  /// While holding, made tokens are kept instead of handed back at once.
  void setHolding(bool holding) { holding_ = holding; }
  /// Keeps one made token of every `n` (0: none), handing the others back at once.
  void setHoldEvery(uint32_t n) { holdEvery_ = n; }
  /// TstrFree now, before the destructor (whose TstrFree then does nothing):
  /// the tokens held can still be handed back, as orphans.
  void freeStream() { module_.entries().tstrFree(words_); }
  /// The tokens kept while holding.
  const std::vector<TstrToken*>& held() const { return held_; }
  /// Hands every kept token back through TstrTokenFree.
  void releaseHeld();

  /// Tokens the filter made so far.
  uint64_t madeTokens() const { return made_; }
  /// TstrTokenFree calls that did not return 0.
  uint64_t releaseFailures() const { return releaseFailures_; }

 private:
  static int16_t opsGetToken(TstrWord self, TstrToken** next);
  static void opsFreeToken(TstrToken* token);
  static int opsPutToken(TstrWord self, TstrToken* token);
  int16_t serviceOne();

  static const TstrStreamOps kOps;

  const tstrhost::FilterModule& module_;
  TstrWord words_[TSTR_STREAM_WORDS] = {};
  TstrToken document_{};  // the text or file token of the current document
  TstrToken end_{};       // the TOK_EOF that follows it
  int delivered_ = 0;     // tokens of the current document handed out
  int16_t newStatus_ = 0;
  uint64_t made_ = 0;
  uint64_t releaseFailures_ = 0;
  bool holding_ = false;
  uint32_t holdEvery_ = 0;
  std::vector<TstrToken*> held_;
};

}  // namespace bench

#endif  // BENCH_COUNTING_STREAM_H
