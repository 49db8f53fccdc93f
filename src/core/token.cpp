// token.cpp - the tokens the filter makes. One table says, per kind, in which
// words of the token its values go and which of them are blocks it owns;
// making and releasing a token both read it, so they cannot disagree.
#include "core/token.h"

#include <array>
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

}  // namespace

TstrToken* tokenMake(xmlCbs* context, int16_t kind, CountedBlock first, CountedBlock second,
                     TstrWord third, int16_t flag, int16_t* status) {
  const TokenLayout* layout = layoutOf(kind);
  if (context == nullptr || layout == nullptr) {
    *status = kStatusBadArg;
    return nullptr;
  }
  auto* token = static_cast<TstrToken*>(xmlCbsMalloc(context, sizeof(TstrToken)));
  if (token == nullptr) {
    *status = kStatusNoMemory;
    return nullptr;
  }
  std::memset(token, 0, sizeof(TstrToken));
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
  releaseBlock(context, wordOf(*token, layout->first));
  releaseBlock(context, wordOf(*token, layout->second));
  releaseBlock(context, reinterpret_cast<TstrWord>(token));
  return kStatusOk;
}
