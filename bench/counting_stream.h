// counting_stream.h - a host stream object for timing a filter, on the host
// library's LiveStream: it delivers one document (a text or a file token,
// then the end), counts the tokens the filter makes and hands each back
// through TstrTokenFree as soon as it arrives. It records nothing, so the
// time and memory measured are the filter's, and a document of any size can
// pass.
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
  CountingStream(const CountingStream&) = delete;
  CountingStream& operator=(const CountingStream&) = delete;

  /// Status of TstrNew (1 on success).
  int16_t newStatus() const { return stream_.newStatus(); }
  /// TstrInit with `styleDir` as the style directory.
  int16_t init(const char* styleDir) { return stream_.init(styleDir); }
  /// One TstrService over `doc` delivered as one TOK_TEXT, then TOK_EOF.
  int16_t serviceText(std::string_view doc);
  /// One TstrService over the file at `path` named by one TOK_FILE, then TOK_EOF.
  int16_t serviceFile(const char* path);

  /// While holding, made tokens are kept instead of handed back at once.
  void setHolding(bool holding) { stream_.setHoldEvery(holding ? 1 : 0); }
  /// Keeps one made token of every `n` (0: none), handing the others back at once.
  void setHoldEvery(uint32_t n) { stream_.setHoldEvery(n); }
  /// TstrFree now, before the destructor (whose TstrFree then does nothing):
  /// the tokens held can still be handed back, as orphans.
  void freeStream() { stream_.freeStream(); }
  /// The tokens kept while holding.
  const std::vector<TstrToken*>& held() const { return stream_.held(); }
  /// Hands every kept token back through TstrTokenFree.
  void releaseHeld() { stream_.releaseHeld(); }

  /// Tokens the filter made so far.
  uint64_t madeTokens() const { return count_.made; }
  /// TstrTokenFree calls that did not return 0.
  uint64_t releaseFailures() const { return stream_.releaseFailures(); }

 private:
  // The document's token, then the end.
  struct OneDocument : tstrhost::TokenSource {
    int16_t next(tstrhost::UpstreamSlot& slot) override;

    TstrToken document{};  // kind and data of the document's token
    int delivered = 0;     // tokens of the current document handed out
  };
  struct MadeCount : tstrhost::TokenSink {
    void take(const tstrhost::TokenView& token) override { made += token.made() ? 1 : 0; }

    uint64_t made = 0;
  };

  int16_t serviceOne();

  OneDocument document_;
  MadeCount count_;
  tstrhost::LiveStream stream_;
};

}  // namespace bench

#endif  // BENCH_COUNTING_STREAM_H
