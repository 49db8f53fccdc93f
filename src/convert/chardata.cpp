// chardata.cpp - character data, CDATA sections, other markup and external
// entities: text tokens, field gathering and the markup the parser leaves.
#include <cstring>

#include "convert/convert.h"
#include "convert/field_text.h"
#include "convert/names.h"
#include "convert/text_run.h"
#include "style/rule_table.h"
#include "style/rules.h"

namespace {

// The field that text of the innermost element goes to (name, and the rule
// slot of the element when it has one), or a null name.
struct TextField {
  const char* name;
  const void* key;
  uint8_t given;  // FieldValue::given for a field that a rule by pattern names
};
TextField fieldForText(xmlCbs* context) {
  if (context->convert.noIndexDepth != 0) return {nullptr, nullptr, 0};
  if (context->convert.metaName != nullptr) return {context->convert.metaName, nullptr, 0};
  ZoneEntry* element = context->zoneStack;
  if (context->styleRules == nullptr || element == nullptr) return {nullptr, nullptr, 0};
  // A rule by pattern that won over the element's field rule names the field;
  // its name's text in the rules is the key.
  if (const PatternElement* top = patternTop(context);
      top != nullptr && top->textField != kNoPatternRule) [[unlikely]] {
    const PatternSet& set = *patternsOf(context);
    const PatternRule& rule = patternRules(set)[top->textField];
    const char* name = patternText(set, rule.field);
    return {name, name,
            static_cast<uint8_t>(kFieldNameGiven | (rule.overrideFlag ? kFieldOverrideGiven : 0))};
  }
  if (elementRule<&StyleRules::fieldRules>(context, element) == nullptr) {
    return {nullptr, nullptr, 0};
  }
  return {element->elementName, element->rulesFrom == kRulesTable ? element->rules : nullptr, 0};
}

// Marks the entry that text of a field named by a pattern went to: its name
// and override flag are the rule's. The entry is the last one found or made.
void markGiven(xmlCbs* context, TextField field) {
  FieldValue* entry = context->lastField;
  if (entry != nullptr && cstrEqualNoCase(entry->fieldName, field.name))
    entry->given |= field.given;
}

// Trims the white space at the end of a value whose cut run ended; true when
// there was some.
bool valueTrimBack(FieldValue* entry) {
  GrowBuffer& value = entry->value;
  const size_t kept = trimmedBack({value.data, value.length}).size();
  if (kept == value.length) return false;
  value.length = kept;
  value.data[kept] = '\0';
  return true;
}

// The field whose value ends with a cut run that goes on, or null. Nothing is
// gathered between the parts of a run, so it is the field of the last piece.
FieldValue* openRunField(const xmlCbs* context) {
  FieldValue* entry = context->lastField;
  return entry != nullptr && entry->runOpen ? entry : nullptr;
}

int16_t fieldValueFull(xmlCbs* context, FieldValue* entry, const char* name);

// Adds the next part of a cut run to its field, as it stands: the value is
// that of the whole run, trimmed at the run's two ends only.
int16_t gatherRunPart(xmlCbs* context, FieldValue* entry, std::string_view text, bool goesOn) {
  const std::string_view part = goesOn ? text : trimmedBack(text);
  entry->runOpen = goesOn;
  bool spaceAtEnd = part.size() != text.size();
  if (part.empty()) {
    spaceAtEnd = valueTrimBack(entry) || spaceAtEnd;
  } else if (entry->full || part.size() > kFieldValueLimit - entry->value.length) {
    fieldValueFull(context, entry, entry->fieldName);
  } else if (!growAppend(context, entry->value, part.data(), part.size())) {
    entry->runOpen = false;
    valueTrimBack(entry);
    return kStatusNoMemory;
  }
  if (!goesOn) context->zoneStack->spaceSinceLastPiece = spaceAtEnd;
  return kStatusOk;
}

// Adds the trimmed `text` to the field of the innermost element; status on
// failure. White space trimmed from either end, or a run of white space alone,
// keeps the piece apart from its neighbours; pieces that touch join as they
// stand. The head of a cut run keeps its white space at the end.
int16_t gatherPiece(xmlCbs* context, TextField field, std::string_view text, bool goesOn) {
  if (FieldValue* open = openRunField(context); open != nullptr) {
    return gatherRunPart(context, open, text, goesOn);
  }
  ZoneEntry* element = context->zoneStack;
  const std::string_view front = trimmedFront(text);
  const std::string_view piece = goesOn ? front : trimmedBack(front);
  if (piece.empty()) {
    if (!text.empty()) element->spaceSinceLastPiece = true;
    return kStatusOk;
  }
  if (piece.data() != text.data()) element->spaceSinceLastPiece = true;
  ++element->textCount;
  const int16_t appended =
      fieldValueAppend(context, field.name, piece.data(), piece.size(), field.key);
  if (field.given != 0) [[unlikely]]
    markGiven(context, field);
  element->spaceSinceLastPiece = piece.data() + piece.size() != text.data() + text.size();
  // The piece went to the field of the last piece unless the field had no room.
  FieldValue* entry = context->lastField;
  if (appended == kStatusOk && goesOn && entry != nullptr && !entry->full &&
      asciiEqualNoCase(entry->fieldName, field.name)) {
    entry->runOpen = true;
  }
  return appended;
}

// A value that would pass its largest length stops growing; said once per field.
int16_t fieldValueFull(xmlCbs* context, FieldValue* entry, const char* name) {
  if (entry != nullptr) {
    if (entry->full) return kStatusOk;
    entry->full = true;
  }
  if (canReportError(context)) {
    reportError(context, kLevelError, composeMessage(context, msg::kFieldValueFull, name));
    clearMessage(context);
  }
  return kStatusOk;
}

}  // namespace

void fieldRunClose(xmlCbs* context) {
  if (context == nullptr) return;
  if (FieldValue* open = openRunField(context); open != nullptr) {
    open->runOpen = false;
    valueTrimBack(open);
  }
}

namespace {

// A run inside a CDATA section (its references resolved) or one that goes to
// a field: out of line, so that the plain run's path stays small.
[[gnu::noinline]] void convertTextRunFull(xmlCbs* context, const char* text, size_t length,
                                          bool runGoesOn, TextField field) {
  // Inside a CDATA section references are resolved; the log still shows the run as written.
  CountedBlock resolved(context, nullptr);
  const char* converted = text;
  size_t convertedLength = length;
  if (context->convert.inCdata != 0) {
    char* result = nullptr;
    const int16_t checked = checkEntityRef(context, text, length, &result, &convertedLength);
    if (checked != kStatusOk) {
      context->convert.status = checked;
      fieldRunClose(context);
      return;
    }
    resolved.reset(result);
    converted = result;
  }
  if (field.name != nullptr) {
    const int16_t gathered = gatherPiece(context, field, {converted, convertedLength}, runGoesOn);
    if (gathered != kStatusOk) {
      context->convert.status = gathered;
      return;
    }
  }
  // The token holds an exact copy in its own block.
  TstrToken* token = tokenMakeText(context, {converted, convertedLength}, &context->convert.status);
  if (token == nullptr) return;
  // Logged before the token is passed on: the host may release it at once.
  logText(context, text, static_cast<int32_t>(length > INT32_MAX ? INT32_MAX : length));
  tokenPass(context, token);
}

}  // namespace

void convertTextRun(xmlCbs* context, const char* text, size_t length, bool runGoesOn) {
  context->convert.lastEvent = kEventText;
  const TextField field = fieldForText(context);
  if (context->convert.inCdata != 0 || field.name != nullptr) {
    convertTextRunFull(context, text, length, runGoesOn, field);
    return;
  }
  TstrToken* token = tokenMakeText(context, {text, length}, &context->convert.status);
  if (token == nullptr) return;
  // Logged before the token is passed on: the host may release it at once.
  logText(context, text, static_cast<int32_t>(length > INT32_MAX ? INT32_MAX : length));
  tokenPass(context, token);
}

void charDataHandler(void* userData, const char* text, int length) {
  auto* context = static_cast<xmlCbs*>(userData);
  if (context == nullptr || context->zoneStack == nullptr) return;
  if (text == nullptr || length < 0) {
    context->convert.status = kStatusBadArg;
    return;
  }
  if (!textRunWanted(context)) return;
  convertTextRun(context, text, static_cast<size_t>(length));
}

int16_t fieldValueAppend(xmlCbs* context, const char* name, const char* text, size_t length,
                         const void* key) {
  if (context == nullptr || name == nullptr || text == nullptr) return kStatusBadArg;
  FieldValue* entry = fieldFindFor(context, key, name);
  if (entry == nullptr) {
    if (length > kFieldValueLimit) return fieldValueFull(context, nullptr, name);
    CountedBlock made(context, xmlCbsMalloc(context, sizeof(FieldValue)));
    CountedBlock nameCopy = countedCopy(context, name);
    if (!made || !nameCopy) return kStatusNoMemory;
    auto* field = made.get<FieldValue>();
    *field = FieldValue{nameCopy.get(), GrowBuffer{}, false, false, 0, nullptr};
    if (!growAppend(context, field->value, text, length)) return kStatusNoMemory;
    const int16_t inserted = fieldInsertFor(context, field, key);
    if (inserted != kStatusOk) {
      growRelease(context, field->value);
      return inserted;
    }
    made.release();
    nameCopy.release();
    return kStatusOk;
  }
  // Grown geometrically, so many occurrences of one field cost linear time.
  // Pieces of one occurrence are joined with a space only where the document
  // has one between them (white space, a line end, a child element).
  const ZoneEntry* element = context->zoneStack;
  const bool samePiece = element != nullptr && element->textCount > 1;
  const std::string_view separator = !samePiece                     ? kOccurrenceSeparator
                                     : element->spaceSinceLastPiece ? kPieceSeparator
                                                                    : std::string_view();
  if (entry->full || entry->value.length > kFieldValueLimit ||
      separator.size() + length > kFieldValueLimit - entry->value.length) {
    return fieldValueFull(context, entry, entry->fieldName);
  }
  if (!growAppendBoth(context, entry->value, separator, {text, length})) return kStatusNoMemory;
  return kStatusOk;
}

void cdataStartHandler(void* userData) {
  auto* context = static_cast<xmlCbs*>(userData);
  if (context == nullptr) return;
  pendingTextFlush(context);
  context->convert.inCdata = 1;
}

void cdataEndHandler(void* userData) {
  auto* context = static_cast<xmlCbs*>(userData);
  if (context == nullptr) return;
  pendingTextFlush(context);  // the section's last line is resolved as a whole
  context->convert.inCdata = 0;
}

void defaultHandler(void* userData, const char* text, int length) {
  auto* context = static_cast<xmlCbs*>(userData);
  if (context == nullptr) return;
  pendingTextFlush(context);
  if (text == nullptr || length < 0) {
    context->convert.status = kStatusBadArg;
    return;
  }
  context->convert.status =
      emitTokenCopy(context, TOK_MARKUP, {}, {text, static_cast<size_t>(length)},
                    static_cast<TstrWord>(length), 0);
}

int externalEntityHandler(XML_Parser parser, const char* entityContext, const char* /*base*/,
                          const char* systemId, const char* /*publicId*/) {
  auto* context = parser != nullptr ? static_cast<xmlCbs*>(XML_GetUserData(parser)) : nullptr;
  if (context == nullptr) return 1;
  pendingTextFlush(context);
  if (!textRunWanted(context)) return 1;
  // The system identifier stands in for the entity's content; it is never opened.
  const char* identifier = systemId != nullptr ? systemId : "";
  const size_t length = std::strlen(identifier);
  // The identifier goes to the field untrimmed, as one piece.
  if (const TextField field = fieldForText(context); field.name != nullptr && length != 0) {
    ++context->zoneStack->textCount;
    const int16_t gathered = fieldValueAppend(context, field.name, identifier, length, field.key);
    if (field.given != 0) [[unlikely]]
      markGiven(context, field);
    context->zoneStack->spaceSinceLastPiece = false;
    if (gathered != kStatusOk) {
      context->convert.status = gathered;
      return 1;
    }
  }
  context->convert.status =
      emitTokenCopy(context, TOK_TEXT, {}, {identifier, length}, static_cast<TstrWord>(length), 0);
  if (context->convert.status == kStatusOk && entityContext != nullptr) {
    logText(context, entityContext, static_cast<int32_t>(std::strlen(entityContext)));
  }
  return 1;
}
