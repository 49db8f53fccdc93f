// floor_stream.cpp - the floor's service loop and handlers. Each handler does
// what the filter's does for the benchmark's documents, in the same order, so
// that the tokens come out the same; the digest check of the report proves it.
#include "floor_stream.h"

#include <cstdlib>
#include <cstring>

#include "tstr/flt_xml.h"

namespace bench::floor {

namespace {

// Turns a stream of text tokens into markup, zone, text and field tokens by feeding an expat
// parser and answering its callbacks. service pulls tokens, parse gives their bytes to expat, and
// the handlers reach the instance through the parser's user data and send new tokens on with pass.
// The stack open_ mirrors the open elements; skipDepth_ and noIndexDepth_ say whether their text
// is dropped or kept out of fields. Adjacent character data is held as one run, so flush must come
// before other output or a change of element. Field values collect in fields_ until the root
// closes.
constexpr std::string_view kNoIndexZone = FLT_XML_NOINDEX_ZONE;
constexpr std::string_view kMetaElement = "meta";
constexpr std::string_view kOccurrenceSeparator = "<>";
constexpr std::string_view kPieceSeparator = " ";
constexpr char kClosingText[] = " ";  // the closing buffer of a document, as the filter's
constexpr int16_t kStatusFailed = TSTR_STATUS_BAD_ARG;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Folds ASCII letters only and ignores the locale; bytes of a multi-byte UTF-8 character come back
// unchanged.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// Walks expat's flat array of name, value, name, value, closed by a null name, hence the step of
// two. The first match wins; null means the attribute is absent, while an empty value gives an
// empty string.
const char* attributeNoCase(const char** attributes, std::string_view key) {
  for (const char** pair = attributes; pair[0] != nullptr; pair += 2) {
    if (equalNoCase(pair[0], key)) return pair[1];
  }
  return nullptr;
}

// Writes no terminator and checks no bounds: the caller has sized the slot and places the '\0' at
// the returned end.
char* put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// The character entities of the benchmark's CDATA sections, as the filter
// resolves them; another name stays as written.
struct Entity {
  std::string_view name;
  std::string_view replacement;
};
constexpr Entity kEntities[] = {{"amp", "&"},           {"lt", "<"},         {"gt", ">"},
                                {"quot", "\""},         {"nbsp", " "},       {"copy", "\xC2\xA9"},
                                {"eacute", "\xC3\xA9"}, {"uuml", "\xC3\xBC"}};

constexpr uint32_t kLastCodePoint = 0x10FFFF;
constexpr uint32_t kCodePointLimit = 0x200000;
constexpr uint32_t kReplacement = 0xFFFD;

// A numeric reference's value: "#0x" and hexadecimal digits, or "#" and a
// decimal number (so "#x41" is 0, which is removed).
uint32_t numericValue(std::string_view name) {
  // Testing the limit before each step keeps the sum from wrapping: the largest value that still
  // grows is 0x1FFFFF, and 0x1FFFFF * 16 + 15 fits easily in 32 bits. Once at or over the limit
  // the value stops growing, so a very long number ends as the replacement character and cannot
  // wrap round to a valid one.
  uint32_t value = 0;
  if (name.size() >= 3 && name[1] == '0' && name[2] == 'x') {
    // Characters that are no hexadecimal digits are passed over here, while the decimal branch
    // stops at the first non-digit: "#0x4g1" gives 0x41, "#65z" gives 65.
    for (char c : name.substr(3)) {
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit >= 0 && value < kCodePointLimit) value = value * 16 + static_cast<uint32_t>(digit);
    }
  } else {
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') break;
      if (value < kCodePointLimit) value = value * 10 + static_cast<uint32_t>(c - '0');
    }
  }
  return value < kCodePointLimit ? value : kReplacement;
}

char* putUtf8(char* at, uint32_t c) {
  if (c == 0) return at;
  // Surrogates and values past the last code point have no UTF-8 form, so they become U+FFFD.
  // numericValue lets 0x110000 to 0x1FFFFF through, and they are caught here. For a two-byte case,
  // 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
  if (c > kLastCodePoint || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    *at++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *at++ = static_cast<char>(0xC0 | c >> 6);
    *at++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *at++ = static_cast<char>(0xE0 | c >> 12);
    *at++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *at++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *at++ = static_cast<char>(0xF0 | c >> 18);
    *at++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    *at++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *at++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return at;
}

// Writes `run` with its references resolved to `out` (room for the run: no
// replacement is longer than its reference); returns the end.
char* resolveInto(char* out, std::string_view run) {
  // One pass from left to right, and a replacement is not scanned again: in "&amp;lt;" the name
  // "amp" writes "&", the search goes on behind the semicolon, and "lt;" is copied as it is,
  // giving "&lt;".
  for (size_t at = 0; at < run.size();) {
    const size_t amp = run.find('&', at);
    const size_t semicolon = amp == std::string_view::npos ? amp : run.find(';', amp + 1);
    // Without a further ampersand, or without a semicolon behind it, no reference can follow, so
    // the rest is copied in one piece.
    if (semicolon == std::string_view::npos) return put(out, run.substr(at));
    out = put(out, run.substr(at, amp - at));
    const std::string_view name = run.substr(amp + 1, semicolon - amp - 1);
    if (!name.empty() && name[0] == '#') {
      out = putUtf8(out, numericValue(name));
    } else {
      // The default is the reference itself with its ampersand and semicolon, which is how an
      // unknown name survives. Names are compared with their case, so "&AMP;" stays.
      std::string_view replacement = run.substr(amp, semicolon + 1 - amp);
      for (const Entity& entity : kEntities) {
        if (entity.name == name) replacement = entity.replacement;
      }
      out = put(out, replacement);
    }
    at = semicolon + 1;
  }
  return out;
}

FloorStream* streamOf(void* data) { return static_cast<FloorStream*>(data); }

}  // namespace

FloorStream::~FloorStream() {
  if (parser_ != nullptr) XML_ParserFree(parser_);
}

bool FloorStream::init(const char* styleDir) {
  if (styleDir == nullptr || !rules_.load(styleDir)) return false;
  // Both tables are indexed by ElementRules::index and sized once here, so later code can index
  // them unchecked and keep a pointer into fieldOfRules_ while fields are added.
  fieldOfRules_.assign(rules_.size(), -1);
  fieldNames_.assign(rules_.size(), std::string());
  return true;
}

// Needed once per parser, and service makes a new parser for each document. The user data is what
// lets the static handlers find their instance.
void FloorStream::setHandlers() {
  XML_SetUserData(parser_, this);
  XML_SetDefaultHandler(parser_, onDefault);
  XML_SetElementHandler(parser_, onStart, onEnd);
  XML_SetCharacterDataHandler(parser_, onText);
  XML_SetCdataSectionHandler(parser_, onCdataStart, onCdataEnd);
  XML_SetExternalEntityRefHandler(parser_, onExternal);
#if FLT_BENCH_REPARSE_SWITCH
  XML_SetReparseDeferralEnabled(parser_, XML_TRUE);  // as the filter sets it
#endif
}

bool FloorStream::parse(const char* bytes, size_t length, bool final) {
  // The bounds hold for one XML_Parse call only. Clearing them makes onText ask again at its first
  // text; old bounds would misjudge which text lies in the input.
  inputBegin_ = nullptr;
  inputEnd_ = nullptr;
  const bool parsed =
      XML_Parse(parser_, bytes, static_cast<int>(length), final ? 1 : 0) != XML_STATUS_ERROR;
  // The parser's input may move in its next call: a run it still holds is copied.
  if (runHeld_ && !runCopied_) {
    runCopy_.assign(runAt_, runLength_);
    runCopied_ = true;
  }
  return parsed;
}

int16_t FloorStream::service(const TstrWord* words) {
  // The host passes its stream object as an array of words: one holds the table of functions,
  // another the handle that these functions take as their first argument.
  ops_ = reinterpret_cast<const TstrStreamOps*>(words[TSTR_STREAM_OPS]);
  self_ = words[TSTR_STREAM_SELF];
  if (parser_ == nullptr) parser_ = XML_ParserCreate(nullptr);
  if (parser_ == nullptr) return TSTR_STATUS_NO_MEMORY;
  setHandlers();
  int16_t result = TSTR_STATUS_OK;
  for (;;) {
    TstrToken* token = nullptr;
    const int16_t got = ops_->getToken(self_, &token);
    // Only codes below -1 end the document as a failure. With -1 or higher the token decides, and
    // a null token counts as the end of the file.
    if (got < -1) {
      result = got;
      break;
    }
    const int16_t kind = token != nullptr ? token->kind : static_cast<int16_t>(TSTR_TOK_EOF);
    if (kind == TSTR_TOK_TEXT) {
      const bool parsed = parse(reinterpret_cast<const char*>(token->dataB),
                                static_cast<size_t>(token->dataA), false);
      // The token can go only after parse has returned, since expat reads its bytes during the
      // call and parse copies a run that is still held.
      ops_->freeToken(token);
      if (!parsed) {
        result = kStatusFailed;
        break;
      }
    } else if (kind == TSTR_TOK_EOF || kind == TSTR_TOK_EOD) {
      // Only the end of the file closes the parse; the other end kind leaves the XML unfinished
      // and reports no error for it. In both cases the held run goes out before the end token, so
      // that no text follows the end.
      if (kind == TSTR_TOK_EOF && !parse(kClosingText, 1, true)) result = kStatusFailed;
      flush();
      pass(token);
      break;
    } else {
      pass(token);
    }
  }
  // The document's state goes.
  runHeld_ = false;
  runCopied_ = false;
  runLength_ = 0;
  open_.clear();
  skipDepth_ = 0;
  noIndexDepth_ = 0;
  inCdata_ = false;
  // Fields are left here only when the document stopped before its root closed. Their slots must
  // return to -1, or the next document would index into an empty fields_. Just the slots in use
  // are reset, so the cost follows the number of fields and not of rules.
  for (const Field& field : fields_) {
    if (field.rules != nullptr) fieldOfRules_[field.rules->index] = -1;
  }
  fields_.clear();
  fieldOfMeta_.clear();
  // A new parser for the next document: with the C library's allocator, expat's
  // reset costs more than a new parser does (bare expat: 1.2 times on small documents).
  XML_ParserFree(parser_);
  parser_ = nullptr;
  return result;
}

// `room` counts the bytes behind the token header, where callers put their strings at token + 1.
// Header and text thus share one slot and are released together.
TstrToken* FloorStream::make(int16_t kind, size_t room) {
  TstrToken* token = slots_.make(room);
  if (token == nullptr) std::abort();  // the floor has no failure paths
  token->owner = self_;
  token->kind = kind;
  return token;
}

void FloorStream::emitZone(std::string_view name, TstrWord edge) {
  TstrToken* token = make(TSTR_TOK_ZONE, name.size() + 1);
  char* at = reinterpret_cast<char*>(token + 1);
  *put(at, name) = '\0';
  token->dataA = reinterpret_cast<TstrWord>(at);
  token->dataB = edge;
  pass(token);
}

void FloorStream::emitCopy(int16_t kind, std::string_view text) {
  TstrToken* token = make(kind, text.size() + 1);
  char* at = reinterpret_cast<char*>(token + 1);
  *put(at, text) = '\0';
  token->text = at;
  token->textLen = static_cast<uint32_t>(text.size());
  pass(token);
}

void FloorStream::emitText(std::string_view text) {
  TstrToken* token = make(TSTR_TOK_TEXT, text.size() + 1);
  char* at = reinterpret_cast<char*>(token + 1);
  *put(at, text) = '\0';
  token->text = at;
  token->textLen = static_cast<uint32_t>(text.size());
  // Text tokens carry pointer and length twice: as text and textLen, and as dataB and dataA, the
  // pair that service itself reads from incoming text tokens.
  token->dataB = reinterpret_cast<TstrWord>(at);
  token->dataA = static_cast<TstrWord>(text.size());
  pass(token);
}

void FloorStream::emitFields() {
  // Newest first, as the filter's list of pending fields.
  for (size_t i = fields_.size(); i-- > 0;) {
    const Field& field = fields_[i];
    const bool renamed = field.rules != nullptr && !field.rules->fieldName.empty();
    const std::string& name = renamed ? field.rules->fieldName : field.name;
    // Name and value lie one behind the other, each with its terminator, hence the 2. For "title"
    // and "Home" that is 5 + 4 + 2 = 11 bytes, with dataA at offset 0 and dataD at offset 6.
    TstrToken* token = make(TSTR_TOK_FIELD, name.size() + field.value.size() + 2);
    char* at = reinterpret_cast<char*>(token + 1);
    token->dataA = reinterpret_cast<TstrWord>(at);
    at = put(at, name);
    *at++ = '\0';
    token->dataD = reinterpret_cast<TstrWord>(at);
    *put(at, field.value) = '\0';
    if (field.rules == nullptr || !field.rules->fieldOverride) {
      token->flags = TSTR_FIELD_FLAG_NO_OVERRIDE;
    }
    pass(token);
  }
  // The slots are positions in fields_, so they have to be released before the list is cleared.
  for (const Field& field : fields_) {
    if (field.rules != nullptr) fieldOfRules_[field.rules->index] = -1;
  }
  fields_.clear();
  fieldOfMeta_.clear();
}

// Does nothing when no run is held, so handlers call it freely. It must run while open_ and
// inCdata_ still describe the run's place, because convertRun reads both.
void FloorStream::flush() {
  if (!runHeld_) return;
  runHeld_ = false;
  convertRun(runCopied_ ? std::string_view(runCopy_) : std::string_view(runAt_, runLength_));
  runCopied_ = false;
  runLength_ = 0;
}

void FloorStream::gather(const char* name, size_t nameLength, const ElementRules* rules,
                         std::string_view text) {
  Open& top = open_.back();
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isSpace(text[begin])) ++begin;
  while (end > begin && isSpace(text[end - 1])) --end;
  if (begin == end) {
    // White space alone adds no piece, but it is remembered so that the next piece is set apart by
    // a blank.
    if (!text.empty()) top.spaceSinceLastPiece = true;
    return;
  }
  const std::string_view piece = text.substr(begin, end - begin);
  if (begin > 0) top.spaceSinceLastPiece = true;
  ++top.textCount;
  int32_t* slot = nullptr;
  std::string metaKey;
  if (rules != nullptr) {
    // A field with rules is found by their index, whatever the element's spelling. A meta name is
    // found by its folded form, so "Keywords" and "keywords" share a field that keeps the first
    // spelling.
    slot = &fieldOfRules_[rules->index];
  } else {
    metaKey.assign(name, nameLength);
    for (char& c : metaKey) c = fold(c);
    const auto found = fieldOfMeta_.find(metaKey);
    if (found != fieldOfMeta_.end()) slot = &found->second;
  }
  if (slot == nullptr || *slot < 0) {
    fields_.push_back(Field{std::string(name, nameLength), std::string(piece), rules});
    const auto at = static_cast<int32_t>(fields_.size() - 1);
    if (rules != nullptr) {
      *slot = at;
    } else {
      fieldOfMeta_.emplace(std::move(metaKey), at);
    }
  } else {
    std::string& value = fields_[static_cast<size_t>(*slot)].value;
    // textCount already includes this piece, so 1 means the element's first piece joining a value
    // begun elsewhere. Two elements "red" and "blue" give "red<>blue"; within one element, "a", a
    // child and "b" give "a b", while "caf" and a directly following "é" give "café".
    const std::string_view separator = top.textCount <= 1        ? kOccurrenceSeparator
                                       : top.spaceSinceLastPiece ? kPieceSeparator
                                                                 : std::string_view();
    value.append(separator).append(piece);
  }
  // Assigned, not combined: the white space before this piece has been used up, and only blanks at
  // its end count for the next one.
  top.spaceSinceLastPiece = end != text.size();
}

void FloorStream::convertRun(std::string_view text) {
  TstrToken* token = make(TSTR_TOK_TEXT, text.size() + 1);
  char* at = reinterpret_cast<char*>(token + 1);
  // Only CDATA text can still hold references, since expat has resolved those elsewhere. Resolving
  // never lengthens the text, so the slot sized for the raw run is enough.
  const size_t length =
      static_cast<size_t>((inCdata_ ? resolveInto(at, text) : put(at, text)) - at);
  at[length] = '\0';
  token->text = at;
  token->textLen = static_cast<uint32_t>(length);
  token->dataB = reinterpret_cast<TstrWord>(at);
  token->dataA = static_cast<TstrWord>(length);
  // Text in a NoIndex zone still goes out as a token but enters no field. Elsewhere only the
  // innermost element counts: text of a child without a field of its own does not reach its
  // parent's field.
  if (noIndexDepth_ == 0) {
    const Open& top = open_.back();
    if (metaName_ != nullptr) {
      gather(metaName_, std::strlen(metaName_), nullptr, {at, length});
    } else if (top.rules != nullptr && top.rules->field) {
      const std::string& name = fieldNames_[top.rules->index];
      gather(name.data(), name.size(), top.rules, {at, length});
    }
  }
  // Has to stay last: gather reads the text out of the token's slot, which the host may release
  // once it has the token.
  pass(token);
}

void FloorStream::startTag(const char* name, const char** attributes) {
  // The held run belongs to the parent, so it goes out before the new element is pushed.
  flush();
  if (!open_.empty()) open_.back().spaceSinceLastPiece = true;
  size_t nameLength = 0;
  const ElementRules* rules = rules_.find(name, &nameLength);
  // Pushed even inside a suppressed element, because endTag pops once for each end tag and
  // skipDepth_ is compared with the stack's size.
  open_.push_back(Open{rules, static_cast<uint32_t>(nameLength), 0, false, false, false});
  if (skipDepth_ != 0) return;
  if (rules != nullptr) {
    if (rules->suppress) {
      // With two elements open around it, a suppressed element stores 3. Its descendants lie at 4
      // or deeper and return early above, until endTag meets size 3 again.
      skipDepth_ = open_.size();
      return;
    }
    // The name a field is first written with, until its first text.
    if (rules->field && fieldOfRules_[rules->index] < 0) {
      fieldNames_[rules->index].assign(name, nameLength);
    }
    // An ignored element gets no breaks, zone or markup, but its text and children are still
    // handled. This is why its field name is noted first.
    if (rules->ignore) return;
    if (rules->sentence) emitBreak(TSTR_TOK_SENT);
    if (rules->paragraph) emitBreak(TSTR_TOK_PARA);
    // Only the outermost such element opens the zone, so the depth is 0 or 1, and its noIndex flag
    // tells endTag which element closes it. It begins before the element's own zone and ends after
    // it, which keeps the two nested.
    if (rules->noIndex && noIndexDepth_ == 0) {
      emitZone(kNoIndexZone, TSTR_ZONE_BEGIN);
      open_.back().noIndex = true;
      ++noIndexDepth_;
    }
  }
  const bool mapped = rules != nullptr && !rules->zoneName.empty();
  emitZone(mapped ? std::string_view(rules->zoneName) : std::string_view(name, nameLength),
           TSTR_ZONE_BEGIN);
  open_.back().zone = true;
  // Each attribute's token, measuring its texts once for the tag's markup.
  size_t markup = nameLength + 2;
  lengths_.clear();
  for (const char** pair = attributes; pair[0] != nullptr; pair += 2) {
    const size_t key = std::strlen(pair[0]);
    const size_t value = std::strlen(pair[1]);
    lengths_.push_back(key);
    lengths_.push_back(value);
    // The 4 are the blank, the equals sign and two quotes; the 2 above are the angle brackets. For
    // <a id="x"> this gives 3 + (2 + 1 + 4) = 10, the exact length without the terminator.
    markup += key + value + 4;
    TstrToken* token = make(TSTR_TOK_ZONEATTR, key + value + 2);
    char* at = reinterpret_cast<char*>(token + 1);
    token->dataA = reinterpret_cast<TstrWord>(at);
    at = put(at, {pair[0], key});
    *at++ = '\0';
    token->dataD = reinterpret_cast<TstrWord>(at);
    *put(at, {pair[1], value}) = '\0';
    token->dataC = static_cast<TstrWord>(value);
    pass(token);
  }
  TstrToken* token = make(TSTR_TOK_MARKUP, markup + 1);
  char* const text = reinterpret_cast<char*>(token + 1);
  char* at = text;
  *at++ = '<';
  at = put(at, {name, nameLength});
  // lengths_ holds name and value lengths in turn, so n moves in step with the attribute pairs.
  size_t n = 0;
  for (const char** pair = attributes; pair[0] != nullptr; pair += 2, n += 2) {
    *at++ = ' ';
    at = put(at, {pair[0], lengths_[n]});
    *at++ = '=';
    *at++ = '"';
    at = put(at, {pair[1], lengths_[n + 1]});
    *at++ = '"';
  }
  *at++ = '>';
  *at = '\0';
  token->text = text;
  token->textLen = static_cast<uint32_t>(markup);
  pass(token);
  // The test for attributes also ends the recursion: meta calls startTag without any, so a meta
  // element named "meta" is not expanded again.
  if (attributes[0] != nullptr && equalNoCase({name, nameLength}, kMetaElement)) meta(attributes);
}

// A meta element with a name becomes a nested element of that name holding
// its content as text, which goes to a field of that name.
void FloorStream::meta(const char** attributes) {
  const char* name = attributeNoCase(attributes, "name");
  if (name == nullptr || name[0] == '\0') return;
  size_t nameLength = 0;
  const ElementRules* rules = rules_.find(name, &nameLength);
  if (rules != nullptr && rules->suppress) {
    // Marks the meta element itself as suppressed, so the contents up to its end tag are skipped;
    // endTag still closes the zone it has already begun.
    skipDepth_ = open_.size();
    return;
  }
  const char* content = attributeNoCase(attributes, "content");
  if (content == nullptr) content = attributeNoCase(attributes, "value");
  static const char* const kNoAttributes[] = {nullptr};
  startTag(name, const_cast<const char**>(kNoAttributes));
  if (content != nullptr && skipDepth_ == 0) {
    metaName_ = name;
    // Converted at once and not held: startTag has just flushed, and metaName_ is set only for
    // this call, which sends the text to the field of that name.
    convertRun(content);
    metaName_ = nullptr;
  }
  // Pops only the nested element. The meta element stays open beneath it, so the fields are not
  // emitted here.
  endTag(name);
}

void FloorStream::endTag(const char* name) {
  flush();
  const Open top = open_.back();
  const ElementRules* rules = top.rules;
  const bool converted = top.zone || (skipDepth_ == 0 && (rules == nullptr || !rules->ignore));
  // The flag decides, not skipDepth_, so a zone that was begun is closed even when the element was
  // marked as suppressed after its start.
  if (top.zone) {
    const bool mapped = rules != nullptr && !rules->zoneName.empty();
    emitZone(mapped ? std::string_view(rules->zoneName) : std::string_view(name, top.nameLength),
             TSTR_ZONE_END);
    TstrToken* token = make(TSTR_TOK_MARKUP, top.nameLength + 4);
    char* const text = reinterpret_cast<char*>(token + 1);
    char* at = text;
    *at++ = '<';
    *at++ = '/';
    at = put(at, {name, top.nameLength});
    *at++ = '>';
    *at = '\0';
    token->text = text;
    token->textLen = top.nameLength + 3;
    pass(token);
  }
  if (top.noIndex) {
    emitZone(kNoIndexZone, TSTR_ZONE_END);
    --noIndexDepth_;
  }
  if (converted && rules != nullptr) {
    if (rules->sentenceEnd) emitBreak(TSTR_TOK_SENT);
    if (rules->paragraphEnd) emitBreak(TSTR_TOK_PARA);
  }
  // Compared before the pop, while the size still includes this element, just as startTag stored
  // it.
  if (skipDepth_ == open_.size()) skipDepth_ = 0;
  open_.pop_back();
  if (open_.empty()) emitFields();
}

void FloorStream::onStart(void* data, const char* name, const char** attributes) {
  streamOf(data)->startTag(name, attributes);
}

void FloorStream::onEnd(void* data, const char* name) { streamOf(data)->endTag(name); }

// As the filter joins runs: a line end and a reference (the parser writes its
// character outside its input) are runs of their own; inside a CDATA section
// only line ends are.
void FloorStream::onText(void* data, const char* text, int length) {
  FloorStream* m = streamOf(data);
  if (m->open_.empty() || m->skipDepth_ != 0) return;
  const auto size = static_cast<size_t>(length);
  bool own = size == 1 && text[0] == '\n';
  if (!own && !m->inCdata_) {
    // Asked for only once per parse call, at the first text that needs it. If expat offers no
    // context, both bounds stay null and each run outside CDATA counts as its own.
    if (m->inputEnd_ == nullptr) {
      int offset = 0;
      int bytes = 0;
      const char* input = XML_GetInputContext(m->parser_, &offset, &bytes);
      if (input != nullptr && bytes > 0) {
        m->inputBegin_ = input;
        m->inputEnd_ = input + bytes;
      }
    }
    // Compared as integers, since ordering pointers into different buffers has no defined result.
    const auto at = reinterpret_cast<uintptr_t>(text);
    own = at < reinterpret_cast<uintptr_t>(m->inputBegin_) ||
          at >= reinterpret_cast<uintptr_t>(m->inputEnd_);
  }
  if (own) {
    m->flush();
    m->convertRun({text, size});
    return;
  }
  if (!m->runHeld_) {
    m->runHeld_ = true;
    m->runAt_ = text;
    m->runLength_ = size;
  } else if (!m->runCopied_ && m->runAt_ + m->runLength_ == text) {
    m->runLength_ += size;
  } else {
    if (!m->runCopied_) {
      m->runCopy_.assign(m->runAt_, m->runLength_);
      m->runCopied_ = true;
    }
    m->runCopy_.append(text, size);
  }
}

void FloorStream::onCdataStart(void* data) {
  FloorStream* m = streamOf(data);
  // Flushed before the flag changes, so text ahead of the section is not searched for references;
  // onCdataEnd keeps the same order so that the section's last run still is.
  m->flush();
  m->inCdata_ = true;
}

void FloorStream::onCdataEnd(void* data) {
  FloorStream* m = streamOf(data);
  m->flush();
  m->inCdata_ = false;
}

// Gets what has no handler of its own, such as comments and processing instructions. skipDepth_ is
// not consulted, so these go out even inside a suppressed element.
void FloorStream::onDefault(void* data, const char* text, int length) {
  FloorStream* m = streamOf(data);
  m->flush();
  m->emitCopy(TSTR_TOK_MARKUP, {text, static_cast<size_t>(length)});
}

// The system identifier stands in for the entity, as text (not gathered into a field).
int FloorStream::onExternal(XML_Parser parser, const char* /*context*/, const char* /*base*/,
                            const char* systemId, const char* /*publicId*/) {
  FloorStream* m = streamOf(XML_GetUserData(parser));
  m->flush();
  // The 1 tells expat to go on; 0 would make it stop with an error. The entity's content is not
  // read.
  if (m->open_.empty() || m->skipDepth_ != 0) return 1;
  m->emitText(systemId != nullptr ? systemId : "");
  return 1;
}

}  // namespace bench::floor
