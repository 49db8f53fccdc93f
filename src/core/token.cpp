// token.cpp - the tokens the filter makes. One table says, per kind, in which
// words of the token its values go; making a token reads it.
//
// One made token is one slot of the stream's slabs (core/token_slab.h):
//
//   | TstrToken record | its texts, each with a NUL | up to the next grain |
//
// Every text a token points to is copied into its slot, so that nothing of
// a token lives elsewhere: its return is the slab step and a check of the
// slot's live bit, whatever the host did to the words of the record, and a
// slot that is not live (returned already, never made) is refused.
#include "core/token.h"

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

// `first` and `second` are the texts copied into the token; `second` is also
// placed in `secondCopy`, `third` in `third` and `thirdCopy`.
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

// Where a token's copied texts begin.
char* textsOf(TstrToken* token) { return reinterpret_cast<char*>(token + 1); }

// The words of a carved record that do not depend on the payload; the slot counts as a block.
[[gnu::always_inline]] inline void recordStart(xmlCbs* context, TstrToken* token, int16_t kind) {
  ++context->allocCount;
  std::memset(token, 0, sizeof(TstrToken));
  token->kind = kind;
  token->owner = context->hostHandle;
}

// Carves a token with `room` bytes for copied texts and fills the words that
// do not depend on the payload.
[[gnu::always_inline]] inline TstrToken* tokenObtain(xmlCbs* context, int16_t kind, size_t room,
                                                     int16_t* status) {
  if (context->allocCount < 0 || room > SIZE_MAX / 2) {
    *status = kStatusNoMemory;
    return nullptr;
  }
  const size_t bytes = TokenRun::slotBytes(room);
  auto* token = static_cast<TstrToken*>(
      slabCarveFast(context->tokenSlabs, bytes, osFaultsInUse.load(std::memory_order_relaxed)));
  if (token == nullptr) {
    *status = kStatusNoMemory;
    return nullptr;
  }
  recordStart(context, token, kind);
  *status = kStatusOk;
  return token;
}

// tokenObtain out of line, for the makers of a run: a token that was not
// opened for keeps the run's code small.
[[gnu::noinline]] TstrToken* tokenObtainApart(xmlCbs* context, int16_t kind, size_t room,
                                              int16_t* status) {
  return tokenObtain(context, kind, room, status);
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

namespace {

// The makers for the layout at `L` of kTokenLayouts: with the
// layout a constant, the placing by kind costs no table walk and no switch.
// Copies the texts into a carved token and places the values by the layout at `L`.
template <size_t L>
[[gnu::always_inline]] inline void copyPlace(TstrToken* token, size_t firstRoom, TokenText first,
                                             size_t secondRoom, TokenText second, TstrWord third,
                                             int16_t flag) {
  constexpr TokenLayout layout = kTokenLayouts[L];
  char* at = textsOf(token);
  const TstrWord firstWord = copyText(at, firstRoom, first);
  const TstrWord secondWord = copyText(at, secondRoom, second);
  placeValues(*token, layout, firstWord, secondWord, third, flag);
}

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
  TstrToken* token = tokenObtain(context, layout.kind, firstRoom + secondRoom, status);
  if (token == nullptr) return nullptr;
  copyPlace<L>(token, firstRoom, first, secondRoom, second, third, flag);
  return token;
}

// Leaves room for the second text of a carved token and places the values.
template <size_t L>
[[gnu::always_inline]] inline void roomPlace(TstrToken* token, size_t secondLength, TstrWord third,
                                             char** room) {
  constexpr TokenLayout layout = kTokenLayouts[L];
  *room = textsOf(token);
  (*room)[secondLength] = '\0';
  placeValues(*token, layout, 0, reinterpret_cast<TstrWord>(*room), third, 0);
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
    TstrToken* token = tokenObtain(context, layout.kind, secondLength + 1, status);
    if (token == nullptr) return nullptr;
    roomPlace<L>(token, secondLength, third, room);
    return token;
  }
}

using CopyMaker = TstrToken* (*)(xmlCbs*, TokenText, TokenText, TstrWord, int16_t, int16_t*);
using RoomMaker = TstrToken* (*)(xmlCbs*, size_t, TstrWord, char**, int16_t*);

template <size_t... L>
constexpr std::array<CopyMaker, sizeof...(L)> copyMakers(std::index_sequence<L...>) {
  return {&copyMaker<L>...};
}
template <size_t... L>
constexpr std::array<RoomMaker, sizeof...(L)> roomMakers(std::index_sequence<L...>) {
  return {&roomMaker<L>...};
}
constexpr auto kCopyMakers = copyMakers(std::make_index_sequence<kTokenLayouts.size()>());
constexpr auto kRoomMakers = roomMakers(std::make_index_sequence<kTokenLayouts.size()>());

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

namespace {

// A record of `kind` with `room` bytes behind it (at most kLargeSlot) carved
// from the current slab, or null when the maker must take it (a large slot,
// no room there, a new slab, faults in use, a failed context).
[[gnu::always_inline]] inline TstrToken* carveCurrent(xmlCbs* context, int16_t kind, size_t room) {
  TokenSlab* slab = context->tokenSlabs.current;
  const size_t bytes = TokenRun::slotBytes(room);
  if (bytes > kLargeSlot || context->allocCount < 0 || slab == nullptr ||
      osFaultsInUse.load(std::memory_order_relaxed) ||
      static_cast<size_t>(slab->end - slab->bump) < bytes) [[unlikely]] {
    return nullptr;
  }
  auto* token = static_cast<TstrToken*>(slabCarveAt(slab, bytes));
  recordStart(context, token, kind);
  return token;
}

}  // namespace

TstrToken* tokenMakeText(xmlCbs* context, TokenText text, int16_t* status) {
  constexpr size_t kAt = 0;  // the text layout is the table's first
  static_assert(kTokenLayouts[kAt].kind == TOK_TEXT);
  if (context == nullptr) {
    *status = kStatusBadArg;
    return nullptr;
  }
  // The usual run is carved from the current slab, its words written in turn;
  // every other case (no text, a large one, a new slab, faults) by the maker.
  TstrToken* token = text.bytes != nullptr && text.length <= kLargeSlot
                         ? carveCurrent(context, TOK_TEXT, text.length + 1)
                         : nullptr;
  if (token == nullptr) [[unlikely]] {
    return copyMaker<kAt>(context, {}, text, static_cast<TstrWord>(text.length), 0, status);
  }
  char* copy = textsOf(token);
  bytesCopy(copy, text.bytes, text.length);
  copy[text.length] = '\0';
  token->text = copy;
  token->textLen = static_cast<uint32_t>(text.length);
  token->dataA = static_cast<TstrWord>(text.length);
  token->dataB = reinterpret_cast<TstrWord>(copy);
  *status = kStatusOk;
  return token;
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

bool TokenRun::open(size_t bytes) {
  TokenSlab* slab = context_->tokenSlabs.current;
  if (bytes > kLargeSlot || context_->allocCount < 0 || slab == nullptr ||
      osFaultsInUse.load(std::memory_order_relaxed) ||
      static_cast<size_t>(slab->end - slab->bump) < bytes) {
    return false;
  }
  slab_ = slab;
  left_ = bytes;
  return true;
}

[[gnu::always_inline]] inline TstrToken* TokenRun::carve(int16_t kind, size_t room,
                                                         int16_t* status) {
  if (room > left_ || slab_ != context_->tokenSlabs.current || slotBytes(room) > left_)
      [[unlikely]] {
    return tokenObtainApart(context_, kind, room, status);
  }
  const size_t bytes = slotBytes(room);
  left_ -= bytes;
  auto* token = static_cast<TstrToken*>(slabCarveAt(slab_, bytes));
  recordStart(context_, token, kind);
  *status = kStatusOk;
  return token;
}

TstrToken* TokenRun::zone(TokenText name, int16_t edge, int16_t* status) {
  constexpr size_t kAt = kLayoutIndex[TOK_ZONE - kFirstKind];
  if (name.length > SIZE_MAX / 2) {
    *status = kStatusNoMemory;
    return nullptr;
  }
  const size_t room = name.length + 1;
  TstrToken* token = carve(TOK_ZONE, room, status);
  if (token != nullptr) copyPlace<kAt>(token, room, name, 0, {}, 0, edge);
  return token;
}

TstrToken* TokenRun::zoneAttr(TokenText name, TokenText value, int16_t* status) {
  constexpr size_t kAt = kLayoutIndex[TOK_ZONEATTR - kFirstKind];
  if (name.length > SIZE_MAX / 4 || value.length > SIZE_MAX / 4) {
    *status = kStatusNoMemory;
    return nullptr;
  }
  const size_t nameRoom = name.length + 1;
  const size_t valueRoom = value.length + 1;
  TstrToken* token = carve(TOK_ZONEATTR, nameRoom + valueRoom, status);
  if (token != nullptr) {
    copyPlace<kAt>(token, nameRoom, name, valueRoom, value, static_cast<TstrWord>(value.length), 0);
  }
  return token;
}

TstrToken* TokenRun::markup(size_t length, char** room, int16_t* status) {
  constexpr size_t kAt = kLayoutIndex[TOK_MARKUP - kFirstKind];
  if (length == SIZE_MAX) {
    *status = kStatusNoMemory;
    return nullptr;
  }
  TstrToken* token = carve(TOK_MARKUP, length + 1, status);
  if (token != nullptr) roomPlace<kAt>(token, length, static_cast<TstrWord>(length), room);
  return token;
}

namespace {

// The NUL-terminated text of an owner, or none.
TokenText textOf(const CountedBlock& owner) {
  const char* text = owner.get();
  return {text, text != nullptr ? std::strlen(text) : 0};
}

}  // namespace

TstrToken* tokenMake(xmlCbs* context, int16_t kind, CountedBlock first, CountedBlock second,
                     TstrWord third, int16_t flag, int16_t* status) {
  // The owners' texts are copied into the token; the owners release theirs.
  return tokenMakeCopy(context, kind, textOf(first), textOf(second), third, flag, status);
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

int16_t emitToken(xmlCbs* context, int16_t kind) {
  // A break carries nothing: its record is carved and passed as it is.
  if (context != nullptr && (kind == TOK_PARA || kind == TOK_SENT)) {
    if (TstrToken* token = carveCurrent(context, kind, 0); token != nullptr) [[likely]] {
      tokenPass(context, token);
      return kStatusOk;
    }
  }
  return emitToken(context, kind, {}, {}, 0, 0);
}

int16_t emitTokenCopy(xmlCbs* context, int16_t kind, TokenText first, TokenText second,
                      TstrWord third, int16_t flag) {
  int16_t status = kStatusOk;
  TstrToken* token = tokenMakeCopy(context, kind, first, second, third, flag, &status);
  if (token != nullptr) tokenPass(context, token);
  return status;
}

void tokenOrphanAll(xmlCbs* context) {
  if (context == nullptr) return;
  slabsLeave(context->tokenSlabs, context->driver != nullptr ? &context->driver->orphans : nullptr);
}

bool orphanTake(FilterDriver* driver, const TstrToken* token) {
  return driver != nullptr && token != nullptr && orphanRelease(driver->orphans, token);
}

void orphansFree(FilterDriver* driver) {
  if (driver != nullptr) orphansRelease(driver->orphans);
}
