// live_stream.cpp - the ops of the lean stream. The filter calls them on the
// thread that called TstrService, so the stream being served is found through
// a thread-local pointer instead of a locked registry.
#include "live_stream.h"

#include <algorithm>
#include <utility>

namespace tstrhost {
namespace {

thread_local LiveStream* tServing = nullptr;

// Sets the stream being served on this thread for one TstrService call.
class Serving {
 public:
  explicit Serving(LiveStream* stream) : previous_(tServing) { tServing = stream; }
  ~Serving() { tServing = previous_; }
  Serving(const Serving&) = delete;
  Serving& operator=(const Serving&) = delete;

 private:
  LiveStream* previous_;
};

}  // namespace

const TstrStreamOps LiveStream::kOps = {nullptr, &LiveStream::opsGetToken,
                                        &LiveStream::opsFreeToken, &LiveStream::opsPutToken};

LiveStream::LiveStream(const FilterModule& module, void* driverHandle)
    : module_(module), tstrTokenFree_(module.entries().tstrTokenFree), ledger_(false) {
  // The object's own address is its handle: unique while it lives.
  words_[TSTR_STREAM_OPS] = reinterpret_cast<TstrWord>(&kOps);
  words_[TSTR_STREAM_SELF] = reinterpret_cast<TstrWord>(this);
  words_[TSTR_STREAM_DRIVER] = reinterpret_cast<TstrWord>(driverHandle);
  newStatus_ = module_.entries().tstrNew(words_);
}

LiveStream::LiveStream(const FilterModule& module, void* driverHandle, const TstrStreamOps& ops,
                       TstrWord self, TokenSource& source, TokenSink& sink)
    : module_(module),
      tstrTokenFree_(module.entries().tstrTokenFree),
      ledger_(true),
      source_(&source),
      sink_(&sink) {
  words_[TSTR_STREAM_OPS] = reinterpret_cast<TstrWord>(&ops);
  words_[TSTR_STREAM_SELF] = self;
  words_[TSTR_STREAM_DRIVER] = reinterpret_cast<TstrWord>(driverHandle);
  newStatus_ = module_.entries().tstrNew(words_);
}

LiveStream::~LiveStream() { module_.entries().tstrFree(words_); }

void LiveStream::freeStream() { module_.entries().tstrFree(words_); }

int16_t LiveStream::init(const char* styleDir, TstrWord openMode, TstrWord word2, TstrWord word3) {
  TstrWord record[TSTR_INIT_WORDS] = {};
  record[TSTR_INIT_WORD2] = word2;
  record[TSTR_INIT_WORD3] = word3;
  record[TSTR_INIT_STYLE_PATH] = reinterpret_cast<TstrWord>(styleDir);
  record[TSTR_INIT_OPEN_MODE] = openMode;
  return module_.entries().tstrInit(words_, record);
}

int16_t LiveStream::initNull() { return module_.entries().tstrInit(words_, nullptr); }

int16_t LiveStream::capabilities(TstrWord* word1) {
  if (word1 == nullptr) return module_.entries().tstrCapabilities(words_, nullptr);
  TstrWord record[TSTR_CAPS_WORDS] = {0, *word1};
  const int16_t status = module_.entries().tstrCapabilities(words_, record);
  *word1 = record[TSTR_CAPS_VALUE];
  return status;
}

int16_t LiveStream::service(TokenSource& source, TokenSink& sink) {
  faults_ = ProtocolFaults{};
  madeTally_.clear();
  source_ = &source;
  sink_ = &sink;
  const int16_t status = serviceBound();
  source_ = nullptr;
  sink_ = nullptr;
  quick_ = false;
  for (const auto& slot : slots_) {
    if (!slot->out) continue;
    ++faults_.unreturned;
    slot->out = false;
  }
  if (sinkFailure_) std::rethrow_exception(std::exchange(sinkFailure_, nullptr));
  return status;
}

int16_t LiveStream::serviceBound() {
  sinkFailure_ = nullptr;
  sinkReadsMade_ = sink_->readsMade();
  quick_ = !ledger_ && holdEvery_ == 0 && !sinkReadsMade_;
  Serving serving(this);
  return module_.entries().tstrService(words_);
}

std::size_t LiveStream::releaseHeld() {
  std::vector<TstrToken*> returning;
  returning.swap(held_);
  for (TstrToken* token : returning) tokenFree(token);
  return returning.size();
}

// Inline: putToken asks it for every token.
inline UpstreamSlot* LiveStream::slotOf(const TstrToken* token) {
  if (ledger_) {
    const auto found = slotByToken_.find(token);
    return found == slotByToken_.end() ? nullptr : found->second;
  }
  for (auto& slot : slots_) {
    if (&slot->token == token) return slot.get();
  }
  return nullptr;
}

// A slot for the next upstream token: one that is back, or with a ledger
// one never delivered.
UpstreamSlot* LiveStream::freeSlot() {
  if (ledger_) {
    if (!slots_.empty() && slots_.back()->index == delivered_) return slots_.back().get();
  } else {
    for (auto& slot : slots_) {
      if (!slot->out) return slot.get();
    }
  }
  slots_.push_back(std::make_unique<UpstreamSlot>());
  slots_.back()->index = delivered_;
  const auto at = reinterpret_cast<std::uintptr_t>(&slots_.back()->token);
  slotsLow_ = std::min(slotsLow_, at);
  slotsHigh_ = std::max(slotsHigh_, at);
  return slots_.back().get();
}

inline void LiveStream::deliver(const TokenView& token) {
  if (sinkFailure_) return;
  try {
    sink_->take(token);
  } catch (...) {
    sinkFailure_ = std::current_exception();
  }
}

void LiveStream::deliverStray(const TstrToken& token) {
  ++faults_.strays;
  if (sinkFailure_) return;
  try {
    sink_->stray(token);
  } catch (...) {
    sinkFailure_ = std::current_exception();
  }
}

inline void LiveStream::tokenFree(TstrToken* token) {
  const int16_t status = tstrTokenFree_(words_, token);
  if (status != TSTR_STATUS_OK || ledger_) noteTokenFree(status);
}

[[gnu::noinline]] void LiveStream::noteTokenFree(int16_t status) {
  if (status != TSTR_STATUS_OK) {
    ++faults_.tokenFreeFailures;
    ++releaseFailures_;
  }
  if (ledger_) freeStatuses_.push_back(status);
}

inline void LiveStream::releaseMade(TstrToken* token) {
  if (holdEvery_ != 0 && ++madeWhileHolding_ % holdEvery_ == 0) return hold(token);
  tokenFree(token);
}

[[gnu::noinline]] void LiveStream::hold(TstrToken* token) {
  if (ledger_) {
    for (const TstrToken* kept : held_) {
      if (kept == token) {
        ++faults_.strays;
        return;
      }
    }
  }
  held_.push_back(token);
}

int16_t LiveStream::getToken(TstrToken** next) {
  if (next == nullptr) {
    ++faults_.strays;
    return TSTR_STATUS_BAD_ARG;
  }
  *next = nullptr;
  if (sinkFailure_) return kStatusSourceStopped;
  try {
    UpstreamSlot* slot = freeSlot();
    slot->token = TstrToken{};
    // Upstream tokens carry an owner of their own, never this stream's self.
    slot->token.owner = self() + 1;
    slot->index = delivered_;
    const int16_t status = source_->next(*slot);
    if (status == TokenSource::kNoMoreTokens) return TSTR_STATUS_OK;
    if (status != TSTR_STATUS_OK) return status;
    slot->out = true;
    ++delivered_;
    if (ledger_) slotByToken_[&slot->token] = slot;
    *next = &slot->token;
    return TSTR_STATUS_OK;
  } catch (...) {
    sinkFailure_ = std::current_exception();
    return kStatusSourceStopped;
  }
}

void LiveStream::freeToken(TstrToken* token) {
  UpstreamSlot* slot = slotOf(token);
  if (slot == nullptr) {
    ++faults_.strays;
    return;
  }
  if (!slot->out) {
    ++faults_.strays;
  } else {
    slot->out = false;
  }
  source_->handedBack(*slot, HandBackRoute::kFreeToken);
}

// Whether `token` is the token of one of the stream's upstream slots (the
// slots of every token delivered are kept, with a ledger or without). A
// token outside the span of the slots' addresses is none of them.
inline bool LiveStream::inSlots(const TstrToken* token) const {
  const auto at = reinterpret_cast<std::uintptr_t>(token);
  if (at < slotsLow_ || at > slotsHigh_) return false;
  for (const auto& slot : slots_) {
    if (&slot->token == token) return true;
  }
  return false;
}

// Nearly every token is one the filter made. When the sink reads none, the
// stream keeps no ledger and holds none, such a token is counted and goes
// back at once; every other case is putAny's.
inline void LiveStream::put(TstrToken* token) {
  if (quick_ && token != nullptr && token->owner == self() && !inSlots(token)) {
    madeTally_.add(token->kind);
    const int16_t status = tstrTokenFree_(words_, token);
    if (status != TSTR_STATUS_OK) noteTokenFree(status);
    return;
  }
  putAny(token);
}

void LiveStream::putToken(TstrToken* token) { put(token); }

[[gnu::noinline]] void LiveStream::putAny(TstrToken* token) {
  if (token == nullptr) {
    deliver(TokenView::of(token, TokenOrigin::kNullEnd));
    return;
  }
  UpstreamSlot* const slot = slotOf(token);
  if (slot == nullptr) {
    // Not an upstream token: it must be one this stream's filter made.
    if (token->owner != self()) {
      deliverStray(*token);
      return;
    }
    madeTally_.add(token->kind);
    if (sinkReadsMade_) deliver(TokenView::of(token, TokenOrigin::kMade));
    releaseMade(token);
    return;
  }
  if (!slot->out) {
    deliverStray(*token);
  } else {
    deliver(TokenView::of(token, TokenOrigin::kPassedOn));
    slot->out = false;
  }
  source_->handedBack(*slot, HandBackRoute::kPutToken);
}

int16_t LiveStream::opsGetToken(TstrWord self, TstrToken** next) {
  LiveStream* stream = tServing;
  if (next != nullptr) *next = nullptr;
  if (stream == nullptr || stream->self() != self) {
    if (stream != nullptr) ++stream->faults_.strays;
    return TSTR_STATUS_BAD_ARG;
  }
  return stream->getToken(next);
}

void LiveStream::opsFreeToken(TstrToken* token) {
  if (LiveStream* stream = tServing) stream->freeToken(token);
}

int LiveStream::opsPutToken(TstrWord self, TstrToken* token) {
  LiveStream* const stream = tServing;
  if (stream == nullptr || stream->self() != self) {
    if (stream != nullptr) ++stream->faults_.strays;
    return 0;
  }
  stream->put(token);
  return 0;
}

}  // namespace tstrhost
