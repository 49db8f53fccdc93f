// token_view.cpp - reading a token's texts where they are.
#include "token_view.h"

namespace tstrhost {
namespace {

bool isNamed(int16_t kind) {
  return kind == TSTR_TOK_FIELD || kind == TSTR_TOK_ZONE || kind == TSTR_TOK_ZONEATTR;
}

bool isValued(int16_t kind) { return kind == TSTR_TOK_FIELD || kind == TSTR_TOK_ZONEATTR; }

const char* textAt(TstrWord word) { return reinterpret_cast<const char*>(word); }

}  // namespace

TokenView TokenView::of(const TstrToken* token, TokenOrigin origin) {
  TokenView view;
  view.origin = token == nullptr ? TokenOrigin::kNullEnd : origin;
  if (token == nullptr) return view;
  view.kind = token->kind;
  view.flags = token->flags;
  view.dataA = token->dataA;
  view.dataB = token->dataB;
  view.dataC = token->dataC;
  view.dataD = token->dataD;
  if (origin != TokenOrigin::kMade) return view;
  if (token->text != nullptr) view.text = std::string_view(token->text, token->textLen);
  if (isNamed(token->kind)) {
    view.nameNull = token->dataA == 0;
    if (!view.nameNull) view.nameChars = textAt(token->dataA);
  }
  if (isValued(token->kind)) {
    view.valueNull = token->dataD == 0;
    if (!view.valueNull) view.valueChars = textAt(token->dataD);
  }
  return view;
}

TokenView TokenView::of(const RecordedToken& token) {
  TokenView view;
  view.origin = token.isNull ? TokenOrigin::kNullEnd
                : token.made ? TokenOrigin::kMade
                             : TokenOrigin::kPassedOn;
  view.kind = token.kind;
  view.flags = token.flags;
  view.dataA = token.dataA;
  view.dataB = token.dataB;
  view.dataC = token.dataC;
  view.dataD = token.dataD;
  if (!token.made) return view;
  view.text = token.text;
  view.nameChars = token.nameNull ? nullptr : token.name.c_str();
  view.valueChars = token.valueNull ? nullptr : token.value.c_str();
  view.nameNull = token.nameNull;
  view.valueNull = token.valueNull;
  return view;
}

}  // namespace tstrhost
