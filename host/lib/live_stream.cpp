// live_stream.cpp - the ops of the lean stream. The filter calls them on the
// thread that called TstrService, so the stream being served is found through
// a thread-local pointer instead of a locked registry.
#include "live_stream.h"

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

LiveStream::LiveStream(const FilterModule& module, void* driverHandle) : module_(module) {
  // The object's own address is its handle: unique while it lives.
  words_[TSTR_STREAM_OPS] = reinterpret_cast<TstrWord>(&kOps);
  words_[TSTR_STREAM_SELF] = reinterpret_cast<TstrWord>(this);
  words_[TSTR_STREAM_DRIVER] = reinterpret_cast<TstrWord>(driverHandle);
  newStatus_ = module_.entries().tstrNew(words_);
}

LiveStream::~LiveStream() { module_.entries().tstrFree(words_); }

int16_t LiveStream::init(const char* styleDir, TstrWord openMode) {
  TstrWord record[TSTR_INIT_WORDS] = {};
  record[TSTR_INIT_STYLE_PATH] = reinterpret_cast<TstrWord>(styleDir);
  record[TSTR_INIT_OPEN_MODE] = openMode;
  return module_.entries().tstrInit(words_, record);
}

int16_t LiveStream::service(TokenSource& source, TokenSink& sink) {
  faults_ = ProtocolFaults{};
  sinkFailure_ = nullptr;
  source_ = &source;
  sink_ = &sink;
  int16_t status = 0;
  {
    Serving serving(this);
    status = module_.entries().tstrService(words_);
  }
  source_ = nullptr;
  sink_ = nullptr;
  for (const auto& slot : slots_) {
    if (!slot->out) continue;
    ++faults_.unreturned;
    slot->out = false;
  }
  if (sinkFailure_) std::rethrow_exception(sinkFailure_);
  return status;
}

// Inline: putToken asks it for every token.
inline UpstreamSlot* LiveStream::slotOf(const TstrToken* token) {
  for (auto& slot : slots_) {
    if (&slot->token == token) return slot.get();
  }
  return nullptr;
}

inline void LiveStream::deliver(const TokenView& token) {
  if (sinkFailure_) return;
  try {
    sink_->take(token);
  } catch (...) {
    sinkFailure_ = std::current_exception();
  }
}

int16_t LiveStream::opsGetToken(TstrWord self, TstrToken** next) {
  LiveStream* stream = tServing;
  if (next != nullptr) *next = nullptr;
  if (stream == nullptr || stream->self() != self || next == nullptr) {
    if (stream != nullptr) ++stream->faults_.strays;
    return TSTR_STATUS_BAD_ARG;
  }
  if (stream->sinkFailure_) return kStatusSourceStopped;
  try {
    UpstreamSlot* slot = nullptr;
    for (auto& candidate : stream->slots_) {
      if (!candidate->out) {
        slot = candidate.get();
        break;
      }
    }
    if (slot == nullptr) {
      stream->slots_.push_back(std::make_unique<UpstreamSlot>());
      slot = stream->slots_.back().get();
    }
    slot->token = TstrToken{};
    // Upstream tokens carry an owner of their own, never this stream's self.
    slot->token.owner = self + 1;
    const int16_t status = stream->source_->next(*slot);
    if (status == TokenSource::kNoMoreTokens) return TSTR_STATUS_OK;
    if (status != TSTR_STATUS_OK) return status;
    slot->out = true;
    *next = &slot->token;
    return TSTR_STATUS_OK;
  } catch (...) {
    stream->sinkFailure_ = std::current_exception();
    return kStatusSourceStopped;
  }
}

void LiveStream::opsFreeToken(TstrToken* token) {
  LiveStream* stream = tServing;
  if (stream == nullptr) return;
  UpstreamSlot* slot = stream->slotOf(token);
  if (slot == nullptr || !slot->out) {
    ++stream->faults_.strays;
    return;
  }
  slot->out = false;
}

int LiveStream::opsPutToken(TstrWord self, TstrToken* token) {
  LiveStream* const stream = tServing;
  if (stream == nullptr || stream->self() != self) {
    if (stream != nullptr) ++stream->faults_.strays;
    return 0;
  }
  if (token == nullptr) {
    stream->deliver(TokenView::of(token, TokenOrigin::kNullEnd));
    return 0;
  }
  UpstreamSlot* const slot = stream->slotOf(token);
  if (slot == nullptr) {
    // Not an upstream token: it must be one this stream's filter made.
    if (token->owner != self) {
      ++stream->faults_.strays;
      return 0;
    }
    stream->deliver(TokenView::of(token, TokenOrigin::kMade));
    if (stream->module_.entries().tstrTokenFree(stream->words_, token) != TSTR_STATUS_OK) {
      ++stream->faults_.tokenFreeFailures;
    }
    return 0;
  }
  if (!slot->out) {
    ++stream->faults_.strays;
    return 0;
  }
  stream->deliver(TokenView::of(token, TokenOrigin::kPassedOn));
  slot->out = false;
  return 0;
}

}  // namespace tstrhost
