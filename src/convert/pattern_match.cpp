// pattern_match.cpp - matching rules by pattern at each start tag, the
// document's namespace bindings, records and fields from attributes.
#include "convert/pattern_match.h"

#include <cstring>

#include "convert/convert.h"
#include "convert/field_text.h"
#include "convert/names.h"

namespace {

constexpr std::string_view kXmlPrefix = "xml";
constexpr std::string_view kTerminator("\0", 1);  // ends each text of the binding list
constexpr const char kXmlNamespace[] = "http://www.w3.org/XML/1998/namespace";

struct Binding {
  uint32_t prefix;  // offsets in bindingText
  uint32_t prefixLength;
  uint32_t uri;
};
struct Undo {
  uint32_t step;
  uint32_t holder;
};
// A rule matched at the current start tag, with the priority of its alternative.
struct Matched {
  uint32_t rule;
  int8_t priority;
};

template <typename T>
T* recordsOf(const GrowBuffer& buffer) {
  return reinterpret_cast<T*>(buffer.data);
}
template <typename T>
size_t countOf(const GrowBuffer& buffer) {
  return buffer.length / sizeof(T);
}
template <typename T>
bool append(xmlCbs* context, GrowBuffer& buffer, const T& record) {
  return growAppend(context, buffer, &record, sizeof record);
}

const PatternRule& ruleOfSet(const PatternSet& set, uint32_t rule) {
  return patternRules(set)[rule];
}

// Whether rule `a` (at priority `pa`) wins over rule `b` (at `pb`): the higher
// priority, then the first in the file.
bool wins(const PatternSet& set, uint32_t a, int8_t pa, uint32_t b, int8_t pb) {
  if (pa != pb) return pa > pb;
  return ruleOfSet(set, a).order < ruleOfSet(set, b).order;
}

// Whether a pattern rule at `priority` wins over the classic rule `classic`
// (a single name: priority 0), or there is none.
bool winsOverClassic(const PatternSet& set, uint32_t rule, int8_t priority,
                     const StyleRule* classic) {
  if (classic == nullptr) return true;
  if (priority != 0) return priority > 0;
  return ruleOfSet(set, rule).order < classic->order;
}

// The namespace URI that `prefix` ("" for the default) is bound to in scope, or null.
const char* uriOf(const PatternState& state, std::string_view prefix) {
  const Binding* bindings = recordsOf<Binding>(state.bindings);
  for (size_t at = countOf<Binding>(state.bindings); at-- > 0;) {
    const Binding& binding = bindings[at];
    if (std::string_view(state.bindingText.data + binding.prefix, binding.prefixLength) != prefix) {
      continue;
    }
    const char* uri = state.bindingText.data + binding.uri;
    return uri[0] != '\0' ? uri : nullptr;
  }
  return prefix == kXmlPrefix ? kXmlNamespace : nullptr;
}

// The element's xmlns and xmlns:p attributes come into scope.
int16_t takeBindings(xmlCbs* context, PatternState& state, const char** attributes) {
  for (const char** pair = attributes; pair[0] != nullptr; pair += 2) {
    const std::string_view name = pair[0];
    if (name.substr(0, msg::kXmlnsAttribute.size()) != msg::kXmlnsAttribute) continue;
    std::string_view prefix;
    if (name.size() > msg::kXmlnsAttribute.size()) {
      if (name[msg::kXmlnsAttribute.size()] != ':') continue;
      prefix = name.substr(msg::kXmlnsAttribute.size() + 1);
    }
    const char* uri = pair[1] != nullptr ? pair[1] : "";
    const auto prefixAt = static_cast<uint32_t>(state.bindingText.length);
    if (!growAppendBoth(context, state.bindingText, prefix, kTerminator)) return kStatusNoMemory;
    const auto uriAt = static_cast<uint32_t>(state.bindingText.length);
    if (!growAppendBoth(context, state.bindingText, uri, kTerminator) ||
        !append(context, state.bindings,
                Binding{prefixAt, static_cast<uint32_t>(prefix.size()), uriAt})) {
      return kStatusNoMemory;
    }
  }
  return kStatusOk;
}

// Whether the step's name test takes the element (its local name has been matched
// by the step's group, or the step tests "*").
bool nameHolds(const PatternSet& set, const PatternStep& step, const PatternState& state,
               std::string_view prefix, const char** uri, bool* uriKnown) {
  if (step.uri == kNoText) return true;
  if (!*uriKnown) {
    *uri = uriOf(state, prefix);
    *uriKnown = true;
  }
  return *uri != nullptr && std::strcmp(*uri, patternText(set, step.uri)) == 0;
}

// The steps that an element named `name` at `depth` takes, all against the
// holders before it, into state.taken: false when memory runs out.
bool takeSteps(xmlCbs* context, PatternState& state, const PatternSet& set, const char* name,
               const char** attributes, uint32_t depth) {
  const std::string_view qualified = name;
  const size_t colon = qualified.find(':');
  const std::string_view prefix = colon != std::string_view::npos ? qualified.substr(0, colon) : "";
  const std::string_view local =
      colon != std::string_view::npos ? qualified.substr(colon + 1) : qualified;
  const PatternStep* steps = patternSteps(set);
  const auto* holders = recordsOf<uint32_t>(state.holders);
  const char* uri = nullptr;
  bool uriKnown = false;
  GrowBuffer& taken = state.taken;
  taken.length = 0;
  const auto consider = [&](uint32_t number) {
    const PatternStep& step = steps[number];
    switch (step.axis) {
      case PatternAxis::kAnywhere:
        break;
      case PatternAxis::kRoot:
        if (depth != 1) return true;
        break;
      case PatternAxis::kChild:
        if (depth < 2 || holders[number - 1] != depth - 1) return true;
        break;
      case PatternAxis::kDescendant:
        if (holders[number - 1] == 0) return true;
        break;
    }
    if (!nameHolds(set, step, state, prefix, &uri, &uriKnown)) return true;
    if (!patternPredicateHolds(set, step, attributes)) return true;
    return append(context, taken, number);
  };
  if (const PatternStepGroup* group = patternStepsNamed(set, local); group != nullptr) {
    const uint32_t* order = recordsOf<uint32_t>(set.byNameOrder) + group->begin;
    for (uint32_t at = 0; at < group->count; ++at) {
      if (!consider(order[at])) return false;
    }
  }
  const uint32_t* wild = recordsOf<uint32_t>(set.wildSteps);
  for (size_t at = 0; at < countOf<uint32_t>(set.wildSteps); ++at) {
    if (!consider(wild[at])) return false;
  }
  return true;
}

PatternElement* elementAt(const PatternState& state, size_t index) {
  return recordsOf<PatternElement>(state.path) + index;
}

// The fields of a record go out and the enclosing ones come back.
void recordEnd(xmlCbs* context, PatternElement& element) {
  if (!element.record) return;
  element.record = false;
  if (context->fieldList != nullptr) {
    const int16_t emitted = emitFields(context, context->fieldList);
    if (emitted != kStatusOk) context->convert.status = emitted;
  }
  fieldListRestore(context, &element.saved);
}

// The scratch list of the rules whose field comes from an attribute, kept
// from the start tag to patternAttributeFields.
GrowBuffer& attributeRules(PatternState& state) { return state.matched; }

}  // namespace

int16_t patternElementReserve(xmlCbs* context) {
  const PatternSet* set = patternsOf(context);
  if (set == nullptr) return kStatusOk;
  PatternState* state = context->convert.pattern;
  if (state == nullptr) {
    state = static_cast<PatternState*>(xmlCbsMalloc(context, sizeof(PatternState)));
    if (state == nullptr) return kStatusNoMemory;
    *state = PatternState{};
    const size_t holders = patternStepCount(*set) * sizeof(uint32_t);
    if (!growReserve(context, state->holders, holders + 1)) {
      xmlCbsMemFree(context, state);
      return kStatusNoMemory;
    }
    std::memset(state->holders.data, 0, holders);
    state->holders.length = holders;
    context->convert.pattern = state;
  }
  return growReserve(context, state->path, sizeof(PatternElement)) ? kStatusOk : kStatusNoMemory;
}

int16_t patternElementStart(xmlCbs* context, const char* name, const char** attributes,
                            bool match) {
  PatternState* state = context->convert.pattern;
  const PatternSet* patterns = patternsOf(context);
  if (state == nullptr || patterns == nullptr) return kStatusOk;
  const PatternSet& set = *patterns;
  PatternElement entry{static_cast<uint32_t>(countOf<Undo>(state->undo)),
                       static_cast<uint32_t>(countOf<Binding>(state->bindings)),
                       0,
                       false,
                       kNoPatternRule,
                       kNoPatternRule,
                       {}};
  if (!append(context, state->path, entry)) return kStatusNoMemory;
  GrowBuffer& scratch = attributeRules(*state);
  scratch.length = 0;
  if (set.usesNamespaces && takeBindings(context, *state, attributes) != kStatusOk) {
    return kStatusNoMemory;
  }
  if (!match) return kStatusOk;

  const auto depth = static_cast<uint32_t>(context->zoneDepth);
  if (!takeSteps(context, *state, set, name, attributes, depth)) return kStatusNoMemory;
  const PatternStep* steps = patternSteps(set);
  auto* holders = recordsOf<uint32_t>(state->holders);
  const GrowBuffer& taken = state->taken;

  // ...then what they give: a rule matched, or a step held for the element's descendants.
  PatternElement* element = elementAt(*state, countOf<PatternElement>(state->path) - 1);
  int8_t zonePriority = 0;
  int8_t fieldPriority = 0;
  const uint32_t* numbers = recordsOf<uint32_t>(taken);
  for (size_t at = 0; at < countOf<uint32_t>(taken); ++at) {
    const uint32_t number = numbers[at];
    const PatternStep& step = steps[number];
    if (!step.last) {
      if (!append(context, state->undo, Undo{number, holders[number]})) return kStatusNoMemory;
      holders[number] = depth;
      continue;
    }
    const PatternRule& rule = ruleOfSet(set, step.rule);
    element->flags |= rule.flags;
    if (rule.zone != kNoText &&
        (element->zoneRule == kNoPatternRule ||
         wins(set, step.rule, step.priority, element->zoneRule, zonePriority))) {
      element->zoneRule = step.rule;
      zonePriority = step.priority;
    }
    if (rule.field == kNoText) continue;
    if (rule.value != kNoText) {
      if (!append(context, scratch, Matched{step.rule, step.priority})) return kStatusNoMemory;
    } else if (element->textField == kNoPatternRule ||
               wins(set, step.rule, step.priority, element->textField, fieldPriority)) {
      element->textField = step.rule;
      fieldPriority = step.priority;
    }
  }
  // A rule of the nine elements for the name counts as a single name, priority 0.
  ZoneEntry* top = context->zoneStack;
  if (element->zoneRule != kNoPatternRule &&
      !winsOverClassic(set, element->zoneRule, zonePriority,
                       elementRule<&StyleRules::zoneRules>(context, top))) {
    element->zoneRule = kNoPatternRule;
  }
  if (element->textField != kNoPatternRule &&
      !winsOverClassic(set, element->textField, fieldPriority,
                       elementRule<&StyleRules::fieldRules>(context, top))) {
    element->textField = kNoPatternRule;
  }
  return kStatusOk;
}

void patternRecordBegin(xmlCbs* context) {
  PatternElement* top = patternTop(context);
  if (top == nullptr || (top->flags & kPatternRecord) == 0 || top->record) return;
  fieldListSave(context, &top->saved);
  top->record = true;
}

int16_t patternAttributeFields(xmlCbs* context, const char** attributes) {
  PatternState* state = context->convert.pattern;
  const PatternSet* patterns = patternsOf(context);
  if (state == nullptr || patterns == nullptr || context->convert.noIndexDepth != 0) {
    return kStatusOk;
  }
  const PatternSet& set = *patterns;
  const Matched* matched = recordsOf<Matched>(attributeRules(*state));
  const size_t count = countOf<Matched>(attributeRules(*state));
  for (size_t at = 0; at < count; ++at) {
    const PatternRule& rule = ruleOfSet(set, matched[at].rule);
    const char* source = patternText(set, rule.value);
    // For each attribute the most specific rule names the field.
    bool beaten = false;
    for (size_t other = 0; other < count && !beaten; ++other) {
      beaten =
          other != at &&
          cstrEqualNoCase(patternText(set, ruleOfSet(set, matched[other].rule).value), source) &&
          wins(set, matched[other].rule, matched[other].priority, matched[at].rule,
               matched[at].priority);
    }
    if (beaten) continue;
    const char* value = nullptr;
    for (const char** pair = attributes; pair[0] != nullptr && value == nullptr; pair += 2) {
      if (cstrEqualNoCase(pair[0], source)) value = pair[1] != nullptr ? pair[1] : "";
    }
    if (value == nullptr) continue;
    const std::string_view text = trimmedBack(trimmedFront(value));
    if (text.empty()) continue;
    const char* fieldName = patternText(set, rule.field);
    const uint8_t given = kFieldNameGiven | (rule.overrideFlag ? kFieldOverrideGiven : 0);
    FieldValue* entry = fieldFind(context, fieldName);
    if (entry != nullptr) {
      if (entry->full ||
          kOccurrenceSeparator.size() + text.size() > kFieldValueLimit - entry->value.length) {
        entry->full = true;
        continue;
      }
      if (!growAppendBoth(context, entry->value, kOccurrenceSeparator, text)) {
        return kStatusNoMemory;
      }
      continue;
    }
    CountedBlock made(context, xmlCbsMalloc(context, sizeof(FieldValue)));
    CountedBlock nameCopy = countedCopy(context, fieldName);
    if (!made || !nameCopy) return kStatusNoMemory;
    auto* field = made.get<FieldValue>();
    *field = FieldValue{nameCopy.get(), GrowBuffer{}, false, false, given, nullptr};
    if (!growAppend(context, field->value, text.data(), text.size())) return kStatusNoMemory;
    const int16_t inserted = fieldInsert(context, field);
    if (inserted != kStatusOk) {
      growRelease(context, field->value);
      return inserted;
    }
    made.release();
    nameCopy.release();
  }
  return kStatusOk;
}

void patternElementEnd(xmlCbs* context) {
  PatternState* state = context->convert.pattern;
  if (state == nullptr || state->path.length == 0) return;
  PatternElement* element = patternTop(context);
  recordEnd(context, *element);
  auto* holders = recordsOf<uint32_t>(state->holders);
  const Undo* undo = recordsOf<Undo>(state->undo);
  for (size_t at = countOf<Undo>(state->undo); at > element->undoMark; --at) {
    holders[undo[at - 1].step] = undo[at - 1].holder;
  }
  state->undo.length = size_t{element->undoMark} * sizeof(Undo);
  if (countOf<Binding>(state->bindings) > element->bindingMark) {
    state->bindingText.length = recordsOf<Binding>(state->bindings)[element->bindingMark].prefix;
    state->bindings.length = size_t{element->bindingMark} * sizeof(Binding);
  }
  state->path.length -= sizeof(PatternElement);
}

void patternRecordCut(xmlCbs* context, int32_t depth) {
  PatternState* state = context->convert.pattern;
  if (state == nullptr || depth < 1 ||
      static_cast<size_t>(depth) > countOf<PatternElement>(state->path)) {
    return;
  }
  recordEnd(context, *elementAt(*state, static_cast<size_t>(depth) - 1));
}

void patternStateFree(xmlCbs* context) {
  PatternState* state = context->convert.pattern;
  if (state == nullptr) return;
  for (size_t at = 0; at < countOf<PatternElement>(state->path); ++at) {
    fieldListSavedFree(context, &elementAt(*state, at)->saved);
  }
  for (GrowBuffer* buffer : {&state->path, &state->undo, &state->matched, &state->taken,
                             &state->bindings, &state->bindingText, &state->holders}) {
    growRelease(context, *buffer);
  }
  xmlCbsMemFree(context, state);
  context->convert.pattern = nullptr;
}

int16_t patternMatchesNext(xmlCbs* context, const char* name, const char** attributes,
                           GrowBuffer& matches) {
  matches.length = 0;
  if (patternsOf(context) == nullptr || name == nullptr || attributes == nullptr ||
      context->convert.skipDepth != 0 || context->convert.lostDepth != 0) {
    return kStatusOk;
  }
  if (patternElementReserve(context) != kStatusOk) return kStatusNoMemory;
  PatternState& state = *context->convert.pattern;
  const PatternSet& set = *patternsOf(context);
  // The element's own declarations are in scope for its name, as at its start tag.
  const size_t bindings = state.bindings.length;
  const size_t bindingText = state.bindingText.length;
  bool taken = !set.usesNamespaces || takeBindings(context, state, attributes) == kStatusOk;
  const auto depth = static_cast<uint32_t>(context->zoneDepth) + 1;
  taken = taken && takeSteps(context, state, set, name, attributes, depth);
  state.bindings.length = bindings;
  state.bindingText.length = bindingText;
  if (!taken) return kStatusNoMemory;
  const PatternStep* steps = patternSteps(set);
  const uint32_t* numbers = recordsOf<uint32_t>(state.taken);
  for (size_t at = 0; at < countOf<uint32_t>(state.taken); ++at) {
    const PatternStep& step = steps[numbers[at]];
    if (!step.last) continue;
    auto* found = recordsOf<PatternMatch>(matches);
    size_t same = 0;
    while (same < countOf<PatternMatch>(matches) && found[same].rule != step.rule) ++same;
    if (same < countOf<PatternMatch>(matches)) {
      if (step.priority > found[same].priority) found[same].priority = step.priority;
    } else if (!append(context, matches, PatternMatch{step.rule, step.priority})) {
      return kStatusNoMemory;
    }
  }
  return kStatusOk;
}

bool patternRuleWins(const PatternSet& set, uint32_t a, int8_t pa, uint32_t b, int8_t pb) {
  return wins(set, a, pa, b, pb);
}

bool patternChildSuppressed(xmlCbs* context, const char* name) {
  PatternState* state = context->convert.pattern;
  const PatternSet* set = patternsOf(context);
  if (state == nullptr || set == nullptr || name == nullptr) return false;
  static const char* const kNoAttributes[] = {nullptr};
  const auto depth = static_cast<uint32_t>(context->zoneDepth) + 1;
  if (!takeSteps(context, *state, *set, name, const_cast<const char**>(kNoAttributes), depth)) {
    return false;
  }
  const PatternStep* steps = patternSteps(*set);
  const uint32_t* numbers = recordsOf<uint32_t>(state->taken);
  for (size_t at = 0; at < countOf<uint32_t>(state->taken); ++at) {
    const PatternStep& step = steps[numbers[at]];
    if (step.last && (patternRules(*set)[step.rule].flags & kPatternSuppress) != 0) return true;
  }
  return false;
}
