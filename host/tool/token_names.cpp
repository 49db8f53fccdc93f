// token_names.cpp - kind names of recorded tokens.
#include "token_names.h"

namespace fltxml {

std::string_view kindName(const tstrhost::RecordedToken& token) {
  if (token.isNull) return "null";
  if (!token.made) {
    switch (token.kind) {
      case TSTR_TOK_EOF: return "eof";
      case TSTR_TOK_EOD: return "eod";
      default: return "pass";
    }
  }
  switch (token.kind) {
    case TSTR_TOK_ZONE: return "zone";
    case TSTR_TOK_ZONEATTR: return "attr";
    case TSTR_TOK_MARKUP: return "markup";
    case TSTR_TOK_TEXT: return "text";
    case TSTR_TOK_PARA: return "para";
    case TSTR_TOK_SENT: return "sent";
    case TSTR_TOK_FIELD: return "field";
    default: return "made";
  }
}

}  // namespace fltxml
