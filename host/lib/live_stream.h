// live_stream.h - the lean host stream for real runs: the stream ahead is a
// TokenSource that makes each upstream token when the filter asks for it, the
// stream behind a TokenSink that sees each token as putToken receives it, and
// made tokens go back through TstrTokenFree at once. Nothing is copied or
// recorded, so one stream's memory stays bounded for any document size;
// faults of the token protocol are counted, not described (the recording
// Stream of stream.h does that for the tests).
#ifndef HOST_LIVE_STREAM_H
#define HOST_LIVE_STREAM_H

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "byte_buffer.h"
#include "filter_module.h"
#include "token_view.h"
#include "tstr/host.h"

namespace tstrhost {

/// getToken's status when the source stops the document early (the run is
/// being stopped); TstrService returns it unchanged.
inline constexpr int16_t kStatusSourceStopped = -1000;

/// One upstream token and the bytes it points to; reused from document to
/// document, so its payload keeps its capacity.
struct UpstreamSlot {
  TstrToken token{};
  ByteBuffer payload;  // what a read fills is not zeroed first
  bool out = false;  // delivered and not handed back yet
};

/// The stream ahead.
class TokenSource {
 public:
  virtual ~TokenSource() = default;
  /// Fills `slot` (token zeroed, owner set) with the next upstream token and
  /// returns 0; TSTR_TOK_EOF... is a token like any other. Returns
  /// kNoMoreTokens for a null token, or a status below -1 for getToken to fail with.
  virtual int16_t next(UpstreamSlot& slot) = 0;

  static constexpr int16_t kNoMoreTokens = 1;
};

/// The stream behind. take() must not throw into the filter: an exception is
/// kept by the stream, the rest of the document is stopped, and service()
/// throws it once TstrService has returned.
class TokenSink {
 public:
  virtual ~TokenSink() = default;
  /// One token as putToken received it; `token` lives only during the call.
  virtual void take(const TokenView& token) = 0;
};

/// Token protocol faults seen while a stream served documents.
struct ProtocolFaults {
  std::size_t unreturned = 0;         // upstream tokens never handed back
  std::size_t strays = 0;             // hand-backs of unknown or returned tokens
  std::size_t tokenFreeFailures = 0;  // TstrTokenFree calls that did not return 0

  bool operator==(const ProtocolFaults&) const = default;
};

/// One host stream object on a filter stream. Not copyable or movable: the
/// filter holds the address of its words.
class LiveStream {
 public:
  /// Builds the host stream object with `driverHandle` in word 7; calls TstrNew.
  LiveStream(const FilterModule& module, void* driverHandle);
  /// Calls TstrFree.
  ~LiveStream();
  LiveStream(const LiveStream&) = delete;
  LiveStream& operator=(const LiveStream&) = delete;

  /// Status that TstrNew returned (1 on success).
  int16_t newStatus() const { return newStatus_; }
  /// TstrInit with `styleDir` (may be null) in word 7 and `openMode` in word 16.
  int16_t init(const char* styleDir, TstrWord openMode = 0);
  /// One TstrService with `source` ahead and `sink` behind; returns its status.
  /// Rethrows an exception that the sink threw meanwhile.
  int16_t service(TokenSource& source, TokenSink& sink);
  /// Faults of the last service() call.
  const ProtocolFaults& faults() const { return faults_; }
  /// This stream's handle, the owner of the tokens the filter makes.
  TstrWord self() const { return words_[TSTR_STREAM_SELF]; }

 private:
  static const TstrStreamOps kOps;
  static int16_t opsGetToken(TstrWord self, TstrToken** next);
  static void opsFreeToken(TstrToken* token);
  static int opsPutToken(TstrWord self, TstrToken* token);

  UpstreamSlot* slotOf(const TstrToken* token);
  // Hands `token` to the sink unless it failed; keeps what it throws.
  void deliver(const TokenView& token);

  const FilterModule& module_;
  TstrWord words_[TSTR_STREAM_WORDS] = {};
  int16_t newStatus_ = 0;
  std::vector<std::unique_ptr<UpstreamSlot>> slots_;
  TokenSource* source_ = nullptr;
  TokenSink* sink_ = nullptr;
  std::exception_ptr sinkFailure_;
  ProtocolFaults faults_;
};

}  // namespace tstrhost

#endif  // HOST_LIVE_STREAM_H
