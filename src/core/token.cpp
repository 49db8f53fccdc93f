// token.cpp - the tokens the filter makes. One table says, per kind, in which
// words of the token its values go and which of them are blocks it owns;
// making and releasing a token both read it, so they cannot disagree.
#include "core/token.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace {

// A word of TstrToken that a value can go to.
enum class Word : uint8_t { kNone, kText, kTextLen, kDataA, kDataB, kDataC, kDataD };

// What the flag argument becomes.
enum class FlagUse : uint8_t {
  kNone,
  kNoOverride,  // 0 sets kFieldFlagNoOverride in flags
  kZoneEdge,    // the low 16 bits of dataB
};

// `first` and `second` are owned blocks; `second` is also copied to
// `secondCopy`, `third` to `third` and `thirdCopy`.
struct TokenLayout {
  int16_t kind;
  Word first;
  Word second;
  Word secondCopy;
  Word third;
  Word thirdCopy;
  FlagUse flag;
};

constexpr std::array<TokenLayout, 7> kTokenLayouts{{
    {TOK_TEXT, Word::kNone, Word::kDataB, Word::kText, Word::kDataA, Word::kTextLen,
     FlagUse::kNone},
    {TOK_PARA, Word::kNone, Word::kText, Word::kNone, Word::kTextLen, Word::kNone, FlagUse::kNone},
    {TOK_SENT, Word::kNone, Word::kText, Word::kNone, Word::kTextLen, Word::kNone, FlagUse::kNone},
    {TOK_MARKUP, Word::kNone, Word::kText, Word::kNone, Word::kTextLen, Word::kNone,
     FlagUse::kNone},
    {TOK_FIELD, Word::kDataA, Word::kDataD, Word::kNone, Word::kNone, Word::kNone,
     FlagUse::kNoOverride},
    {TOK_ZONE, Word::kDataA, Word::kNone, Word::kNone, Word::kNone, Word::kNone,
     FlagUse::kZoneEdge},
    {TOK_ZONEATTR, Word::kDataA, Word::kDataD, Word::kNone, Word::kDataC, Word::kNone,
     FlagUse::kNone},
}};

const TokenLayout* layoutOf(int16_t kind) {
  for (const TokenLayout& layout : kTokenLayouts) {
    if (layout.kind == kind) return &layout;
  }
  return nullptr;
}

void put(TstrToken& token, Word word, TstrWord value) {
  switch (word) {
    case Word::kNone: break;
    case Word::kText: token.text = reinterpret_cast<char*>(value); break;
    case Word::kTextLen: token.textLen = static_cast<uint32_t>(value); break;
    case Word::kDataA: token.dataA = value; break;
    case Word::kDataB: token.dataB = value; break;
    case Word::kDataC: token.dataC = value; break;
    case Word::kDataD: token.dataD = value; break;
  }
}

TstrWord wordOf(const TstrToken& token, Word word) {
  switch (word) {
    case Word::kText: return reinterpret_cast<TstrWord>(token.text);
    case Word::kDataA: return token.dataA;
    case Word::kDataB: return token.dataB;
    case Word::kDataC: return token.dataC;
    case Word::kDataD: return token.dataD;
    case Word::kNone:
    case Word::kTextLen: break;
  }
  return 0;
}

// Releases one payload block: through the context while it lives, else with
// the heap directly (the token outlived its stream; there is no count to lower).
void releaseBlock(xmlCbs* context, TstrWord block) {
  void* pointer = reinterpret_cast<void*>(block);
  if (pointer == nullptr) return;
  if (context != nullptr) {
    xmlCbsMemFree(context, pointer);
  } else {
    osFree(pointer);
  }
}

// The block of an owner that goes into the token, or 0 when the kind has no word for it.
TstrWord handOver(CountedBlock& owner, Word word) {
  return word == Word::kNone ? 0 : reinterpret_cast<TstrWord>(owner.release());
}

// Every made token is followed, in its block, by its link in the list of the
// context's live tokens and by the context that made it, so that a stream
// knows the tokens the host holds and takes back only its own.
struct TokenLink {
  TstrToken* prev;
  TstrToken* next;
  const xmlCbs* maker;  // null once its stream is gone
};
constexpr size_t kLinkOffset =
    (sizeof(TstrToken) + alignof(TokenLink) - 1) / alignof(TokenLink) * alignof(TokenLink);
constexpr size_t kTokenBlockSize = kLinkOffset + sizeof(TokenLink);

TokenLink& linkOf(const TstrToken* token) {
  return *reinterpret_cast<TokenLink*>(
      reinterpret_cast<char*>(const_cast<TstrToken*>(token)) + kLinkOffset);
}

void linkIn(xmlCbs* context, TstrToken* token) {
  linkOf(token) = TokenLink{nullptr, context->liveTokens, context};
  if (context->liveTokens != nullptr) linkOf(context->liveTokens).prev = token;
  context->liveTokens = token;
}

void linkOut(xmlCbs* context, TstrToken* token) {
  TokenLink& link = linkOf(token);
  if (link.prev != nullptr) {
    linkOf(link.prev).next = link.next;
  } else {
    context->liveTokens = link.next;
  }
  if (link.next != nullptr) linkOf(link.next).prev = link.prev;
  link = TokenLink{};
}

// Releases the token's payload and block (see tokenRelease); the kind is known.
inline void releaseToken(xmlCbs* context, const TokenLayout& layout, TstrToken* token) {
  releaseBlock(context, wordOf(*token, layout.first));
  releaseBlock(context, wordOf(*token, layout.second));
  releaseBlock(context, reinterpret_cast<TstrWord>(token));
}

}  // namespace

/// The tokens one freed stream left to its driver: `count` token addresses in
/// ascending order, then one taken flag per token. Batches are only pushed
/// while the driver lives, so they are searched without a lock; a token is
/// taken by whoever sets its flag first.
struct OrphanBatch {
  OrphanBatch* next;
  size_t count;

  TstrToken** tokens() { return reinterpret_cast<TstrToken**>(this + 1); }
  uint8_t* taken() { return reinterpret_cast<uint8_t*>(tokens() + count); }
};

TstrToken* tokenMake(xmlCbs* context, int16_t kind, CountedBlock first, CountedBlock second,
                     TstrWord third, int16_t flag, int16_t* status) {
  const TokenLayout* layout = layoutOf(kind);
  if (context == nullptr || layout == nullptr) {
    *status = kStatusBadArg;
    return nullptr;
  }
  auto* token = static_cast<TstrToken*>(xmlCbsMalloc(context, kTokenBlockSize));
  if (token == nullptr) {
    *status = kStatusNoMemory;
    return nullptr;
  }
  std::memset(token, 0, sizeof(TstrToken));
  linkIn(context, token);
  token->kind = kind;
  token->owner = context->hostHandle;
  put(*token, layout->first, handOver(first, layout->first));
  const TstrWord secondWord = handOver(second, layout->second);
  put(*token, layout->second, secondWord);
  put(*token, layout->secondCopy, secondWord);
  put(*token, layout->third, third);
  put(*token, layout->thirdCopy, third);
  switch (layout->flag) {
    case FlagUse::kNone: break;
    case FlagUse::kNoOverride:
      if (flag == 0) token->flags = kFieldFlagNoOverride;
      break;
    case FlagUse::kZoneEdge:
      token->dataB = static_cast<TstrWord>(static_cast<uint16_t>(flag));
      break;
  }
  *status = kStatusOk;
  return token;
}

void tokenPass(xmlCbs* context, TstrToken* token) {
  if (context->hostOps != nullptr && context->hostOps->putToken != nullptr) {
    context->hostOps->putToken(context->hostHandle, token);
  }
}

int16_t emitToken(xmlCbs* context, int16_t kind, CountedBlock first, CountedBlock second,
                  TstrWord third, int16_t flag) {
  int16_t status = kStatusOk;
  TstrToken* token =
      tokenMake(context, kind, std::move(first), std::move(second), third, flag, &status);
  if (token != nullptr) tokenPass(context, token);
  return status;
}

int16_t emitToken(xmlCbs* context, int16_t kind) { return emitToken(context, kind, {}, {}, 0, 0); }

int16_t tokenRelease(xmlCbs* context, TstrToken* token) {
  if (token == nullptr) return kStatusOk;
  const TokenLayout* layout = layoutOf(token->kind);
  if (layout == nullptr) return kStatusBadArg;
  if (context != nullptr) {
    if (linkOf(token).maker != context) return kStatusBadArg;
    linkOut(context, token);
  }
  releaseToken(context, *layout, token);
  return kStatusOk;
}

void tokenOrphanAll(xmlCbs* context) {
  if (context == nullptr) return;
  size_t count = 0;
  for (TstrToken* token = context->liveTokens; token != nullptr; token = linkOf(token).next) {
    ++count;
  }
  if (count == 0) return;
  FilterDriver* driver = context->driver;
  const size_t bytes = sizeof(OrphanBatch) + count * (sizeof(TstrToken*) + 1);
  auto* batch = driver != nullptr && count <= (SIZE_MAX - sizeof(OrphanBatch)) /
                                                  (sizeof(TstrToken*) + 1)
                    ? static_cast<OrphanBatch*>(osMalloc(bytes))
                    : nullptr;
  // Without a batch the tokens stay the host's: their return is refused.
  size_t at = 0;
  while (TstrToken* token = context->liveTokens) {
    linkOut(context, token);
    if (batch != nullptr) batch->tokens()[at++] = token;
  }
  if (batch == nullptr) return;
  batch->count = count;
  std::sort(batch->tokens(), batch->tokens() + count);
  std::memset(batch->taken(), 0, count);
  std::atomic_ref<OrphanBatch*> head(driver->orphans);
  batch->next = head.load(std::memory_order_relaxed);
  while (!head.compare_exchange_weak(batch->next, batch, std::memory_order_release,
                                     std::memory_order_relaxed)) {
  }
}

bool orphanTake(FilterDriver* driver, const TstrToken* token) {
  if (driver == nullptr || token == nullptr) return false;
  std::atomic_ref<OrphanBatch*> head(driver->orphans);
  for (OrphanBatch* batch = head.load(std::memory_order_acquire); batch != nullptr;
       batch = batch->next) {
    TstrToken** first = batch->tokens();
    TstrToken** last = first + batch->count;
    TstrToken** found = std::lower_bound(first, last, token);
    if (found == last || *found != token) continue;
    // Taken already: the block went back to the heap and may be a later token now.
    std::atomic_ref<uint8_t> taken(batch->taken()[found - first]);
    if (taken.exchange(1, std::memory_order_acq_rel) != 0) continue;
    tokenRelease(nullptr, *found);
    return true;
  }
  return false;
}

void orphansFree(FilterDriver* driver) {
  if (driver == nullptr) return;
  OrphanBatch* batch = driver->orphans;
  driver->orphans = nullptr;
  while (batch != nullptr) {
    OrphanBatch* next = batch->next;
    for (size_t i = 0; i < batch->count; ++i) {
      if (batch->taken()[i] == 0) tokenRelease(nullptr, batch->tokens()[i]);
    }
    osFree(batch);
    batch = next;
  }
}
