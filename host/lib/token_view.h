// token_view.h - one token's fields and texts read in place, from a live
// token as putToken receives it or from a recorded one. Nothing is copied:
// a view of a live token lasts only while the token does.
#ifndef HOST_TOKEN_VIEW_H
#define HOST_TOKEN_VIEW_H

#include <cstdint>
#include <string_view>

#include "records.h"
#include "tstr/host.h"

namespace tstrhost {

/// Where a token that reached putToken came from.
enum class TokenOrigin {
  kMade,      // made by the filter (owner == the stream's self)
  kPassedOn,  // an upstream token passed on unchanged
  kNullEnd,   // putToken received a null token
};

/// The fields of one token; texts are views into the token's payload.
struct TokenView {
  int16_t kind = 0;
  TokenOrigin origin = TokenOrigin::kMade;
  uint8_t flags = 0;
  std::string_view text;             // text/textLen
  const char* nameChars = nullptr;   // made FIELD/ZONE/ZONEATTR: dataA
  const char* valueChars = nullptr;  // made FIELD/ZONEATTR: dataD
  bool nameNull = false;
  bool valueNull = false;
  bool textIsDataB = true;  // made TEXT: text == dataB and textLen == dataA
  TstrWord dataA = 0, dataB = 0, dataC = 0, dataD = 0;
  const TstrToken* live = nullptr;  // the token read, for a live one

  /// The name and the value, measured when asked for (empty when null).
  std::string_view name() const { return nameChars != nullptr ? nameChars : ""; }
  std::string_view value() const { return valueChars != nullptr ? valueChars : ""; }
  bool made() const { return origin == TokenOrigin::kMade; }
  bool isNull() const { return origin == TokenOrigin::kNullEnd; }
  /// Made TOK_ZONE: the marker in the low 16 bits of dataB (0 begin, 1 end).
  TstrWord zoneMarker() const { return dataB & 0xffff; }
  bool zoneBegins() const { return kind == TSTR_TOK_ZONE && zoneMarker() == TSTR_ZONE_BEGIN; }
  bool zoneEnds() const { return kind == TSTR_TOK_ZONE && zoneMarker() == TSTR_ZONE_END; }
  /// Made TOK_FIELD: whether its rule is marked "override".
  bool fieldOverrides() const { return (flags & TSTR_FIELD_FLAG_NO_OVERRIDE) == 0; }

  /// A live token (null for a null token) that came from `origin`. Inline:
  /// it is made for every token that putToken receives.
  static TokenView of(const TstrToken* token, TokenOrigin origin) {
    TokenView view;
    view.origin = token == nullptr ? TokenOrigin::kNullEnd : origin;
    if (token == nullptr) return view;
    view.live = token;
    view.kind = token->kind;
    view.flags = token->flags;
    view.dataA = token->dataA;
    view.dataB = token->dataB;
    view.dataC = token->dataC;
    view.dataD = token->dataD;
    if (origin != TokenOrigin::kMade) return view;
    if (token->text != nullptr) view.text = std::string_view(token->text, token->textLen);
    if (token->kind == TSTR_TOK_TEXT) {
      view.textIsDataB = reinterpret_cast<TstrWord>(token->text) == token->dataB &&
                         static_cast<TstrWord>(token->textLen) == token->dataA;
    }
    const bool named = token->kind == TSTR_TOK_FIELD || token->kind == TSTR_TOK_ZONE ||
                       token->kind == TSTR_TOK_ZONEATTR;
    const bool valued = token->kind == TSTR_TOK_FIELD || token->kind == TSTR_TOK_ZONEATTR;
    if (named) {
      view.nameNull = token->dataA == 0;
      if (!view.nameNull) view.nameChars = reinterpret_cast<const char*>(token->dataA);
    }
    if (valued) {
      view.valueNull = token->dataD == 0;
      if (!view.valueNull) view.valueChars = reinterpret_cast<const char*>(token->dataD);
    }
    return view;
  }
  /// A recorded token.
  static TokenView of(const RecordedToken& token);
};

}  // namespace tstrhost

#endif  // HOST_TOKEN_VIEW_H
