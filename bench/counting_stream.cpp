// counting_stream.cpp - the counting host stream object.
#include "counting_stream.h"

namespace bench {

namespace {

template <typename T>
TstrWord asWord(T* pointer) {
  return reinterpret_cast<TstrWord>(pointer);
}

}  // namespace

const TstrStreamOps CountingStream::kOps = {nullptr, &CountingStream::opsGetToken,
                                            &CountingStream::opsFreeToken,
                                            &CountingStream::opsPutToken};

CountingStream::CountingStream(const tstrhost::FilterModule& module, const tstrhost::Driver& driver)
    : module_(module) {
  // The stream's own address is its self handle: the ops find it without a lookup.
  words_[TSTR_STREAM_OPS] = asWord(&kOps);
  words_[TSTR_STREAM_SELF] = asWord(this);
  words_[TSTR_STREAM_DRIVER] = asWord(driver.handle());
  newStatus_ = module_.entries().tstrNew(words_);
}

CountingStream::~CountingStream() { module_.entries().tstrFree(words_); }

int16_t CountingStream::init(const char* styleDir) {
  TstrWord record[TSTR_INIT_WORDS] = {};
  record[TSTR_INIT_STYLE_PATH] = asWord(styleDir);
  return module_.entries().tstrInit(words_, record);
}

int16_t CountingStream::serviceText(std::string_view doc) {
  document_ = TstrToken{};
  document_.kind = TSTR_TOK_TEXT;
  document_.dataB = asWord(doc.data());
  document_.dataA = static_cast<TstrWord>(doc.size());
  return serviceOne();
}

int16_t CountingStream::serviceFile(const char* path) {
  document_ = TstrToken{};
  document_.kind = TSTR_TOK_FILE;
  document_.dataA = asWord(path);
  return serviceOne();
}

int16_t CountingStream::serviceOne() {
  end_ = TstrToken{};
  end_.kind = TSTR_TOK_EOF;
  document_.owner = end_.owner = words_[TSTR_STREAM_SELF] + 1;
  delivered_ = 0;
  return module_.entries().tstrService(words_);
}

int16_t CountingStream::opsGetToken(TstrWord self, TstrToken** next) {
  auto* stream = reinterpret_cast<CountingStream*>(self);
  if (next == nullptr) return TSTR_STATUS_BAD_ARG;
  switch (stream->delivered_++) {
    case 0:
      *next = &stream->document_;
      break;
    case 1:
      *next = &stream->end_;
      break;
    default:
      *next = nullptr;
      break;
  }
  return TSTR_STATUS_OK;
}

void CountingStream::opsFreeToken(TstrToken* /*token*/) {
  // The upstream tokens live in the stream object: nothing to release.
}

int CountingStream::opsPutToken(TstrWord self, TstrToken* token) {
  auto* stream = reinterpret_cast<CountingStream*>(self);
  if (token == nullptr || token->owner != self) return 0;  // the end token passed on
  ++stream->made_;
  if (stream->holding_ || (stream->holdEvery_ != 0 && stream->made_ % stream->holdEvery_ == 0)) {
    stream->held_.push_back(token);
    return 0;
  }
  if (stream->module_.entries().tstrTokenFree(stream->words_, token) != TSTR_STATUS_OK) {
    ++stream->releaseFailures_;
  }
  return 0;
}

void CountingStream::releaseHeld() {
  for (TstrToken* token : held_) {
    if (module_.entries().tstrTokenFree(words_, token) != TSTR_STATUS_OK) ++releaseFailures_;
  }
  held_.clear();
}

}  // namespace bench
