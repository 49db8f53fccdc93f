// records.cpp - copies of the tokens a filter puts, taken while they live.
#include "records.h"

namespace tstrhost {

namespace {

// Copies up to the first NUL, so the word must be the address of a NUL-terminated string. Callers
// rule out 0 first, since building a std::string from a null pointer is undefined.
std::string textAt(TstrWord word) { return reinterpret_cast<const char*>(word); }

}  // namespace

RecordedToken recordPassedToken(const TstrToken& token, bool readText) {
  RecordedToken record;
  record.kind = token.kind;
  record.flags = token.flags;
  record.owner = token.owner;
  record.dataA = token.dataA;
  record.dataB = token.dataB;
  record.dataC = token.dataC;
  record.dataD = token.dataD;
  record.textLen = token.textLen;
  record.textNull = token.text == nullptr;
  // The length bounds the copy, so embedded NULs survive. With readText false the pointer is never
  // followed, yet textLen and textNull are still recorded.
  if (readText && token.text != nullptr) record.text.assign(token.text, token.textLen);
  return record;
}

RecordedToken recordMadeToken(const TstrToken& token) {
  RecordedToken record = recordPassedToken(token, true);
  record.made = true;
  const bool named = token.kind == TSTR_TOK_FIELD || token.kind == TSTR_TOK_ZONE ||
                     token.kind == TSTR_TOK_ZONEATTR;
  const bool valued = token.kind == TSTR_TOK_FIELD || token.kind == TSTR_TOK_ZONEATTR;
  if (named) {
    // A null name and an empty one both leave the string empty; only this flag tells them apart.
    record.nameNull = token.dataA == 0;
    if (!record.nameNull) record.name = textAt(token.dataA);
  }
  if (valued) {
    record.valueNull = token.dataD == 0;
    if (!record.valueNull) record.value = textAt(token.dataD);
  }
  if (token.kind == TSTR_TOK_TEXT) {
    // Address and length must both match: textLen 3 with dataA 4 gives false even when the
    // pointers agree.
    record.textIsDataB = reinterpret_cast<TstrWord>(token.text) == token.dataB &&
                         static_cast<TstrWord>(token.textLen) == token.dataA;
  }
  return record;
}

}  // namespace tstrhost
