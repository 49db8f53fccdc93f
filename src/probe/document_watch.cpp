// document_watch.cpp - what decided each element of a document. Before a
// start tag the rules by pattern that hold for the element are asked of the
// conversion's own matching (patternMatchesNext); after it, what the element
// became is read from the state the conversion left: the skip depth, the
// zone that began (its end token carries the name), the NoIndex zone, the
// pattern decisions of the element. Each decision names every rule that made
// it: for the kinds that only say yes, each rule that says so; for a zone or
// a field, the one that won.
#include "probe/document_watch.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "convert/names.h"
#include "convert/pattern_match.h"

namespace probe {
namespace {

constexpr std::string_view kBlank = " \t\r\n";

const PatternMatch* matchesOf(const DocumentWatch& watch) {
  return reinterpret_cast<const PatternMatch*>(watch.matches.data);
}
std::size_t matchCount(const DocumentWatch& watch) {
  return watch.matches.length / sizeof(PatternMatch);
}

RuleRef elementRef(const DocumentWatch& watch, RuleKind kind, const StyleRule* rule) {
  RuleRef ref;
  ref.kind = kind;
  ref.xmltag = rule->xmltag != nullptr ? rule->xmltag : "";
  const auto line = watch.load->entryLines.find(rule);
  ref.line = line != watch.load->entryLines.end() ? line->second : 0;
  return ref;
}

RuleRef patternRef(const DocumentWatch& watch, uint32_t rule, int quarters) {
  RuleRef ref;
  ref.source = RuleRef::Source::kPattern;
  ref.pattern = rule;
  ref.line = rule < watch.load->patternLines.size() ? watch.load->patternLines[rule] : 0;
  ref.quarters = quarters;
  return ref;
}

// The priority at which `rule` held for the element (0 when it was not found).
int quartersOf(const DocumentWatch& watch, uint32_t rule) {
  for (std::size_t at = 0; at < matchCount(watch); ++at) {
    if (matchesOf(watch)[at].rule == rule) return matchesOf(watch)[at].priority;
  }
  return 0;
}

// The rules that say a yes-kind: the rule element's entry (when given) and
// every rule by pattern that held with `flag`, in the order of the file.
std::vector<RuleRef> yesBy(const DocumentWatch& watch, const PatternSet* set, RuleKind kind,
                           const StyleRule* rule, uint16_t flag) {
  std::vector<RuleRef> by;
  if (rule != nullptr) by.push_back(elementRef(watch, kind, rule));
  for (std::size_t at = 0; set != nullptr && at < matchCount(watch); ++at) {
    const PatternMatch& match = matchesOf(watch)[at];
    if ((patternRules(*set)[match.rule].flags & flag) != 0) {
      by.push_back(patternRef(watch, match.rule, match.priority));
    }
  }
  std::stable_sort(by.begin(), by.end(),
                   [](const RuleRef& a, const RuleRef& b) { return a.line < b.line; });
  return by;
}

void addDecision(ElementExplained& element, DecisionKind kind, std::vector<RuleRef> by,
                 std::string value = {}) {
  Decision& decision = element.decisions.emplace_back();
  decision.kind = kind;
  decision.value = std::move(value);
  decision.by = std::move(by);
}

// The yes-kind decision when some rule says it.
void addWhenSaid(ElementExplained& element, DecisionKind kind, std::vector<RuleRef> by) {
  if (!by.empty()) addDecision(element, kind, std::move(by));
}

// The attribute fields of the element: for each attribute that a rule takes
// a value from, the rule that names its field.
std::vector<Decision> attributeFields(const DocumentWatch& watch, const PatternSet& set,
                                      const char** attributes) {
  std::vector<Decision> fields;
  const PatternMatch* matches = matchesOf(watch);
  const std::size_t count = matchCount(watch);
  for (std::size_t at = 0; at < count; ++at) {
    const PatternRule& rule = patternRules(set)[matches[at].rule];
    if (rule.field == kNoText || rule.value == kNoText) continue;
    const char* source = patternText(set, rule.value);
    bool beaten = false;
    for (std::size_t other = 0; other < count && !beaten; ++other) {
      const PatternRule& rival = patternRules(set)[matches[other].rule];
      beaten = other != at && rival.field != kNoText && rival.value != kNoText &&
               cstrEqualNoCase(patternText(set, rival.value), source) &&
               patternRuleWins(set, matches[other].rule, matches[other].priority, matches[at].rule,
                               matches[at].priority);
    }
    if (beaten) continue;
    Decision& field = fields.emplace_back();
    field.kind = DecisionKind::kAttributeField;
    field.value = patternText(set, rule.field);
    field.source = source;
    for (const char** pair = attributes; pair[0] != nullptr; pair += 2) {
      if (!cstrEqualNoCase(pair[0], source)) continue;
      field.present = pair[1] != nullptr &&
                      std::string_view(pair[1]).find_first_not_of(kBlank) != std::string_view::npos;
      break;
    }
    field.by.push_back(patternRef(watch, matches[at].rule, matches[at].priority));
  }
  return fields;
}

// The field the element's text goes to and the rule that names it; false when none.
bool textField(const DocumentWatch& watch, xmlCbs* context, ZoneEntry* entry, Decision* field) {
  const PatternElement* top = patternTop(context);
  if (top != nullptr && top->textField != kNoPatternRule) {
    const PatternSet& set = *patternsOf(context);
    field->value = patternText(set, patternRules(set)[top->textField].field);
    field->by.push_back(patternRef(watch, top->textField, quartersOf(watch, top->textField)));
    return true;
  }
  const StyleRule* rule = elementRule<&StyleRules::fieldRules>(context, entry);
  if (rule == nullptr) return false;
  // Gathered under the element's name, renamed at the end by the rule of that name.
  field->value = rule->mappedName != nullptr && rule->mappedName[0] != '\0' ? rule->mappedName
                                                                            : entry->elementName;
  field->by.push_back(elementRef(watch, RuleKind::kField, rule));
  return true;
}

// An element the conversion took in: what it became and why.
void explainConverted(DocumentWatch& watch, xmlCbs* context, const char** attributes,
                      ElementExplained& element) {
  ZoneEntry* entry = context->zoneStack;
  const PatternSet* set = patternsOf(context);
  const PatternElement* top = patternTop(context);
  const uint16_t flags = top != nullptr ? top->flags : 0;
  if (context->convert.skipDepth == context->zoneDepth && entry->zoneEnd == nullptr) {
    addDecision(element, DecisionKind::kSuppressed,
                yesBy(watch, set, RuleKind::kSuppress,
                      elementRule<&StyleRules::suppressRules>(context, entry), kPatternSuppress));
    return;
  }
  const bool ignoreAll = ignoreAllOf(context);
  const bool zoned = entry->zoneEnd != nullptr;
  if (!zoned && ignoreAll) {
    RuleRef all;
    all.source = RuleRef::Source::kIgnoreAll;
    all.line = watch.load->ignoreAllLine;
    addDecision(element, DecisionKind::kIgnored, {all});
  } else if (!zoned) {
    addDecision(element, DecisionKind::kIgnored,
                yesBy(watch, set, RuleKind::kIgnore,
                      elementRule<&StyleRules::ignoreRules>(context, entry), kPatternIgnore));
  } else if (ignoreAll) {
    addDecision(element, DecisionKind::kPreserved,
                yesBy(watch, set, RuleKind::kPreserve,
                      elementRule<&StyleRules::preserveRules>(context, entry), kPatternPreserve));
  }
  if (zoned) {
    std::vector<RuleRef> by;
    if (top != nullptr && top->zoneRule != kNoPatternRule) {
      by.push_back(patternRef(watch, top->zoneRule, quartersOf(watch, top->zoneRule)));
    } else if (const StyleRule* rule = elementRule<&StyleRules::zoneRules>(context, entry)) {
      by.push_back(elementRef(watch, RuleKind::kZone, rule));
    }
    addDecision(element, DecisionKind::kZone, std::move(by),
                reinterpret_cast<const char*>(entry->zoneEnd->dataA));
    // The start tag's breaks and NoIndex zone: none under ignore "*".
    if (!ignoreAll) {
      addWhenSaid(
          element, DecisionKind::kParagraphBefore,
          yesBy(watch, set, RuleKind::kParagraph,
                elementRule<&StyleRules::paragraphRules>(context, entry), kPatternParagraphStart));
      addWhenSaid(
          element, DecisionKind::kSentenceBefore,
          yesBy(watch, set, RuleKind::kSentence,
                elementRule<&StyleRules::sentenceRules>(context, entry), kPatternSentenceStart));
    }
    if (entry->noIndexEnd != nullptr) {
      addDecision(element, DecisionKind::kNoIndex,
                  yesBy(watch, set, RuleKind::kNoIndex,
                        elementRule<&StyleRules::noindexRules>(context, entry), kPatternNoIndex));
    }
  }
  Decision text;
  text.kind = DecisionKind::kTextField;
  const bool hasText = textField(watch, context, entry, &text);
  std::vector<Decision> fromAttributes;
  if (set != nullptr && top != nullptr) fromAttributes = attributeFields(watch, *set, attributes);
  if (context->convert.noIndexDepth != 0 && (hasText || !fromAttributes.empty())) {
    std::vector<RuleRef> by = hasText ? text.by : std::vector<RuleRef>{};
    for (const Decision& field : fromAttributes) by.push_back(field.by.front());
    addDecision(element, DecisionKind::kInsideNoIndex, std::move(by));
  } else {
    if (hasText) element.decisions.push_back(std::move(text));
    for (Decision& field : fromAttributes) element.decisions.push_back(std::move(field));
  }
  if ((flags & kPatternRecord) != 0) {
    addDecision(element, DecisionKind::kRecord,
                yesBy(watch, set, RuleKind::kIgnore, nullptr, kPatternRecord));
  }
  // The end tag's breaks come when its zone began.
  if (zoned) {
    int16_t status = kStatusOk;
    const StyleRule* paragraph =
        elementEndRule<&StyleRules::paragraphRules>(context, entry, &status);
    const StyleRule* sentence = elementEndRule<&StyleRules::sentenceRules>(context, entry, &status);
    addWhenSaid(element, DecisionKind::kSentenceAfter,
                yesBy(watch, set, RuleKind::kSentence, sentence, kPatternSentenceEnd));
    addWhenSaid(element, DecisionKind::kParagraphAfter,
                yesBy(watch, set, RuleKind::kParagraph, paragraph, kPatternParagraphEnd));
  }
}

void startBefore(void* arg, xmlCbs* context, const char* name, const char** attributes) {
  auto* watch = static_cast<DocumentWatch*>(arg);
  watch->skipBefore = context->convert.skipDepth;
  watch->statusBefore = context->convert.status;
  watch->lostBefore = context->convert.lostDepth;
  if (patternMatchesNext(context, name, attributes, watch->matches) != kStatusOk) {
    watch->matches.length = 0;
    watch->matchesLacked = true;
  }
}

void startAfter(void* arg, xmlCbs* context, const char* name, const char** attributes,
                unsigned long line) {
  auto* watch = static_cast<DocumentWatch*>(arg);
  ElementExplained element;
  element.line = line;
  element.name = name != nullptr ? name : "";
  if (!watch->open.empty()) element.parent = watch->open.back();
  if (name == nullptr || attributes == nullptr || watch->lostBefore != 0 ||
      context->convert.lostDepth != 0) {
    addDecision(element, DecisionKind::kLost, {});
  } else if (watch->skipBefore != 0) {
    addDecision(element, DecisionKind::kInsideSuppressed, {});
  } else if (watch->statusBefore != kStatusOk || context->convert.status != kStatusOk ||
             context->zoneStack == nullptr) {
    addDecision(element, DecisionKind::kAfterFailure, {});
  } else {
    explainConverted(*watch, context, attributes, element);
  }
  watch->open.push_back(watch->elements.size());
  watch->elements.push_back(std::move(element));
}

void endAfter(void* arg, xmlCbs* /*context*/) {
  auto* watch = static_cast<DocumentWatch*>(arg);
  if (!watch->open.empty()) watch->open.pop_back();
}

}  // namespace

ElementWatch documentObserver(DocumentWatch* watch) {
  return {watch, &startBefore, &startAfter, &endAfter};
}

void documentWatchEnd(DocumentWatch* watch, xmlCbs* context) {
  growRelease(context, watch->matches);
}

}  // namespace probe
