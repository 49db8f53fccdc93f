// live_stream.h - the host side of the stream protocol, the one every host
// stream of ours is built on: the stream ahead is a TokenSource that makes
// each upstream token when the filter asks for it, the stream behind a
// TokenSink that sees each token as putToken receives it, and made tokens go
// back through TstrTokenFree at once (or are held, one in every n). Nothing
// is copied or recorded, so one stream's memory stays bounded for any
// document size; faults of the token protocol are counted, not described.
// The recording Stream of stream.h keeps a ledger on it for the tests, the
// benchmark's CountingStream counts on it.
#ifndef HOST_LIVE_STREAM_H
#define HOST_LIVE_STREAM_H

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "byte_buffer.h"
#include "filter_module.h"
#include "made_tally.h"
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
  ByteBuffer payload;     // what a read fills is not zeroed first
  bool out = false;       // delivered and not handed back yet
  std::size_t index = 0;  // of the tokens the stream delivered, counted from 0
};

/// How an upstream token came back from the filter.
enum class HandBackRoute {
  kFreeToken,  // through the ops' freeToken (consumed)
  kPutToken,   // through putToken (passed on unchanged)
};

/// The stream ahead.
class TokenSource {
 public:
  virtual ~TokenSource() = default;
  /// Fills `slot` (token zeroed, owner set) with the next upstream token and
  /// returns 0; TSTR_TOK_EOF... is a token like any other. Returns
  /// kNoMoreTokens for a null token, or a status below -1 for getToken to fail with.
  virtual int16_t next(UpstreamSlot& slot) = 0;
  /// `slot`'s token came back by `route`: once it was out, or again (a stray).
  virtual void handedBack(UpstreamSlot& /*slot*/, HandBackRoute /*route*/) {}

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
  /// False when the sink has no use for the tokens the filter made: they
  /// then go back without reaching take(), counted only in the stream's
  /// madeTally(). Asked once a service() call.
  virtual bool readsMade() const { return true; }
  /// A token putToken received that is not taken: neither made by this
  /// stream's filter nor an upstream token that is out.
  virtual void stray(const TstrToken& /*token*/) {}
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
  /// Calls TstrFree (held tokens stay held: they come back as orphans).
  ~LiveStream();
  LiveStream(const LiveStream&) = delete;
  LiveStream& operator=(const LiveStream&) = delete;

  /// Status that TstrNew returned (1 on success).
  int16_t newStatus() const { return newStatus_; }
  /// TstrInit with `styleDir` (may be null) in word 7, `openMode` in word 16
  /// and words 2 and 3; the other words are 0.
  int16_t init(const char* styleDir, TstrWord openMode = 0, TstrWord word2 = 0, TstrWord word3 = 0);
  /// TstrInit with a null init record.
  int16_t initNull();
  /// TstrCapabilities with a 2-word record whose word 1 is `*word1` on entry
  /// and is stored back to `*word1`; a null `word1` passes a null record.
  int16_t capabilities(TstrWord* word1);
  /// One TstrService with `source` ahead and `sink` behind; returns its status.
  /// Rethrows an exception that the sink threw meanwhile.
  int16_t service(TokenSource& source, TokenSink& sink);
  /// TstrFree now, before the destructor (whose TstrFree then does nothing).
  void freeStream();
  /// Faults of the last service() call (of the stream's life, with a ledger).
  const ProtocolFaults& faults() const { return faults_; }
  /// Tokens this stream's filter made that putToken received, by kind, in
  /// the last service() call (of the stream's life, with a ledger), whether
  /// or not the sink read them.
  const MadeTally& madeTally() const { return madeTally_; }
  /// This stream's handle, the owner of the tokens the filter makes.
  TstrWord self() const { return words_[TSTR_STREAM_SELF]; }
  /// The host stream object (TSTR_STREAM_WORDS words).
  TstrWord* object() { return words_; }
  /// The module the stream belongs to.
  const FilterModule& module() const { return module_; }

  /// Keeps one made token of every `n` (0: none, 1: all) instead of handing
  /// it back at once; the made tokens are counted while `n` is not 0.
  void setHoldEvery(uint32_t n) {
    holdEvery_ = n;
    quick_ = quick_ && n == 0;
  }
  /// The made tokens kept, in order of arrival.
  const std::vector<TstrToken*>& held() const { return held_; }
  /// Hands every kept token back through TstrTokenFree; returns how many.
  std::size_t releaseHeld();
  /// TstrTokenFree calls that did not return 0, over the stream's life.
  uint64_t releaseFailures() const { return releaseFailures_; }
  /// Upstream tokens delivered over the stream's life.
  std::size_t deliveredCount() const { return delivered_; }

 protected:
  /// A stream with a ledger, for the tests: `ops` and `self` go into the
  /// object, which plays `source` and `sink` whoever calls its ops. Each
  /// upstream token keeps its slot until the stream goes, so a second
  /// hand-back is seen; faults add up over the stream's life; a made token
  /// held twice is a stray; every TstrTokenFree status is kept.
  LiveStream(const FilterModule& module, void* driverHandle, const TstrStreamOps& ops,
             TstrWord self, TokenSource& source, TokenSink& sink);

  /// The ops' work for this stream.
  int16_t getToken(TstrToken** next);
  void freeToken(TstrToken* token);
  void putToken(TstrToken* token);
  /// TstrService with the stream's own source and sink (a stream with a ledger).
  int16_t serviceBound();
  /// A stray seen by ops that named this stream.
  void countStray() { ++faults_.strays; }
  /// Whether `token` is an upstream token this stream delivered.
  bool delivered(const TstrToken* token) { return slotOf(token) != nullptr; }
  /// Statuses of every TstrTokenFree call (a stream with a ledger).
  const std::vector<int16_t>& tokenFreeStatuses() const { return freeStatuses_; }

 private:
  static const TstrStreamOps kOps;
  static int16_t opsGetToken(TstrWord self, TstrToken** next);
  static void opsFreeToken(TstrToken* token);
  static int opsPutToken(TstrWord self, TstrToken* token);

  UpstreamSlot* slotOf(const TstrToken* token);
  UpstreamSlot* freeSlot();
  // putToken's work: put() has the way of a made token that is only counted
  // and goes back at once, putAny() every case.
  void put(TstrToken* token);
  void putAny(TstrToken* token);
  bool inSlots(const TstrToken* token) const;
  // Hands `token` to the sink unless it failed; keeps what it throws.
  void deliver(const TokenView& token);
  // Counts a stray and shows it to the sink, as deliver() does.
  void deliverStray(const TstrToken& token);
  void releaseMade(TstrToken* token);
  void hold(TstrToken* token);
  void tokenFree(TstrToken* token);
  void noteTokenFree(int16_t status);

  const FilterModule& module_;
  const TstrTokenFreeFn tstrTokenFree_;  // the module's, called for every made token
  const bool ledger_;
  TstrWord words_[TSTR_STREAM_WORDS] = {};
  int16_t newStatus_ = 0;
  std::vector<std::unique_ptr<UpstreamSlot>> slots_;
  std::uintptr_t slotsLow_ = UINTPTR_MAX;  // the lowest and the highest address of a slot's token
  std::uintptr_t slotsHigh_ = 0;
  std::unordered_map<const TstrToken*, UpstreamSlot*> slotByToken_;  // with a ledger
  std::size_t delivered_ = 0;
  TokenSource* source_ = nullptr;
  TokenSink* sink_ = nullptr;
  bool sinkReadsMade_ = true;  // the sink's readsMade()
  bool quick_ = false;         // made tokens take put()'s short way
  MadeTally madeTally_;
  std::exception_ptr sinkFailure_;
  ProtocolFaults faults_;
  uint32_t holdEvery_ = 0;
  uint64_t madeWhileHolding_ = 0;
  std::vector<TstrToken*> held_;
  uint64_t releaseFailures_ = 0;
  std::vector<int16_t> freeStatuses_;  // with a ledger
};

}  // namespace tstrhost

#endif  // HOST_LIVE_STREAM_H
