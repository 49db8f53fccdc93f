// stream.h - a host stream object around one filter stream: it plays the
// stream ahead (a script of upstream tokens) and the stream behind (it records
// what the filter puts and hands made tokens back), and keeps a ledger of
// every token that changes hands.
#ifndef HOST_STREAM_H
#define HOST_STREAM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "driver.h"
#include "filter_module.h"
#include "records.h"
#include "tstr/host.h"
#include "upstream.h"

namespace tstrhost {

/// When the stream hands made tokens back through TstrTokenFree.
enum class ReleasePolicy {
  kImmediate,  // as soon as putToken has recorded them
  kHold,       // when releaseHeld() is called, or on destruction
};

/// How an upstream token came back from the filter.
enum class HandBackRoute {
  kFreeToken,  // through the ops' freeToken (consumed)
  kPutToken,   // through putToken (passed on unchanged)
};

/// One upstream token coming back: `index` counts delivered tokens from 0.
struct HandBack {
  std::size_t index = 0;
  HandBackRoute route = HandBackRoute::kFreeToken;

  bool operator==(const HandBack&) const = default;
};

/// One host stream object and its filter stream. Not copyable or movable:
/// the filter holds the address of its words.
class Stream {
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
  int16_t newStatus() const { return newStatus_; }
  /// The host stream object (TSTR_STREAM_WORDS words).
  TstrWord* object() { return words_; }
  /// The module the stream belongs to.
  const FilterModule& module() const { return module_; }
  /// This stream's handle (word 5), the owner of the tokens the filter makes.
  TstrWord self() const { return self_; }
  /// Owner written into the upstream tokens the script delivers.
  TstrWord upstreamOwner() const { return self() + 1; }

  /// Calls TstrInit with an init record holding `styleDir` in word 7, the open
  /// mode in word 16 and words 2 and 3; the other words are 0.
  int16_t init(const char* styleDir, TstrWord openMode = 0, TstrWord word2 = 0, TstrWord word3 = 0);
  /// Calls TstrInit with a null init record.
  int16_t initNull();
  /// Replaces the script: the following getToken calls deliver `steps`; steps
  /// of an earlier script not used yet are dropped.
  void script(std::vector<Upstream> steps);
  /// One TstrService call.
  int16_t service();
  /// Calls TstrCapabilities with a 2-word record whose word 1 is `*word1` on
  /// entry and is stored back to `*word1`; a null `word1` passes a null record.
  int16_t capabilities(TstrWord* word1);

  /// Tokens recorded by putToken, in order of arrival.
  const std::vector<RecordedToken>& tokens() const { return tokens_; }
  /// Forgets the recorded tokens (not the ledger).
  void clearTokens() { tokens_.clear(); }

  /// Changes when made tokens are handed back.
  void setReleasePolicy(ReleasePolicy policy) { policy_ = policy; }
  /// Made tokens held back under ReleasePolicy::kHold.
  std::size_t heldCount() const { return held_.size(); }
  /// Hands every held token back through TstrTokenFree, in order of arrival;
  /// returns how many.
  std::size_t releaseHeld();

  /// Statuses of every TstrTokenFree call made so far.
  const std::vector<int16_t>& tokenFreeStatuses() const { return tokenFreeStatuses_; }
  /// TstrTokenFree calls that did not return 0.
  std::size_t tokenFreeFailures() const;

  /// Upstream tokens delivered by getToken so far (over all scripts).
  std::size_t deliveredCount() const { return delivered_.size(); }
  /// Every hand-back of a delivered token, in order.
  const std::vector<HandBack>& handBacks() const { return handBacks_; }
  /// Delivered tokens not handed back yet.
  std::size_t unreturnedCount() const;
  /// Misuse seen by the ops of this stream: hand-backs of a token already
  /// handed back, made tokens given to freeToken, tokens putToken received
  /// that were neither made by this stream nor delivered by it, a made token
  /// put twice while held, getToken with a null address.
  std::size_t strayCount() const { return strays_; }
  /// getToken calls after the script was used up (each gave a null token).
  std::size_t pullsPastEnd() const { return pullsPastEnd_; }
  /// Empty when every delivered token came back exactly once, nothing stray
  /// arrived and every TstrTokenFree returned 0; otherwise a description.
  std::string ledgerProblems() const;

  /// Calls of the stream ops that named no live stream or token, process-wide.
  static std::size_t unknownOpsCalls();

 private:
  struct Delivered;

  static const TstrStreamOps kOps;

  static int16_t opsGetToken(TstrWord self, TstrToken** next);
  static void opsFreeToken(TstrToken* token);
  static int opsPutToken(TstrWord self, TstrToken* token);

  int16_t getToken(TstrToken** next);
  void handBack(Delivered& delivered, HandBackRoute route);
  void freeToken(TstrToken* token);
  void putToken(TstrToken* token);
  void releaseMade(TstrToken* token);

  const FilterModule& module_;
  ReleasePolicy policy_;
  TstrWord words_[TSTR_STREAM_WORDS] = {};
  TstrWord self_ = 0;
  int16_t newStatus_ = 0;

  std::vector<Upstream> steps_;
  std::size_t nextStep_ = 0;
  std::vector<std::unique_ptr<Delivered>> delivered_;
  std::unordered_map<const TstrToken*, Delivered*> byToken_;
  std::vector<HandBack> handBacks_;
  std::size_t strays_ = 0;
  std::size_t pullsPastEnd_ = 0;

  std::vector<RecordedToken> tokens_;
  std::vector<TstrToken*> held_;
  std::vector<int16_t> tokenFreeStatuses_;
};

}  // namespace tstrhost

#endif  // HOST_STREAM_H
