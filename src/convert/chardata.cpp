// chardata.cpp - character data, CDATA sections, other markup and external
// entities: text tokens, field gathering and the markup the parser leaves.
#include <cstring>

#include "convert/convert.h"
#include "convert/text_run.h"
#include "filter/zone_stack.h"
#include "style/rules.h"

namespace {

constexpr char kOccurrenceSeparator[] = "<>";  // between occurrences of a field
constexpr char kPieceSeparator[] = " ";        // between pieces of one occurrence

bool isFieldSpace(char c) { return c == ' ' || c == '\n'; }

// The bytes that remain after white space is trimmed from both ends.
std::string_view trimmed(const char* text, size_t length) {
  size_t begin = 0;
  while (begin < length && isFieldSpace(text[begin])) ++begin;
  size_t end = length;
  while (end > begin && isFieldSpace(text[end - 1])) --end;
  return {text + begin, end - begin};
}

// The field that text of the innermost element goes to, or null.
const char* fieldNameForText(xmlCbs* context) {
  if (context->noIndexDepth != 0) return nullptr;
  if (context->metaName != nullptr) return context->metaName;
  ZoneEntry* element = context->zoneStack;
  if (context->styleRules == nullptr || element == nullptr) return nullptr;
  if (!element->fieldRuleKnown) {
    ruleFind(context, context->styleRules->fieldRules, element->elementName, &element->fieldRule);
    element->fieldRuleKnown = true;
  }
  return element->fieldRule != nullptr ? element->elementName : nullptr;
}

// Adds a non-empty piece to the field of the innermost element; status on failure.
int16_t gatherPiece(xmlCbs* context, const char* fieldName, std::string_view piece) {
  if (piece.empty()) return kStatusOk;
  ++context->zoneStack->textCount;
  return fieldValueAppend(context, fieldName, piece.data(), piece.size());
}

}  // namespace

bool textRunWanted(const xmlCbs* context) {
  return context != nullptr && context->zoneStack != nullptr && context->status == kStatusOk &&
         context->skipDepth == 0 && context->lostDepth == 0;
}

void convertTextRun(xmlCbs* context, char* copy, size_t length) {
  CountedBlock original(context, copy);
  context->lastEvent = kEventText;
  // Inside a CDATA section references are resolved; the log still shows the run as written.
  CountedBlock text(context, nullptr);
  size_t textLength = length;
  if (context->inCdata != 0) {
    char* resolved = nullptr;
    const int16_t checked = checkEntityRef(context, copy, length, &resolved, &textLength);
    if (checked != kStatusOk) {
      context->status = checked;
      return;
    }
    text.reset(resolved);
  } else {
    text.reset(original.release());
  }
  if (const char* fieldName = fieldNameForText(context)) {
    const int16_t gathered = gatherPiece(context, fieldName, trimmed(text.get(), textLength));
    if (gathered != kStatusOk) {
      context->status = gathered;
      return;
    }
  }
  TstrToken* token = tokenMake(context, TOK_TEXT, 0, reinterpret_cast<TstrWord>(text.get()),
                               static_cast<TstrWord>(textLength), 0, &context->status);
  if (token == nullptr) return;
  text.release();
  // Logged before the token is passed on: the host may release it at once.
  const char* written = original ? original.get() : token->text;
  logText(context, written, static_cast<int32_t>(length > INT32_MAX ? INT32_MAX : length));
  tokenPass(context, token);
}

void charDataHandler(void* userData, const char* text, int length) {
  auto* context = static_cast<xmlCbs*>(userData);
  if (context == nullptr || context->zoneStack == nullptr) return;
  if (text == nullptr || length < 0) {
    context->status = kStatusBadArg;
    return;
  }
  if (!textRunWanted(context)) return;
  char* copy = xmlCbsStrndup(context, text, static_cast<size_t>(length));
  if (copy == nullptr) {
    context->status = kStatusNoMemory;
    return;
  }
  convertTextRun(context, copy, static_cast<size_t>(length));
}

int16_t trimText(xmlCbs* context, const char* text, size_t length, char** result,
                 size_t* resultLength) {
  if (context == nullptr || text == nullptr || result == nullptr || resultLength == nullptr) {
    return kStatusBadArg;
  }
  const std::string_view kept = trimmed(text, length);
  *resultLength = kept.size();
  if (kept.empty()) return kStatusOk;
  *result = xmlCbsStrndup(context, kept.data(), kept.size());
  return *result == nullptr ? kStatusNoMemory : kStatusOk;
}

int16_t fieldValueAppend(xmlCbs* context, const char* name, const char* text, size_t length) {
  if (context == nullptr || name == nullptr || text == nullptr) return kStatusBadArg;
  FieldValue* entry = fieldFind(context, name);
  if (entry == nullptr) {
    CountedBlock made(context, xmlCbsMalloc(context, sizeof(FieldValue)));
    CountedBlock nameCopy(context, xmlCbsStrdup(context, name));
    CountedBlock valueCopy(context, xmlCbsStrndup(context, text, length));
    if (!made || !nameCopy || !valueCopy) return kStatusNoMemory;
    auto* field = made.get<FieldValue>();
    *field = FieldValue{nameCopy.get(), valueCopy.get(), length, nullptr, length + 1};
    const int16_t inserted = fieldInsert(context, field);
    if (inserted != kStatusOk) return inserted;
    made.release();
    nameCopy.release();
    valueCopy.release();
    return kStatusOk;
  }
  const bool samePiece = context->zoneStack != nullptr && context->zoneStack->textCount > 1;
  const char* separator = samePiece ? kPieceSeparator : kOccurrenceSeparator;
  const size_t separatorLength = std::strlen(separator);
  const size_t newLength = entry->valueLen + separatorLength + length;
  if (newLength + 1 > entry->valueCapacity) {
    // Grown geometrically, so many occurrences of one field cost linear time.
    size_t capacity = entry->valueCapacity * 2;
    if (capacity < newLength + 1) capacity = newLength + 1;
    void* grown = xmlCbsRealloc(context, entry->value, capacity);
    if (grown == nullptr) return kStatusNoMemory;
    entry->value = static_cast<char*>(grown);
    entry->valueCapacity = capacity;
  }
  char* at = entry->value + entry->valueLen;
  std::memcpy(at, separator, separatorLength);
  std::memcpy(at + separatorLength, text, length);
  entry->value[newLength] = '\0';
  entry->valueLen = newLength;
  return kStatusOk;
}

void cdataStartHandler(void* userData) {
  auto* context = static_cast<xmlCbs*>(userData);
  if (context == nullptr) return;
  pendingTextFlush(context);
  context->inCdata = 1;
}

void cdataEndHandler(void* userData) {
  auto* context = static_cast<xmlCbs*>(userData);
  if (context == nullptr) return;
  pendingTextFlush(context);  // the section's last line is resolved as a whole
  context->inCdata = 0;
}

void defaultHandler(void* userData, const char* text, int length) {
  auto* context = static_cast<xmlCbs*>(userData);
  if (context == nullptr) return;
  pendingTextFlush(context);
  if (text == nullptr || length < 0) {
    context->status = kStatusBadArg;
    return;
  }
  char* copy = xmlCbsStrndup(context, text, static_cast<size_t>(length));
  if (copy == nullptr) {
    context->status = kStatusNoMemory;
    return;
  }
  context->status = emitToken(context, TOK_MARKUP, 0, reinterpret_cast<TstrWord>(copy),
                              static_cast<TstrWord>(length), 0);
  if (context->status != kStatusOk) xmlCbsMemFree(context, copy);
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
  CountedBlock text(context, xmlCbsStrndup(context, identifier, length));
  if (!text) {
    context->status = kStatusNoMemory;
    return 1;
  }
  if (const char* fieldName = fieldNameForText(context); fieldName != nullptr && length != 0) {
    const int16_t gathered = gatherPiece(context, fieldName, {text.get(), length});
    if (gathered != kStatusOk) {
      context->status = gathered;
      return 1;
    }
  }
  context->status = emitToken(context, TOK_TEXT, 0, reinterpret_cast<TstrWord>(text.get()),
                              static_cast<TstrWord>(length), 0);
  if (context->status == kStatusOk) {
    text.release();
    if (entityContext != nullptr) {
      logText(context, entityContext, static_cast<int32_t>(std::strlen(entityContext)));
    }
  }
  return 1;
}
