// token.cpp - the tokens the filter makes. One table says, per kind, in which
// words of the token its values go and which of them are blocks it owns;
// making and releasing a token both read it, so they cannot disagree.
//
// One made token is one counted block:
//
//   offset 0             kLinkOffset             kTextsOffset
//   | TstrToken record   | TokenLink             | copied texts, each with a NUL | >= 1 byte |
//
// The TokenLink (which context made the token, and its place in the list of
// that context's live tokens) lets a stream take back only its own tokens
// and leave those the host still holds to its driver when it is freed. A
// token's owned texts are either blocks of their own (tokenMake) or copies
// in the token's block behind the link (tokenMakeCopy, tokenMakeRoom): then
// the first of them begins at token + kTextsOffset, an address that always
// lies inside the token's own block (every block has at least one byte
// there), so the release can tell the two apart. The release gives the block
// back by the size it was obtained with, worked out from the texts.
#include "core/token.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <utility>

#include "core/bytes.h"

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

// The layout of every kind from TOK_TEXT to TOK_ZONEATTR by its distance
// from TOK_TEXT, or kNoLayout: the kinds are made and released by the million.
constexpr int16_t kFirstKind = TOK_TEXT;
constexpr int16_t kLastKind = TOK_ZONEATTR;
constexpr uint8_t kNoLayout = 0xFF;
using LayoutIndex = std::array<uint8_t, kLastKind - kFirstKind + 1>;
constexpr LayoutIndex makeLayoutIndex() {
  LayoutIndex index{};
  for (uint8_t& entry : index) entry = kNoLayout;
  for (size_t at = 0; at < kTokenLayouts.size(); ++at) {
    index[static_cast<size_t>(kTokenLayouts[at].kind - kFirstKind)] = static_cast<uint8_t>(at);
  }
  return index;
}
constexpr LayoutIndex kLayoutIndex = makeLayoutIndex();

const TokenLayout* layoutOf(int16_t kind) {
  if (kind < kFirstKind || kind > kLastKind) return nullptr;
  const uint8_t at = kLayoutIndex[static_cast<size_t>(kind - kFirstKind)];
  return at == kNoLayout ? nullptr : &kTokenLayouts[at];
}

inline void put(TstrToken& token, Word word, TstrWord value) {
  switch (word) {
    case Word::kNone:
      break;
    case Word::kText:
      token.text = reinterpret_cast<char*>(value);
      break;
    case Word::kTextLen:
      token.textLen = static_cast<uint32_t>(value);
      break;
    case Word::kDataA:
      token.dataA = value;
      break;
    case Word::kDataB:
      token.dataB = value;
      break;
    case Word::kDataC:
      token.dataC = value;
      break;
    case Word::kDataD:
      token.dataD = value;
      break;
  }
}

inline TstrWord wordOf(const TstrToken& token, Word word) {
  switch (word) {
    case Word::kText:
      return reinterpret_cast<TstrWord>(token.text);
    case Word::kDataA:
      return token.dataA;
    case Word::kDataB:
      return token.dataB;
    case Word::kDataC:
      return token.dataC;
    case Word::kDataD:
      return token.dataD;
    case Word::kTextLen:
      return token.textLen;
    case Word::kNone:
      break;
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

// A made token's link in the list of the context's live tokens, and the
// context that made it, so that a stream knows the tokens the host holds and
// takes back only its own.
struct TokenLink {
  TstrToken* prev;
  TstrToken* next;
  const xmlCbs* maker;  // null once its stream is gone
};
constexpr size_t kLinkOffset =
    (sizeof(TstrToken) + alignof(TokenLink) - 1) / alignof(TokenLink) * alignof(TokenLink);
constexpr size_t kTextsOffset = kLinkOffset + sizeof(TokenLink);

TokenLink& linkOf(const TstrToken* token) {
  return *reinterpret_cast<TokenLink*>(reinterpret_cast<char*>(const_cast<TstrToken*>(token)) +
                                       kLinkOffset);
}

// Where a token's copied texts begin.
char* textsOf(TstrToken* token) { return reinterpret_cast<char*>(token) + kTextsOffset; }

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

namespace {

// Obtains a token with `room` bytes for copied texts, links it in and fills
// the words that do not depend on the payload.
TstrToken* tokenObtain(xmlCbs* context, int16_t kind, const TokenLayout** layout, size_t room,
                       int16_t* status) {
  *layout = layoutOf(kind);
  if (context == nullptr || *layout == nullptr) {
    *status = kStatusBadArg;
    return nullptr;
  }
  if (room > SIZE_MAX - kTextsOffset - 1) {
    *status = kStatusNoMemory;
    return nullptr;
  }
  // At least one byte behind the link, so that token + kTextsOffset is the token's own.
  auto* token = static_cast<TstrToken*>(xmlCbsMalloc(context, kTextsOffset + room + 1));
  if (token == nullptr) {
    *status = kStatusNoMemory;
    return nullptr;
  }
  std::memset(token, 0, sizeof(TstrToken));
  linkIn(context, token);
  token->kind = kind;
  token->owner = context->hostHandle;
  *status = kStatusOk;
  return token;
}

[[gnu::always_inline]] inline void placeValues(TstrToken& token, const TokenLayout& layout,
                                               TstrWord first, TstrWord second, TstrWord third,
                                               int16_t flag) {
  put(token, layout.first, first);
  put(token, layout.second, second);
  put(token, layout.secondCopy, second);
  put(token, layout.third, third);
  put(token, layout.thirdCopy, third);
  switch (layout.flag) {
    case FlagUse::kNone:
      break;
    case FlagUse::kNoOverride:
      if (flag == 0) token.flags = kFieldFlagNoOverride;
      break;
    case FlagUse::kZoneEdge:
      token.dataB = static_cast<TstrWord>(static_cast<uint16_t>(flag));
      break;
  }
}

// Bytes a text takes in the token's block: its length and a NUL, 0 for none.
size_t roomFor(Word word, TokenText text) {
  return word != Word::kNone && text.bytes != nullptr ? text.length + 1 : 0;
}

// Copies a text with its NUL to `at`: the word's value (0 for none).
TstrWord copyText(char*& at, size_t room, TokenText text) {
  if (room == 0) return 0;
  char* copy = at;
  bytesCopy(copy, text.bytes, text.length);
  copy[text.length] = '\0';
  at += room;
  return reinterpret_cast<TstrWord>(copy);
}

}  // namespace

TstrToken* tokenMake(xmlCbs* context, int16_t kind, CountedBlock first, CountedBlock second,
                     TstrWord third, int16_t flag, int16_t* status) {
  const TokenLayout* layout = nullptr;
  TstrToken* token = tokenObtain(context, kind, &layout, 0, status);
  if (token == nullptr) return nullptr;
  placeValues(*token, *layout, handOver(first, layout->first), handOver(second, layout->second),
              third, flag);
  return token;
}

namespace {

// The makers and the release for the layout at `L` of kTokenLayouts: with the
// layout a constant, the placing by kind costs no table walk and no switch.
template <size_t L>
TstrToken* copyMaker(xmlCbs* context, TokenText first, TokenText second, TstrWord third,
                     int16_t flag, int16_t* status) {
  constexpr TokenLayout layout = kTokenLayouts[L];
  const size_t firstRoom = roomFor(layout.first, first);
  const size_t secondRoom = roomFor(layout.second, second);
  if (firstRoom > SIZE_MAX / 2 || secondRoom > SIZE_MAX / 2) {
    *status = kStatusNoMemory;
    return nullptr;
  }
  const TokenLayout* found = nullptr;
  TstrToken* token = tokenObtain(context, layout.kind, &found, firstRoom + secondRoom, status);
  if (token == nullptr) return nullptr;
  char* at = textsOf(token);
  const TstrWord firstWord = copyText(at, firstRoom, first);
  const TstrWord secondWord = copyText(at, secondRoom, second);
  placeValues(*token, layout, firstWord, secondWord, third, flag);
  return token;
}

template <size_t L>
TstrToken* roomMaker(xmlCbs* context, size_t secondLength, TstrWord third, char** room,
                     int16_t* status) {
  constexpr TokenLayout layout = kTokenLayouts[L];
  if constexpr (layout.first != Word::kNone || layout.second == Word::kNone) {
    *status = kStatusBadArg;  // the room is for a kind whose only text is its second
    return nullptr;
  } else {
    if (secondLength == SIZE_MAX) {
      *status = kStatusNoMemory;
      return nullptr;
    }
    const TokenLayout* found = nullptr;
    TstrToken* token = tokenObtain(context, layout.kind, &found, secondLength + 1, status);
    if (token == nullptr) return nullptr;
    *room = textsOf(token);
    (*room)[secondLength] = '\0';
    placeValues(*token, layout, 0, reinterpret_cast<TstrWord>(*room), third, 0);
    return token;
  }
}

template <size_t L>
int16_t releaser(xmlCbs* context, TstrToken* token) {
  constexpr TokenLayout layout = kTokenLayouts[L];
  // A live context takes back only the tokens it made.
  if (context != nullptr) {
    if (linkOf(token).maker != context) return kStatusBadArg;
    linkOut(context, token);
  }
  const TstrWord first = wordOf(*token, layout.first);
  const TstrWord second = wordOf(*token, layout.second);
  // Texts copied into the token's block go with it.
  const bool copied = (first != 0 ? first : second) == reinterpret_cast<TstrWord>(textsOf(token));
  if (!copied) {
    releaseBlock(context, first);
    releaseBlock(context, second);
  }
  if (context == nullptr) {
    osFree(token);
    return kStatusOk;
  }
  // The size the token was obtained with tells its cache class without asking
  // the heap. A second text with its length in the third word ends the
  // copies: they take up to its end, with no text measured again.
  size_t room = 0;
  if (copied && second != 0 && layout.third != Word::kNone) {
    room = static_cast<size_t>(second - reinterpret_cast<TstrWord>(textsOf(token))) +
           static_cast<size_t>(wordOf(*token, layout.third)) + 1;
  } else if (copied) {
    if (first != 0) room += std::strlen(reinterpret_cast<const char*>(first)) + 1;
    if (second != 0) room += std::strlen(reinterpret_cast<const char*>(second)) + 1;
  }
  xmlCbsMemFreeSized(context, token, kTextsOffset + room + 1);
  return kStatusOk;
}

using CopyMaker = TstrToken* (*)(xmlCbs*, TokenText, TokenText, TstrWord, int16_t, int16_t*);
using RoomMaker = TstrToken* (*)(xmlCbs*, size_t, TstrWord, char**, int16_t*);
using Releaser = int16_t (*)(xmlCbs*, TstrToken*);

template <size_t... L>
constexpr std::array<CopyMaker, sizeof...(L)> copyMakers(std::index_sequence<L...>) {
  return {&copyMaker<L>...};
}
template <size_t... L>
constexpr std::array<RoomMaker, sizeof...(L)> roomMakers(std::index_sequence<L...>) {
  return {&roomMaker<L>...};
}
template <size_t... L>
constexpr std::array<Releaser, sizeof...(L)> releasers(std::index_sequence<L...>) {
  return {&releaser<L>...};
}
constexpr auto kCopyMakers = copyMakers(std::make_index_sequence<kTokenLayouts.size()>());
constexpr auto kRoomMakers = roomMakers(std::make_index_sequence<kTokenLayouts.size()>());
constexpr auto kReleasers = releasers(std::make_index_sequence<kTokenLayouts.size()>());

// Position of the kind's layout in kTokenLayouts, or kNoLayout.
uint8_t layoutIndexOf(int16_t kind) {
  if (kind < kFirstKind || kind > kLastKind) return kNoLayout;
  return kLayoutIndex[static_cast<size_t>(kind - kFirstKind)];
}

}  // namespace

TstrToken* tokenMakeCopy(xmlCbs* context, int16_t kind, TokenText first, TokenText second,
                         TstrWord third, int16_t flag, int16_t* status) {
  const uint8_t at = layoutIndexOf(kind);
  if (at == kNoLayout || context == nullptr) {
    *status = kStatusBadArg;
    return nullptr;
  }
  return kCopyMakers[at](context, first, second, third, flag, status);
}

TstrToken* tokenMakeRoom(xmlCbs* context, int16_t kind, size_t secondLength, TstrWord third,
                         char** room, int16_t* status) {
  const uint8_t at = layoutIndexOf(kind);
  if (at == kNoLayout || context == nullptr) {
    *status = kStatusBadArg;
    return nullptr;
  }
  return kRoomMakers[at](context, secondLength, third, room, status);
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

int16_t emitTokenCopy(xmlCbs* context, int16_t kind, TokenText first, TokenText second,
                      TstrWord third, int16_t flag) {
  int16_t status = kStatusOk;
  TstrToken* token = tokenMakeCopy(context, kind, first, second, third, flag, &status);
  if (token != nullptr) tokenPass(context, token);
  return status;
}

int16_t tokenRelease(xmlCbs* context, TstrToken* token) {
  if (token == nullptr) return kStatusOk;
  const uint8_t at = layoutIndexOf(token->kind);
  if (at == kNoLayout) return kStatusBadArg;
  return kReleasers[at](context, token);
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
  auto* batch =
      driver != nullptr && count <= (SIZE_MAX - sizeof(OrphanBatch)) / (sizeof(TstrToken*) + 1)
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
