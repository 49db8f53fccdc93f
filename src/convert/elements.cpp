// elements.cpp - start and end tags: what an element becomes under the rules.
#include "convert/convert.h"
#include "convert/names.h"

namespace {

// The start tag's tokens after its breaks: zone begin, attributes, markup, meta.
void emitStartTag(xmlCbs* context, const char* name, const char** attributes) {
  context->convert.lastEvent = kEventStartTag;
  ZoneEntry* element = context->zoneStack;
  // Every length is measured once, and the tokens are carved together when they fit.
  const TokenText zone = zoneNameFor(context, element);
  TagLengths lengths;
  lengths.name = zoneNameLength(element);  // the element's name is `name`
  lengths.measure(attributes);
  TokenRun run(context);
  if (lengths.markupKnown) static_cast<void>(run.open(lengths.startTagBytes(zone.length)));
  context->convert.status = zoneBegin(context, run, zone, &element->zoneEnd);
  if (context->convert.status != kStatusOk) return;
  logStartTag(context, name, attributes);
  size_t text = 0;
  for (const char** pair = attributes; pair[0] != nullptr; pair += 2, text += 2) {
    context->convert.status =
        emitZoneAttr(context, run, {pair[0], lengths.of(attributes, text)},
                     {pair[1], pair[1] != nullptr ? lengths.of(attributes, text + 1) : 0});
    if (context->convert.status != kStatusOk) return;
  }
  context->convert.status = emitMarkupTag(context, run, {name, lengths.name}, attributes, &lengths);
  if (context->convert.status != kStatusOk) return;
  if (asciiEqualNoCase({name, lengths.name}, msg::kMetaElement) && attributes[0] != nullptr) {
    context->convert.status = handleMeta(context, attributes);
  }
}

// The end tag's zone end, log line and markup, for an element whose zone began.
void emitEndTag(xmlCbs* context, const char* name) {
  context->convert.lastEvent = kEventEndTag;
  TstrToken* end = context->zoneStack->zoneEnd;
  context->zoneStack->zoneEnd = nullptr;
  tokenPass(context, end);
  logEndTag(context, name);
  const int16_t markup =
      emitMarkupTag(context, {name, zoneNameLength(context->zoneStack)}, nullptr, nullptr);
  if (markup != kStatusOk) context->convert.status = markup;
}

// The rules that keep content out, followed at a start tag that comes while
// conversion is failed: no token is made, but what the element's rule keeps
// out (its content when suppressed, its text from the fields when NoIndex)
// stays out when conversion resumes inside it.
void followRulesWhileFailed(xmlCbs* context, const char* name, const char** attributes) {
  ZoneEntry* element = context->zoneStack;
  if (elementSuppressed(context, element)) {
    context->convert.skipDepth = context->zoneDepth;
    return;
  }
  if (elementIgnored(context, element)) return;
  if (!ignoreAllOf(context) && context->convert.noIndexDepth == 0 &&
      (elementRule<&StyleRules::noindexRules>(context, element) != nullptr ||
       patternSays(context, kPatternNoIndex))) {
    ++context->convert.noIndexDepth;
    element->noIndexHeld = true;
  }
  // A meta element whose name is suppressed drops its content.
  const char* metaName = nullptr;
  if (asciiEqualNoCase(name, msg::kMetaElement) &&
      attrFind(context, attributes, msg::kMetaName.data(), &metaName) == kStatusOk &&
      metaName[0] != '\0' &&
      (hasRule(context, &StyleRules::suppressRules, metaName) ||
       patternChildSuppressed(context, metaName))) {
    context->convert.skipDepth = context->zoneDepth;
  }
}

// Whether the end tag of the top element is converted: its zone began, or it
// is neither ignored nor inside suppressed content. A meta element that
// suppressed its own content for its name (skipDepth at its depth, without a
// suppress rule of its own) is not inside it, whatever the status was at its
// start tag.
bool endTagConverted(xmlCbs* context, ZoneEntry* entry) {
  if (entry->zoneEnd != nullptr) return true;
  if (context->convert.skipDepth == 0) return !elementIgnored(context, entry);
  return context->convert.skipDepth == context->zoneDepth && !elementSuppressed(context, entry) &&
         !elementIgnored(context, entry);
}

// A start tag under rules by pattern: the element also enters the path of
// open elements, and what its patterns say is applied beside its named rules.
// Apart from the classic handler, so that a style without patterns runs the
// code it always ran.
[[gnu::noinline]] void startElementByPattern(xmlCbs* context, const char* name,
                                             const char** attributes) {
  int16_t pushed = patternElementReserve(context);
  if (pushed == kStatusOk) pushed = zonePush(context, &context->zoneStack, name);
  if (pushed != kStatusOk) {
    context->convert.status = pushed;
    context->convert.lostDepth = 1;
    return;
  }
  const int16_t entered =
      patternElementStart(context, name, attributes, context->convert.skipDepth == 0);
  if (entered != kStatusOk) context->convert.status = entered;
  if (context->convert.skipDepth != 0) return;
  if (context->convert.status != kStatusOk) {
    followRulesWhileFailed(context, name, attributes);
    return;
  }
  if (elementSuppressed(context, context->zoneStack)) {
    context->convert.skipDepth = context->zoneDepth;
    return;
  }
  patternRecordBegin(context);
  if (elementIgnored(context, context->zoneStack)) {
    context->convert.status = patternAttributeFields(context, attributes);
    return;
  }
  if (!ignoreAllOf(context) && emitBreaks(context, false) != kStatusOk) return;
  context->convert.status = patternAttributeFields(context, attributes);
  if (context->convert.status != kStatusOk) return;
  emitStartTag(context, name, attributes);
}

}  // namespace

void startElementHandler(void* userData, const char* name, const char** attributes) {
  auto* context = static_cast<xmlCbs*>(userData);
  if (context == nullptr) return;
  if (name == nullptr || attributes == nullptr) {
    context->convert.status = kStatusBadArg;
    return;
  }
  pendingTextFlush(context);
  // Below an element that could not be pushed only the depth is counted, so
  // that its end tag is still recognised.
  if (context->convert.lostDepth > 0) {
    ++context->convert.lostDepth;
    return;
  }
  // A child element keeps the text pieces around it apart in their field.
  if (context->zoneStack != nullptr) context->zoneStack->spaceSinceLastPiece = true;
  if (patternsOf(context) != nullptr) [[unlikely]] {
    startElementByPattern(context, name, attributes);
    return;
  }
  // Every start tag is pushed whatever the status, so every end tag pops its own element.
  const int16_t pushed = zonePush(context, &context->zoneStack, name);
  if (pushed != kStatusOk) {
    context->convert.status = pushed;
    context->convert.lostDepth = 1;
    return;
  }
  if (context->convert.skipDepth != 0) return;
  if (context->convert.status != kStatusOk) {
    followRulesWhileFailed(context, name, attributes);
    return;
  }
  if (elementRule<&StyleRules::suppressRules>(context, context->zoneStack) != nullptr) {
    context->convert.skipDepth = context->zoneDepth;
    return;
  }
  if (elementIgnored(context, context->zoneStack)) return;
  if (!ignoreAllOf(context) && emitBreaks(context, false) != kStatusOk) return;
  emitStartTag(context, name, attributes);
}

void endElementHandler(void* userData, const char* name) {
  auto* context = static_cast<xmlCbs*>(userData);
  if (context == nullptr) return;
  if (name == nullptr) {
    context->convert.status = kStatusBadArg;
    return;
  }
  pendingTextFlush(context);
  if (context->convert.lostDepth > 0) {
    --context->convert.lostDepth;
    return;
  }
  ZoneEntry* entry = context->zoneStack;
  if (entry == nullptr) {
    context->convert.status = kStatusBadArg;
    return;
  }
  // An element whose zone began gets its end, also after a failure, so that
  // the zones the stream behind sees stay balanced; so does its NoIndex zone.
  // The breaks of the end tag follow its rule whenever the end tag is
  // converted (a clean status, not ignored, not inside suppressed content),
  // also when its start tag came during a failure and made no zone.
  const bool clean = context->convert.status == kStatusOk;
  const bool converted = endTagConverted(context, entry);
  if (entry->zoneEnd != nullptr) emitEndTag(context, name);
  if (converted && clean && context->convert.status == kStatusOk) {
    context->convert.status = emitBreaks(context, true);
  } else if (entry->noIndexEnd != nullptr) {
    emitNoIndexEnd(context);
  }
  if (entry->noIndexHeld && context->convert.noIndexDepth > 0) --context->convert.noIndexDepth;
  if (context->convert.skipDepth != 0 && context->convert.skipDepth == context->zoneDepth)
    context->convert.skipDepth = 0;
  // A record's fields go out here, after its end tag's tokens.
  if (context->convert.pattern != nullptr) [[unlikely]]
    patternElementEnd(context);
  const int16_t popped = zonePop(context, &context->zoneStack);
  if (popped != kStatusOk) {
    context->convert.status = popped;
    return;
  }
  // The fields go out when the root ends, also while conversion is failed:
  // what was gathered before the failure is kept.
  if (context->zoneDepth <= 0 && context->fieldList != nullptr) {
    context->convert.status = emitFields(context, context->fieldList);
    context->convert.status = fieldListFree(context, &context->fieldList);
  }
}

void openElementsEnd(xmlCbs* context) {
  if (context == nullptr) return;
  pendingTextFlush(context);
  // The entries stay on the stack: the clean-up still finds (and logs) an
  // imbalanced stack, but their ends have gone out.
  int32_t depth = context->zoneDepth;
  for (ZoneEntry* entry = context->zoneStack; entry != nullptr; entry = entry->next, --depth) {
    for (TstrToken** end : {&entry->zoneEnd, &entry->noIndexEnd}) {
      if (*end == nullptr) continue;
      tokenPass(context, *end);
      *end = nullptr;
    }
    patternRecordCut(context, depth);
  }
  if (context->fieldList != nullptr) {
    static_cast<void>(emitFields(context, context->fieldList));
    static_cast<void>(fieldListFree(context, &context->fieldList));
  }
}
