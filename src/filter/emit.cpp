// emit.cpp - makes one token of a given kind and passes it to the stream behind.
#include <cstring>

#include "filter/xmlcbs.h"

namespace {

// Builds tokens and hands them to the host in two separate steps, so that a token can be made
// early and passed later. The kind is checked before memory is taken, and it decides which members
// receive the payload words. emitToken runs both steps in one call.
bool isMadeKind(int16_t kind) {
  switch (kind) {
    case TOK_TEXT:
    case TOK_PARA:
    case TOK_SENT:
    case TOK_MARKUP:
    case TOK_FIELD:
    case TOK_ZONE:
    case TOK_ZONEATTR:
      return true;
    default:
      return false;
  }
}

}  // namespace

TstrToken* tokenMake(xmlCbs* context, int16_t kind, TstrWord first, TstrWord second,
                     TstrWord third, int16_t flag, int16_t* status) {
  if (context == nullptr || !isMadeKind(kind)) {
    *status = kStatusBadArg;
    return nullptr;
  }
  auto* token = static_cast<TstrToken*>(xmlCbsMalloc(context, sizeof(TstrToken)));
  if (token == nullptr) {
    *status = kStatusNoMemory;
    return nullptr;
  }
  // Members that the kind's case below does not set stay 0.
  std::memset(token, 0, sizeof(TstrToken));
  token->kind = kind;
  token->owner = context->hostHandle;
  switch (kind) {
    case TOK_TEXT:
      // The text's address and length are each stored twice: the length as 32 bits in textLen and
      // as a full word in dataA.
      token->text = reinterpret_cast<char*>(second);
      token->textLen = static_cast<uint32_t>(third);
      token->dataB = second;
      token->dataA = third;
      break;
    case TOK_PARA:
    case TOK_SENT:
    case TOK_MARKUP:
      token->text = reinterpret_cast<char*>(second);
      token->textLen = static_cast<uint32_t>(third);
      break;
    case TOK_FIELD:
      token->dataA = first;
      token->dataD = second;
      if (flag == 0) token->flags = kFieldFlagNoOverride;
      break;
    case TOK_ZONE:
      token->dataA = first;
      // Going through uint16_t keeps a negative flag from being sign-extended: -1 is stored as
      // 65535.
      token->dataB = static_cast<TstrWord>(static_cast<uint16_t>(flag));
      break;
    case TOK_ZONEATTR:
      token->dataA = first;
      token->dataD = second;
      token->dataC = third;
      break;
    // isMadeKind must list the same kinds as this switch: one added only there would give a token
    // without its payload.
    default:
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

int16_t emitToken(xmlCbs* context, int16_t kind, TstrWord first, TstrWord second, TstrWord third,
                  int16_t flag) {
  int16_t status = kStatusOk;
  TstrToken* token = tokenMake(context, kind, first, second, third, flag, &status);
  // When no token was made, nothing is passed on and the blocks behind `first` and `second` are
  // left untouched.
  if (token != nullptr) tokenPass(context, token);
  return status;
}
