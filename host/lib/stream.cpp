// stream.cpp - the recording host stream: a script ahead and a recorder
// behind on the one stream protocol, ops that find the stream through a
// registry, and the ledger of hand-backs.
#include "stream.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace tstrhost {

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

/// The stream ahead: the script's steps, one a getToken. A delivered token's
/// payload is a block of its own, a fresh one even for 0 bytes; it goes at
/// its first hand-back, so that a filter reading it
/// afterwards is caught by the sanitizers.
class StreamScript : public TokenSource {
 public:
  int16_t next(UpstreamSlot& slot) override;
  void handedBack(UpstreamSlot& slot, HandBackRoute route) override;

  Stream* stream = nullptr;
  std::vector<Upstream> steps;
  std::size_t nextStep = 0;
  std::size_t pullsPastEnd = 0;
  std::vector<std::unique_ptr<char[]>> payloads;  // by delivered index
  std::vector<std::size_t> returns;               // by delivered index
  std::vector<const TstrToken*> registered;
  std::vector<HandBack> handBacks;
};

/// The stream behind: a copy of every token putToken receives.
class StreamRecorder : public TokenSink {
 public:
  void take(const TokenView& token) override;
  // Its text is not read: the token may be gone.
  void stray(const TstrToken& token) override { tokens.push_back(recordPassedToken(token, false)); }

  std::vector<RecordedToken> tokens;
};

int16_t StreamScript::next(UpstreamSlot& slot) {
  if (nextStep >= steps.size()) {
    ++pullsPastEnd;
    return kNoMoreTokens;
  }
  const Upstream& step = steps[nextStep++];
  if (step.action == UpstreamAction::kFail) {
    return step.status == TSTR_STATUS_OK ? kNoMoreTokens : step.status;
  }
  if (step.action == UpstreamAction::kNullToken) return kNoMoreTokens;

  TstrToken& token = slot.token;
  token.kind = step.kind;
  const std::size_t size = step.bytes.size();
  std::unique_ptr<char[]> payload;
  switch (step.kind) {
    case TSTR_TOK_TEXT:
      payload = copyBytes(step.bytes, size);
      token.dataB = asWord(payload.get());
      token.dataA = static_cast<TstrWord>(size);
      break;
    case TSTR_TOK_LINE:
      // An empty measured line has textLen 0, which says the text is
      // NUL-terminated: every line text gets its NUL.
      payload = copyBytes(step.bytes, size + 1);
      token.text = payload.get();
      token.textLen = step.measured ? static_cast<uint32_t>(size) : 0;
      break;
    case TSTR_TOK_FILE:
      payload = copyBytes(step.bytes, size + 1);
      token.dataA = asWord(payload.get());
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
  payloads.push_back(std::move(payload));
  returns.push_back(0);
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.tokens[&token] = stream;
  }
  registered.push_back(&token);
  return TSTR_STATUS_OK;
}

void StreamScript::handedBack(UpstreamSlot& slot, HandBackRoute route) {
  handBacks.push_back(HandBack{slot.index, route});
  if (++returns[slot.index] == 1) payloads[slot.index].reset();
}

void StreamRecorder::take(const TokenView& token) {
  if (token.isNull()) {
    RecordedToken record;
    record.isNull = true;
    tokens.push_back(std::move(record));
  } else if (token.made()) {
    tokens.push_back(recordMadeToken(*token.live));
  } else {
    tokens.push_back(recordPassedToken(*token.live, true));
  }
}

StreamParts::StreamParts()
    : ahead(std::make_unique<StreamScript>()), behind(std::make_unique<StreamRecorder>()) {}

StreamParts::~StreamParts() = default;

const TstrStreamOps Stream::kOps = {nullptr, &Stream::opsGetToken, &Stream::opsFreeToken,
                                    &Stream::opsPutToken};

Stream::Stream(const FilterModule& module, const Driver& driver, ReleasePolicy policy)
    : Stream(module, driver.handle(), policy) {}

Stream::Stream(const FilterModule& module, void* driverHandle, ReleasePolicy policy)
    : Stream(module, driverHandle, policy, gNextSelf.fetch_add(kSelfStep)) {}

Stream::Stream(const FilterModule& module, void* driverHandle, ReleasePolicy policy, TstrWord self)
    : LiveStream(module, driverHandle, kOps, self, *ahead, *behind) {
  ahead->stream = this;
  setReleasePolicy(policy);
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.streams[self] = this;
}

Stream::~Stream() {
  releaseHeld();
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.streams.erase(self());
  for (const TstrToken* token : ahead->registered) r.tokens.erase(token);
}

void Stream::script(std::vector<Upstream> steps) {
  ahead->steps = std::move(steps);
  ahead->nextStep = 0;
}

const std::vector<RecordedToken>& Stream::tokens() const { return behind->tokens; }

void Stream::clearTokens() { behind->tokens.clear(); }

void Stream::setReleasePolicy(ReleasePolicy policy) {
  setHoldEvery(policy == ReleasePolicy::kHold ? 1 : 0);
}

std::size_t Stream::tokenFreeFailures() const {
  std::size_t failures = 0;
  for (int16_t status : tokenFreeStatuses()) failures += status != TSTR_STATUS_OK ? 1 : 0;
  return failures;
}

const std::vector<HandBack>& Stream::handBacks() const { return ahead->handBacks; }

std::size_t Stream::unreturnedCount() const {
  std::size_t unreturned = 0;
  for (std::size_t returns : ahead->returns) unreturned += returns == 0 ? 1 : 0;
  return unreturned;
}

std::size_t Stream::pullsPastEnd() const { return ahead->pullsPastEnd; }

std::string Stream::ledgerProblems() const {
  std::string problems;
  const auto add = [&problems](const std::string& line) {
    if (!problems.empty()) problems += "; ";
    problems += line;
  };
  std::string unreturned;
  std::string twice;
  const std::vector<std::size_t>& returns = ahead->returns;
  for (std::size_t index = 0; index < returns.size(); ++index) {
    if (returns[index] == 0) unreturned += " " + std::to_string(index);
    if (returns[index] > 1) twice += " " + std::to_string(index);
  }
  if (!unreturned.empty()) add("upstream tokens never handed back:" + unreturned);
  if (!twice.empty()) add("upstream tokens handed back more than once:" + twice);
  if (strayCount() != 0) add(std::to_string(strayCount()) + " stray token operations");
  if (tokenFreeFailures() != 0) {
    std::string statuses;
    for (int16_t status : tokenFreeStatuses()) {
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
  return stream->getToken(next);
}

void Stream::opsFreeToken(TstrToken* token) {
  if (Stream* stream = streamOfToken(token)) {
    stream->freeToken(token);
    return;
  }
  // Not an upstream token: perhaps one the filter made, named by its owner.
  if (token != nullptr) {
    if (Stream* stream = streamOfSelf(token->owner)) {
      stream->countStray();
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
  stream->putToken(token);
  return 0;
}

}  // namespace tstrhost
