// stream.h - the recording host stream of the tests, on the one stream
// protocol of live_stream.h: it plays the stream ahead (a script of upstream
// tokens) and the stream behind (it records what the filter puts and hands
// made tokens back), and keeps a ledger of every token that changes hands.
// Its ops find the stream by its handle through a registry, so that a test
// may drive them by hand, from any thread.
#ifndef HOST_STREAM_H
#define HOST_STREAM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver.h"
#include "filter_module.h"
#include "live_stream.h"
#include "records.h"
#include "tstr/host.h"
#include "upstream.h"

namespace tstrhost {

/// When the stream hands made tokens back through TstrTokenFree.
enum class ReleasePolicy {
  kImmediate,  // as soon as putToken has recorded them
  kHold,       // when releaseHeld() is called, or on destruction
};

/// One upstream token coming back: `index` counts delivered tokens from 0.
struct HandBack {
  std::size_t index = 0;
  HandBackRoute route = HandBackRoute::kFreeToken;

  bool operator==(const HandBack&) const = default;
};

/// One host stream object and its filter stream. Not copyable or movable:
/// the filter holds the address of its words.
class StreamScript;
class StreamRecorder;

/// The script and the recorder of a Stream, made before the LiveStream that
/// plays them (bases are made in order).
struct StreamParts {
  StreamParts();
  ~StreamParts();
  StreamParts(const StreamParts&) = delete;
  StreamParts& operator=(const StreamParts&) = delete;

  std::unique_ptr<StreamScript> ahead;
  std::unique_ptr<StreamRecorder> behind;
};

class Stream : private StreamParts, private LiveStream {
 public:
  /// Builds the host stream object for `driver` and calls TstrNew.
  Stream(const FilterModule& module, const Driver& driver,
         ReleasePolicy policy = ReleasePolicy::kImmediate);
  /// As above with a raw driver handle for word 7 (may be null).
  Stream(const FilterModule& module, void* driverHandle,
         ReleasePolicy policy = ReleasePolicy::kImmediate);
  /// Releases held tokens, calls TstrFree and forgets the stream's tokens.
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  /// Status that TstrNew returned (1 on success).
  using LiveStream::newStatus;
  /// The host stream object (TSTR_STREAM_WORDS words).
  using LiveStream::object;
  /// The module the stream belongs to.
  using LiveStream::module;
  /// This stream's handle (word 5), the owner of the tokens the filter makes.
  using LiveStream::self;
  /// Owner written into the upstream tokens the script delivers.
  TstrWord upstreamOwner() const { return self() + 1; }

  /// Calls TstrInit with an init record holding `styleDir` in word 7, the open
  /// mode in word 16 and words 2 and 3; the other words are 0.
  using LiveStream::init;
  /// Calls TstrInit with a null init record.
  using LiveStream::initNull;
  /// Replaces the script: the following getToken calls deliver `steps`; steps
  /// of an earlier script not used yet are dropped.
  void script(std::vector<Upstream> steps);
  /// One TstrService call.
  int16_t service() { return serviceBound(); }
  /// Calls TstrCapabilities with a 2-word record whose word 1 is `*word1` on
  /// entry and is stored back to `*word1`; a null `word1` passes a null record.
  using LiveStream::capabilities;

  /// Tokens recorded by putToken, in order of arrival.
  const std::vector<RecordedToken>& tokens() const;
  /// Forgets the recorded tokens (not the ledger).
  void clearTokens();

  /// Changes when made tokens are handed back.
  void setReleasePolicy(ReleasePolicy policy);
  /// Made tokens held back under ReleasePolicy::kHold.
  std::size_t heldCount() const { return held().size(); }
  /// Hands every held token back through TstrTokenFree, in order of arrival;
  /// returns how many.
  using LiveStream::releaseHeld;

  /// Statuses of every TstrTokenFree call made so far.
  using LiveStream::tokenFreeStatuses;
  /// TstrTokenFree calls that did not return 0.
  std::size_t tokenFreeFailures() const;

  /// Upstream tokens delivered by getToken so far (over all scripts).
  using LiveStream::deliveredCount;
  /// Every hand-back of a delivered token, in order.
  const std::vector<HandBack>& handBacks() const;
  /// Delivered tokens not handed back yet.
  std::size_t unreturnedCount() const;
  /// Misuse seen by the ops of this stream: hand-backs of a token already
  /// handed back, made tokens given to freeToken, tokens putToken received
  /// that were neither made by this stream nor delivered by it, a made token
  /// put twice while held, getToken with a null address.
  std::size_t strayCount() const { return faults().strays; }
  /// getToken calls after the script was used up (each gave a null token).
  std::size_t pullsPastEnd() const;
  /// Empty when every delivered token came back exactly once, nothing stray
  /// arrived and every TstrTokenFree returned 0; otherwise a description.
  std::string ledgerProblems() const;

  /// Calls of the stream ops that named no live stream or token, process-wide.
  static std::size_t unknownOpsCalls();

 private:
  static const TstrStreamOps kOps;

  static int16_t opsGetToken(TstrWord self, TstrToken** next);
  static void opsFreeToken(TstrToken* token);
  static int opsPutToken(TstrWord self, TstrToken* token);

  Stream(const FilterModule& module, void* driverHandle, ReleasePolicy policy, TstrWord self);
};

}  // namespace tstrhost

#endif  // HOST_STREAM_H
