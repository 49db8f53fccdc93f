// token_names.cpp - kind names of tokens.
#include "token_names.h"

namespace fltxml {
namespace {

// Indexed by the numeric value of a TokenClass, so the order must follow the enumerators; too few
// names would still compile and leave empty ones at the end.
constexpr std::array<std::string_view, kTokenClasses> kClassNames = {
    "zone",  "attr", "markup", "text", "para", "sent",
    "field", "eof",  "eod",    "null", "pass", "made"};

}  // namespace

std::string_view className(TokenClass tokenClass) {
  return kClassNames[static_cast<std::size_t>(tokenClass)];
}

TokenClass classOf(const tstrhost::TokenView& token) {
  if (token.isNull()) return TokenClass::kNull;
  // Kinds overlap, so who made the token is settled first: TSTR_TOK_TEXT (258) gives kPass here
  // but kText below.
  if (!token.made()) {
    switch (token.kind) {
      case TSTR_TOK_EOF:
        return TokenClass::kEof;
      case TSTR_TOK_EOD:
        return TokenClass::kEod;
      default:
        return TokenClass::kPass;
    }
  }
  switch (token.kind) {
    case TSTR_TOK_ZONE:
      return TokenClass::kZone;
    case TSTR_TOK_ZONEATTR:
      return TokenClass::kAttr;
    case TSTR_TOK_MARKUP:
      return TokenClass::kMarkup;
    case TSTR_TOK_TEXT:
      return TokenClass::kText;
    case TSTR_TOK_PARA:
      return TokenClass::kPara;
    case TSTR_TOK_SENT:
      return TokenClass::kSent;
    case TSTR_TOK_FIELD:
      return TokenClass::kField;
    // A made token of kind TSTR_TOK_EOF or TSTR_TOK_EOD also ends up here.
    default:
      return TokenClass::kMade;
  }
}

}  // namespace fltxml
