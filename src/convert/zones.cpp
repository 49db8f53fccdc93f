// zones.cpp - zone names, attribute tokens, breaks and NoIndex zones, fields.
#include <cstring>
#include <utility>

#include "convert/convert.h"
#include "convert/names.h"

namespace {

// End-tag keys up to this size (with "/" and NUL) need no counted block.
constexpr size_t kShortKeySize = 256;

// Begins a NoIndex zone for the top element; its end token is made at once,
// so that the zone is sure to end.
int16_t beginNoIndex(xmlCbs* context) {
  ZoneEntry* entry = context->zoneStack;
  if (entry == nullptr) return kStatusBadArg;
  // The depth rises only once the begin token is out and the end token is stored in the entry, so
  // a failed begin leaves nothing for endNoIndex to undo.
  const int16_t begun =
      zoneBegin(context, {msg::kNoIndexZone, sizeof msg::kNoIndexZone - 1}, &entry->noIndexEnd);
  if (begun == kStatusOk) ++context->convert.noIndexDepth;
  return begun;
}

// The NoIndex end of the top element, when its start tag began one.
void endNoIndex(xmlCbs* context) {
  ZoneEntry* entry = context->zoneStack;
  // An element inside another's NoIndex zone holds no end token of its own, so its end tag leaves
  // the outer zone open.
  if (entry == nullptr || entry->noIndexEnd == nullptr) return;
  tokenPass(context, entry->noIndexEnd);
  // Clearing the pointer gives up the token just passed; a second call for the same element then
  // does nothing.
  entry->noIndexEnd = nullptr;
  if (context->convert.noIndexDepth > 0) --context->convert.noIndexDepth;
}

}  // namespace

// Picks the name in order: the pattern rule of the top element, the style rule's mapped name, the
// element's own name. The text is borrowed from the rule or the element, so it must be used while
// those live.
TokenText zoneNameFor(xmlCbs* context, ZoneEntry* element) {
  if (const PatternElement* top = patternTop(context);
      top != nullptr && element == context->zoneStack && top->zoneRule != kNoPatternRule) {
    const PatternSet& set = *patternsOf(context);
    const char* name = patternText(set, patternRules(set)[top->zoneRule].zone);
    // A pattern rule with an empty zone name selects the element's own name, and zoneRules is not
    // consulted.
    if (name[0] != '\0') return {name, std::strlen(name)};
    return {element->elementName, zoneNameLength(element)};
  }
  const StyleRule* rule = elementRule<&StyleRules::zoneRules>(context, element);
  if (rule != nullptr && rule->mappedName != nullptr) {
    return {rule->mappedName, std::strlen(rule->mappedName)};
  }
  return {element->elementName, zoneNameLength(element)};
}

int16_t zoneBegin(xmlCbs* context, TokenText name, TstrToken** end) {
  TokenRun run(context);
  return zoneBegin(context, run, name, end);
}

// Makes both tokens before passing either, so a zone that has begun already has its end token. On
// success the caller holds *end and must pass or release it; on failure *end is not written.
int16_t zoneBegin(xmlCbs* context, TokenRun& run, TokenText name, TstrToken** end) {
  if (context == nullptr || name.bytes == nullptr || end == nullptr) return kStatusBadArg;
  int16_t status = kStatusOk;
  TstrToken* endToken = run.zone(name, kZoneEnd, &status);
  if (endToken == nullptr) return status;
  TstrToken* begin = run.zone(name, kZoneBegin, &status);
  if (begin == nullptr) {
    // The end token has not been handed to anyone yet, so it is released here.
    tokenRelease(context, endToken);
    return status;
  }
  tokenPass(context, begin);
  *end = endToken;
  return kStatusOk;
}

int16_t emitZoneAttr(xmlCbs* context, TokenText name, TokenText value) {
  TokenRun run(context);
  return emitZoneAttr(context, run, name, value);
}

// Attributes are accepted only while the last event is a start tag. An empty value is allowed as
// long as its pointer is not null.
int16_t emitZoneAttr(xmlCbs* context, TokenRun& run, TokenText name, TokenText value) {
  if (context == nullptr || name.bytes == nullptr || value.bytes == nullptr ||
      context->convert.lastEvent != kEventStartTag) {
    return kStatusBadArg;
  }
  int16_t status = kStatusOk;
  TstrToken* token = run.zoneAttr(name, value, &status);
  if (token != nullptr) tokenPass(context, token);
  return status;
}

// Looks up the rule for an end tag, so "p" is sought as "/p". Null means either no rule or no
// memory; *status is written only in the second case, so callers set it beforehand and check it
// afterwards.
StyleRule* endRuleFromLists(xmlCbs* context, StyleRule* StyleRules::*list, const char* name,
                            int16_t* status) {
  if (rulesOf(context, list) == nullptr || name == nullptr) return nullptr;
  // The key of a usual name is made on the stack.
  const size_t nameLength = std::strlen(name);
  char shortKey[kShortKeySize];
  // Declared outside the branch so that a long key lives until the lookup below is done.
  CountedBlock longKey(context, nullptr);
  char* key = shortKey;
  // The 2 is for the slash and the NUL: a name of 254 bytes still fits the stack buffer, one of
  // 255 needs a block.
  if (nameLength + 2 > sizeof(shortKey)) {
    longKey.reset(xmlCbsMalloc(context, nameLength + 2));
    if (!longKey) {
      *status = kStatusNoMemory;
      return nullptr;
    }
    key = longKey.get();
  }
  key[0] = '/';
  // The extra byte copies the name's NUL, which ends the key.
  std::memcpy(key + 1, name, nameLength + 1);
  return ruleOf(context, list, key);
}

// Passes the breaks of the top element and opens or closes its NoIndex zone. Breaks stay outside
// the zone: they precede its begin on a start tag and follow its end on an end tag. The result is
// also kept in convert.status, and the first failure stops the later steps.
int16_t emitBreaks(xmlCbs* context, bool endTag) {
  if (context == nullptr || context->zoneStack == nullptr) return kStatusBadArg;
  ZoneEntry* element = context->zoneStack;
  if (elementHasNoRule(context, element)) {
    // Most elements: no break and no NoIndex zone of their own to begin.
    if (endTag) endNoIndex(context);
    return context->convert.status;
  }
  if (endTag) {
    // The NoIndex end comes first; it needs no memory. Paragraph and
    // sentence rules name the end tag as "/" and the element name.
    endNoIndex(context);
    const bool sentence = elementEndRule<&StyleRules::sentenceRules>(
                              context, element, &context->convert.status) != nullptr ||
                          patternSays(context, kPatternSentenceEnd);
    // A null rule may mean that the key could not be allocated, so the status decides. Both
    // lookups finish before a break is passed; a failed one therefore emits neither.
    if (context->convert.status != kStatusOk) return context->convert.status;
    const bool paragraph = elementEndRule<&StyleRules::paragraphRules>(
                               context, element, &context->convert.status) != nullptr ||
                           patternSays(context, kPatternParagraphEnd);
    if (context->convert.status != kStatusOk) return context->convert.status;
    if (sentence) context->convert.status = emitToken(context, TOK_SENT);
    if (context->convert.status == kStatusOk && paragraph) {
      context->convert.status = emitToken(context, TOK_PARA);
    }
    return context->convert.status;
  }
  const bool sentence = elementRule<&StyleRules::sentenceRules>(context, element) != nullptr ||
                        patternSays(context, kPatternSentenceStart);
  const bool paragraph = elementRule<&StyleRules::paragraphRules>(context, element) != nullptr ||
                         patternSays(context, kPatternParagraphStart);
  // NoIndex zones do not nest: inside an open one no further one begins.
  const bool noIndex = context->convert.noIndexDepth == 0 &&
                       (elementRule<&StyleRules::noindexRules>(context, element) != nullptr ||
                        patternSays(context, kPatternNoIndex));
  if (sentence) context->convert.status = emitToken(context, TOK_SENT);
  if (context->convert.status == kStatusOk && paragraph) {
    context->convert.status = emitToken(context, TOK_PARA);
  }
  // Comes last, so a failed break leaves no zone open.
  if (context->convert.status == kStatusOk && noIndex)
    context->convert.status = beginNoIndex(context);
  return context->convert.status;
}

// Closes the zone without emitting breaks and without looking at convert.status, so it also works
// after a failure.
void emitNoIndexEnd(xmlCbs* context) {
  if (context != nullptr) endNoIndex(context);
}

// Moves each entry's name and value into a field token; the emptied entries stay in the list. An
// entry lacking either one ends the walk with kStatusOk.
int16_t emitFields(xmlCbs* context, FieldValue* first) {
  if (context == nullptr) return kStatusBadArg;
  for (FieldValue* entry = first; entry != nullptr; entry = entry->next) {
    if (entry->fieldName == nullptr || entry->value.data == nullptr) return kStatusOk;
    // A name that a rule by pattern gave is kept; an element's name is renamed by its rule.
    StyleRule* rule = nullptr;
    const bool given = (entry->given & kFieldNameGiven) != 0;
    // The lookup reads the entry's name, so it must precede the exchange below. `rule` is used
    // only when `found` is true.
    const bool found = !given && ruleLookup(context, &StyleRules::fieldRules, entry->fieldName,
                                            &rule) == kStatusOk;
    CountedBlock fieldName(context, std::exchange(entry->fieldName, nullptr));
    if (found && rule->mappedName != nullptr && rule->mappedName[0] != '\0') {
      CountedBlock mapped = countedCopy(context, rule->mappedName);
      if (!mapped) {
        // The name goes back to the entry, so the list still owns it; the value has not been
        // touched yet.
        entry->fieldName = static_cast<char*>(fieldName.release());
        return kStatusNoMemory;
      }
      fieldName = std::move(mapped);
    }
    // A name given by a pattern takes its flag from the entry's own bit, 1 or 0; otherwise the
    // found rule decides, and without a rule it is 0.
    const auto overrideFlag = static_cast<int16_t>(given ? (entry->given & kFieldOverrideGiven) != 0
                                                   : found ? rule->overrideFlag
                                                           : 0);
    // Read before growTake empties the value: the order in which call arguments are evaluated is
    // not fixed.
    const auto valueLength = static_cast<TstrWord>(entry->value.length);
    const int16_t made =
        emitToken(context, TOK_FIELD, std::move(fieldName),
                  CountedBlock(context, growTake(entry->value)), valueLength, overrideFlag);
    // This entry's name and value are already gone from the list; the entries after it are
    // untouched.
    if (made != kStatusOk) return made;
  }
  return kStatusOk;
}
