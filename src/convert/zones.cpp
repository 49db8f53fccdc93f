// zones.cpp - zone names, attribute tokens, breaks and NoIndex zones, fields.
#include <cstring>

#include "convert/convert.h"
#include "convert/names.h"
#include "filter/messages.h"
#include "filter/zone_stack.h"

namespace {

// End-tag keys up to this size (with "/" and NUL) need no counted block.
constexpr size_t kShortKeySize = 256;

// One NoIndex zone token, not passed on; the token owns the name.
TstrToken* makeNoIndexZone(xmlCbs* context, int16_t flag, int16_t* status) {
  char* name = xmlCbsStrdup(context, msg::kNoIndexZone);
  if (name == nullptr) {
    *status = kStatusNoMemory;
    return nullptr;
  }
  TstrToken* token =
      tokenMake(context, TOK_ZONE, reinterpret_cast<TstrWord>(name), 0, 0, flag, status);
  if (token == nullptr) xmlCbsMemFree(context, name);
  return token;
}

// Begins a NoIndex zone for the top element; its end token is made at once,
// so that the zone is sure to end.
int16_t beginNoIndex(xmlCbs* context) {
  ZoneEntry* entry = context->zoneStack;
  if (entry == nullptr) return kStatusBadArg;
  int16_t status = kStatusOk;
  TstrToken* end = makeNoIndexZone(context, kZoneEnd, &status);
  if (end == nullptr) return status;
  TstrToken* begin = makeNoIndexZone(context, kZoneBegin, &status);
  if (begin == nullptr) {
    tokenRelease(context, end);
    return status;
  }
  tokenPass(context, begin);
  entry->noIndexEnd = end;
  ++context->noIndexDepth;
  return kStatusOk;
}

// The NoIndex end of the top element, when its start tag began one.
void endNoIndex(xmlCbs* context) {
  ZoneEntry* entry = context->zoneStack;
  if (entry == nullptr || entry->noIndexEnd == nullptr) return;
  tokenPass(context, entry->noIndexEnd);
  entry->noIndexEnd = nullptr;
  if (context->noIndexDepth > 0) --context->noIndexDepth;
}

}  // namespace

int16_t zoneNameFor(xmlCbs* context, const char* name, char** result) {
  if (context == nullptr || name == nullptr || result == nullptr) return kStatusBadArg;
  StyleRule* rule = nullptr;
  const char* zoneName = name;
  if (ruleFind(context, rulesOf(context, &StyleRules::zoneRules), name, &rule) == kStatusOk &&
      rule->mappedName != nullptr) {
    zoneName = rule->mappedName;
  }
  *result = xmlCbsStrdup(context, zoneName);
  if (*result == nullptr) {
    context->status = kStatusNoMemory;
    return kStatusBadArg;
  }
  return kStatusOk;
}

int16_t emitZoneAttr(xmlCbs* context, const char* name, const char* value) {
  if (context == nullptr || name == nullptr || value == nullptr ||
      context->lastEvent != kEventStartTag) {
    return kStatusBadArg;
  }
  const size_t valueLength = std::strlen(value);
  CountedBlock nameCopy(context, xmlCbsStrdup(context, name));
  CountedBlock valueCopy(context, xmlCbsStrndup(context, value, valueLength));
  if (!nameCopy || !valueCopy) return kStatusNoMemory;
  const int16_t made = emitToken(context, TOK_ZONEATTR, reinterpret_cast<TstrWord>(nameCopy.get()),
                                 reinterpret_cast<TstrWord>(valueCopy.get()),
                                 static_cast<TstrWord>(valueLength), 0);
  if (made == kStatusOk) {
    nameCopy.release();
    valueCopy.release();
  }
  return made;
}

int16_t emitBreaks(xmlCbs* context, const char* name, bool endTag) {
  if (context == nullptr || name == nullptr) return kStatusBadArg;
  // At an end tag the NoIndex end comes first; it needs no memory.
  if (endTag) endNoIndex(context);
  // Paragraph and sentence rules name the end tag as "/" and the element name;
  // the key of a usual name is made on the stack.
  const char* key = name;
  char shortKey[kShortKeySize];
  CountedBlock longKey(context, nullptr);
  const bool breakRules = rulesOf(context, &StyleRules::sentenceRules) != nullptr ||
                          rulesOf(context, &StyleRules::paragraphRules) != nullptr;
  if (endTag && breakRules) {
    const size_t nameLength = std::strlen(name);
    char* keyText = shortKey;
    if (nameLength + 2 > sizeof(shortKey)) {
      longKey.reset(xmlCbsMalloc(context, nameLength + 2));
      if (!longKey) {
        context->status = kStatusNoMemory;
        return context->status;
      }
      keyText = longKey.get();
    }
    keyText[0] = '/';
    std::memcpy(keyText + 1, name, nameLength + 1);
    key = keyText;
  }
  const bool sentence = hasRule(context, &StyleRules::sentenceRules, key);
  const bool paragraph = hasRule(context, &StyleRules::paragraphRules, key);
  if (endTag) {
    if (sentence) context->status = emitToken(context, TOK_SENT, 0, 0, 0, 0);
    if (context->status == kStatusOk && paragraph) {
      context->status = emitToken(context, TOK_PARA, 0, 0, 0, 0);
    }
    return context->status;
  }
  // NoIndex zones do not nest: inside an open one no further one begins.
  const bool noIndex =
      context->noIndexDepth == 0 && hasRule(context, &StyleRules::noindexRules, name);
  if (sentence) context->status = emitToken(context, TOK_SENT, 0, 0, 0, 0);
  if (context->status == kStatusOk && paragraph) {
    context->status = emitToken(context, TOK_PARA, 0, 0, 0, 0);
  }
  if (context->status == kStatusOk && noIndex) context->status = beginNoIndex(context);
  return context->status;
}

void emitNoIndexEnd(xmlCbs* context) {
  if (context != nullptr) endNoIndex(context);
}

int16_t emitFields(xmlCbs* context, FieldValue* first) {
  if (context == nullptr) return kStatusBadArg;
  for (FieldValue* entry = first; entry != nullptr; entry = entry->next) {
    if (entry->fieldName == nullptr || entry->value == nullptr) return kStatusOk;
    StyleRule* rule = nullptr;
    const bool found = ruleFind(context, rulesOf(context, &StyleRules::fieldRules),
                                entry->fieldName, &rule) == kStatusOk;
    if (found && rule->mappedName != nullptr && rule->mappedName[0] != '\0') {
      char* mapped = xmlCbsStrdup(context, rule->mappedName);
      if (mapped == nullptr) return kStatusNoMemory;
      xmlCbsMemFree(context, entry->fieldName);
      entry->fieldName = mapped;
    }
    const int16_t overrideFlag = found ? static_cast<int16_t>(rule->overrideFlag) : 0;
    const int16_t made = emitToken(context, TOK_FIELD, reinterpret_cast<TstrWord>(entry->fieldName),
                                   reinterpret_cast<TstrWord>(entry->value),
                                   static_cast<TstrWord>(entry->valueLen), overrideFlag);
    if (made != kStatusOk) return made;
    entry->fieldName = nullptr;
    entry->value = nullptr;
  }
  return kStatusOk;
}
