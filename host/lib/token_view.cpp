// token_view.cpp - reading a recorded token's texts where they are.
#include "token_view.h"

namespace tstrhost {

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
  // Only a made token carries texts. A passed-on one stops here with its kind, flags and data
  // words set, an empty text and null name and value pointers.
  if (!token.made) return view;
  view.text = token.text;
  // Both pointers lead into the record's own strings, so the view must not outlive the record or a
  // change to them.
  view.nameChars = token.nameNull ? nullptr : token.name.c_str();
  view.valueChars = token.valueNull ? nullptr : token.value.c_str();
  view.nameNull = token.nameNull;
  view.valueNull = token.valueNull;
  view.textIsDataB = token.kind != TSTR_TOK_TEXT || token.textIsDataB;
  return view;
}

}  // namespace tstrhost
