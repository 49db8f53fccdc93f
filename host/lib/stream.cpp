// stream.cpp - the host stream object: ops that play the stream ahead from a
// script and the stream behind as a recorder, with a ledger of hand-backs.
#include "stream.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace tstrhost {

/// One upstream token handed out by getToken. The record stays until the
/// stream dies so that a second hand-back is recognised; the payload goes at
/// the first hand-back, so that a filter reading it afterwards is caught by
/// the sanitizers.
struct Stream::Delivered {
  TstrToken token{};
  std::unique_ptr<char[]> payload;
  std::size_t index = 0;
  std::size_t returns = 0;
};

namespace {

// Which stream a self handle or a delivered token belongs to. Streams may live
// on several threads, so every lookup takes the lock.
struct Registry {
  std::mutex mutex;
  std::unordered_map<TstrWord, Stream*> streams;
  std::unordered_map<const TstrToken*, Stream*> tokens;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

Stream* streamOfSelf(TstrWord self) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  const auto found = r.streams.find(self);
  return found == r.streams.end() ? nullptr : found->second;
}

Stream* streamOfToken(const TstrToken* token) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  const auto found = r.tokens.find(token);
  return found == r.tokens.end() ? nullptr : found->second;
}

// Self handles: far from small numbers, and spaced so that self + 1, the owner
// of upstream tokens, is never another stream's self.
constexpr TstrWord kFirstSelf = 0x10000;
constexpr TstrWord kSelfStep = 0x10;
std::atomic<TstrWord> gNextSelf{kFirstSelf};
std::atomic<std::size_t> gUnknownOpsCalls{0};

// A copy of `length` bytes; a fresh block even for 0 bytes, so that every
// upstream token has a payload of its own.
std::unique_ptr<char[]> copyBytes(const std::string& bytes, std::size_t length) {
  std::unique_ptr<char[]> block(new char[length]);
  std::memcpy(block.get(), bytes.data(), std::min(length, bytes.size()));
  if (length > bytes.size()) block[bytes.size()] = '\0';
  return block;
}

template <typename T>
TstrWord asWord(T* pointer) {
  return reinterpret_cast<TstrWord>(pointer);
}

}  // namespace

const TstrStreamOps Stream::kOps = {nullptr, &Stream::opsGetToken, &Stream::opsFreeToken,
                                    &Stream::opsPutToken};

Stream::Stream(const FilterModule& module, const Driver& driver, ReleasePolicy policy)
    : Stream(module, driver.handle(), policy) {}

Stream::Stream(const FilterModule& module, void* driverHandle, ReleasePolicy policy)
    : module_(module), policy_(policy) {
  self_ = gNextSelf.fetch_add(kSelfStep);
  words_[TSTR_STREAM_OPS] = asWord(&kOps);
  words_[TSTR_STREAM_SELF] = self_;
  words_[TSTR_STREAM_DRIVER] = asWord(driverHandle);
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.streams[self_] = this;
  }
  newStatus_ = module_.entries().tstrNew(words_);
}

Stream::~Stream() {
  releaseHeld();
  module_.entries().tstrFree(words_);
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.streams.erase(self_);
  for (const auto& delivered : delivered_) r.tokens.erase(&delivered->token);
}

int16_t Stream::init(const char* styleDir, TstrWord openMode, TstrWord word2, TstrWord word3) {
  TstrWord record[TSTR_INIT_WORDS] = {};
  record[TSTR_INIT_WORD2] = word2;
  record[TSTR_INIT_WORD3] = word3;
  record[TSTR_INIT_STYLE_PATH] = asWord(styleDir);
  record[TSTR_INIT_OPEN_MODE] = openMode;
  return module_.entries().tstrInit(words_, record);
}

int16_t Stream::initNull() { return module_.entries().tstrInit(words_, nullptr); }

void Stream::script(std::vector<Upstream> steps) {
  steps_ = std::move(steps);
  nextStep_ = 0;
}

int16_t Stream::service() { return module_.entries().tstrService(words_); }

int16_t Stream::capabilities(TstrWord* word1) {
  if (word1 == nullptr) return module_.entries().tstrCapabilities(words_, nullptr);
  TstrWord record[TSTR_CAPS_WORDS] = {0, *word1};
  const int16_t status = module_.entries().tstrCapabilities(words_, record);
  *word1 = record[TSTR_CAPS_VALUE];
  return status;
}

std::size_t Stream::releaseHeld() {
  std::vector<TstrToken*> held;
  held.swap(held_);
  for (TstrToken* token : held) {
    tokenFreeStatuses_.push_back(module_.entries().tstrTokenFree(words_, token));
  }
  return held.size();
}

std::size_t Stream::tokenFreeFailures() const {
  std::size_t failures = 0;
  for (int16_t status : tokenFreeStatuses_) failures += status != TSTR_STATUS_OK ? 1 : 0;
  return failures;
}

std::size_t Stream::unreturnedCount() const {
  std::size_t unreturned = 0;
  for (const auto& delivered : delivered_) unreturned += delivered->returns == 0 ? 1 : 0;
  return unreturned;
}

std::string Stream::ledgerProblems() const {
  std::string problems;
  const auto add = [&problems](const std::string& line) {
    if (!problems.empty()) problems += "; ";
    problems += line;
  };
  std::string unreturned;
  std::string twice;
  for (const auto& delivered : delivered_) {
    if (delivered->returns == 0) unreturned += " " + std::to_string(delivered->index);
    if (delivered->returns > 1) twice += " " + std::to_string(delivered->index);
  }
  if (!unreturned.empty()) add("upstream tokens never handed back:" + unreturned);
  if (!twice.empty()) add("upstream tokens handed back more than once:" + twice);
  if (strays_ != 0) add(std::to_string(strays_) + " stray token operations");
  if (tokenFreeFailures() != 0) {
    std::string statuses;
    for (int16_t status : tokenFreeStatuses_) {
      if (status != TSTR_STATUS_OK) statuses += " " + std::to_string(status);
    }
    add("TstrTokenFree failed:" + statuses);
  }
  return problems;
}

std::size_t Stream::unknownOpsCalls() { return gUnknownOpsCalls.load(); }

int16_t Stream::opsGetToken(TstrWord self, TstrToken** next) {
  Stream* stream = streamOfSelf(self);
  if (stream == nullptr) {
    ++gUnknownOpsCalls;
    if (next != nullptr) *next = nullptr;
    return TSTR_STATUS_BAD_ARG;
  }
  try {
    return stream->getToken(next);
  } catch (...) {
    if (next != nullptr) *next = nullptr;
    return TSTR_STATUS_NO_MEMORY;
  }
}

void Stream::opsFreeToken(TstrToken* token) {
  if (Stream* stream = streamOfToken(token)) {
    stream->freeToken(token);
    return;
  }
  // Not an upstream token: perhaps one the filter made, named by its owner.
  if (token != nullptr) {
    if (Stream* stream = streamOfSelf(token->owner)) {
      ++stream->strays_;
      return;
    }
  }
  ++gUnknownOpsCalls;
}

int Stream::opsPutToken(TstrWord self, TstrToken* token) {
  Stream* stream = streamOfSelf(self);
  if (stream == nullptr) {
    ++gUnknownOpsCalls;
    return 0;
  }
  try {
    stream->putToken(token);
  } catch (...) {
    // Out of memory while recording: nothing may cross back into the filter.
  }
  return 0;
}

int16_t Stream::getToken(TstrToken** next) {
  if (next == nullptr) {
    ++strays_;
    return TSTR_STATUS_BAD_ARG;
  }
  *next = nullptr;
  if (nextStep_ >= steps_.size()) {
    ++pullsPastEnd_;
    return TSTR_STATUS_OK;
  }
  const Upstream& step = steps_[nextStep_++];
  if (step.action == UpstreamAction::kFail) return step.status;
  if (step.action == UpstreamAction::kNullToken) return TSTR_STATUS_OK;

  auto delivered = std::make_unique<Delivered>();
  TstrToken& token = delivered->token;
  token.owner = upstreamOwner();
  token.kind = step.kind;
  const std::size_t size = step.bytes.size();
  switch (step.kind) {
    case TSTR_TOK_TEXT:
      delivered->payload = copyBytes(step.bytes, size);
      token.dataB = asWord(delivered->payload.get());
      token.dataA = static_cast<TstrWord>(size);
      break;
    case TSTR_TOK_LINE:
      // An empty measured line has textLen 0, which says the text is
      // NUL-terminated: every line text gets its NUL.
      delivered->payload = copyBytes(step.bytes, size + 1);
      token.text = delivered->payload.get();
      token.textLen = step.measured ? static_cast<uint32_t>(size) : 0;
      break;
    case TSTR_TOK_FILE:
      delivered->payload = copyBytes(step.bytes, size + 1);
      token.dataA = asWord(delivered->payload.get());
      token.dataB = step.dataB;
      token.dataC = step.dataC;
      break;
    default:
      token.dataA = step.dataA;
      token.dataB = step.dataB;
      token.dataC = step.dataC;
      token.dataD = step.dataD;
      break;
  }
  delivered->index = delivered_.size();
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.tokens[&token] = this;
  }
  byToken_[&token] = delivered.get();
  delivered_.push_back(std::move(delivered));
  *next = &token;
  return TSTR_STATUS_OK;
}

void Stream::handBack(Delivered& delivered, HandBackRoute route) {
  handBacks_.push_back(HandBack{delivered.index, route});
  if (++delivered.returns > 1) {
    ++strays_;
    return;
  }
  delivered.payload.reset();
}

void Stream::freeToken(TstrToken* token) {
  const auto found = byToken_.find(token);
  if (found == byToken_.end()) {
    ++strays_;
    return;
  }
  handBack(*found->second, HandBackRoute::kFreeToken);
}

void Stream::putToken(TstrToken* token) {
  RecordedToken record;
  if (token == nullptr) {
    record.isNull = true;
    tokens_.push_back(std::move(record));
    return;
  }
  const auto found = byToken_.find(token);
  const bool delivered = found != byToken_.end();
  const bool made = token->owner == self_;
  if (made) {
    record = recordMadeToken(*token);
  } else {
    record.kind = token->kind;
    record.flags = token->flags;
    record.owner = token->owner;
    record.dataA = token->dataA;
    record.dataB = token->dataB;
    record.dataC = token->dataC;
    record.dataD = token->dataD;
    record.textLen = token->textLen;
    record.textNull = token->text == nullptr;
    // An upstream token's payload is read only while it is known to be alive.
    const bool readable = delivered && found->second->returns == 0;
    if (readable && token->text != nullptr) record.text.assign(token->text, token->textLen);
  }
  tokens_.push_back(std::move(record));

  if (made) {
    releaseMade(token);
  } else if (delivered) {
    handBack(*found->second, HandBackRoute::kPutToken);
  } else {
    ++strays_;
  }
}

void Stream::releaseMade(TstrToken* token) {
  if (policy_ == ReleasePolicy::kImmediate) {
    tokenFreeStatuses_.push_back(module_.entries().tstrTokenFree(words_, token));
    return;
  }
  for (const TstrToken* held : held_) {
    if (held == token) {
      ++strays_;
      return;
    }
  }
  held_.push_back(token);
}

}  // namespace tstrhost
