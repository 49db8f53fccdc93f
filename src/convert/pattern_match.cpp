// pattern_match.cpp - matching rules by pattern at each start tag, the
// document's namespace bindings, records and fields from attributes.
#include "convert/pattern_match.h"

#include <cstring>

#include "convert/convert.h"
#include "convert/field_text.h"
#include "convert/names.h"
#include "convert/pattern_steps.h"

namespace {

// Keeps, for each open element, what the rules by pattern decided about it. A start tag pushes a
// record on the path, brings its namespace declarations into scope, and turns each step it takes
// into either a held step for its descendants or a matched rule. Record fields and attribute
// fields then work from that record and from the scratch list the start tag left, so they must run
// before the next start tag. The end tag pops the record and rolls the shared holders and bindings
// back to the marks stored in it.
struct Undo {
  uint32_t step;
  // The depth that held the step before, 0 when no open element did.
  uint32_t holder;
};
// A rule matched at the current start tag, with the priority of its alternative.
struct Matched {
  uint32_t rule;
  int8_t priority;
};

// Whether a pattern rule at `priority` wins over the classic rule `classic`
// (a single name: priority 0), or there is none.
bool winsOverClassic(const PatternSet& set, uint32_t rule, int8_t priority,
                     const StyleRule* classic) {
  if (classic == nullptr) return true;
  // A positive priority beats the classic rule and a negative one loses to it, whatever their
  // order; only at 0 does the place in the file decide.
  if (priority != 0) return priority > 0;
  return ruleOfSet(set, rule).order < classic->order;
}

PatternElement* elementAt(const PatternState& state, size_t index) {
  return recordsOf<PatternElement>(state.path) + index;
}

// The fields of a record go out and the enclosing ones come back.
void recordEnd(xmlCbs* context, PatternElement& element) {
  if (!element.record) return;
  // Cleared before anything goes out, so a record already ended by patternRecordCut is not emitted
  // again by patternElementEnd.
  element.record = false;
  if (context->fieldList != nullptr) {
    const int16_t emitted = emitFields(context, context->fieldList);
    // A failure is only noted in the status: the enclosing fields must still come back below.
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
    // The extra byte keeps the request above zero even for a set without steps.
    if (!growReserve(context, state->holders, holders + 1)) {
      xmlCbsMemFree(context, state);
      return kStatusNoMemory;
    }
    // Depths count from 1, so 0 can stand for a step that nobody holds.
    std::memset(state->holders.data, 0, holders);
    state->holders.length = holders;
    // Published only once the holders exist; after a failure the pointer stays null and the next
    // call starts afresh.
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
  // Both marks are read before this element adds anything, so its end tag removes exactly its own
  // undo entries and bindings.
  PatternElement entry{static_cast<uint32_t>(countOf<Undo>(state->undo)),
                       static_cast<uint32_t>(countOf<Binding>(state->bindings)),
                       0,
                       false,
                       kNoPatternRule,
                       kNoPatternRule,
                       {}};
  // Pushed before the steps that can run out of memory, so the end tag finds a record to pop even
  // when matching fails halfway.
  if (!append(context, state->path, entry)) return kStatusNoMemory;
  GrowBuffer& scratch = attributeRules(*state);
  // Emptied even without matching, or patternAttributeFields would apply the previous tag's rules
  // to this element.
  scratch.length = 0;
  if (set.usesNamespaces && takeBindings(context, *state, attributes) != kStatusOk) {
    return kStatusNoMemory;
  }
  if (!match) return kStatusOk;

  const auto depth = static_cast<uint32_t>(context->zoneDepth);
  // Every step is decided before any holder changes below. Otherwise one "a" element could hold
  // the first step of "a//a" and at once satisfy the second as its own ancestor.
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
      // For example, if depth 2 holds step 3 and this element is at depth 5, the entry {3, 2} is
      // kept and the holder becomes 5; the end tag puts 2 back.
      if (!append(context, state->undo, Undo{number, holders[number]})) return kStatusNoMemory;
      holders[number] = depth;
      continue;
    }
    const PatternRule& rule = ruleOfSet(set, step.rule);
    // Flags add up over all matching rules, while zone and text field each go to a single winner.
    element->flags |= rule.flags;
    if (rule.zone != kNoText &&
        (element->zoneRule == kNoPatternRule ||
         wins(set, step.rule, step.priority, element->zoneRule, zonePriority))) {
      element->zoneRule = step.rule;
      zonePriority = step.priority;
    }
    if (rule.field == kNoText) continue;
    if (rule.value != kNoText) {
      // Rules reading an attribute are all kept, as they compete per attribute later, not per
      // element.
      if (!append(context, scratch, Matched{step.rule, step.priority})) return kStatusNoMemory;
    } else if (element->textField == kNoPatternRule ||
               wins(set, step.rule, step.priority, element->textField, fieldPriority)) {
      element->textField = step.rule;
      fieldPriority = step.priority;
    }
  }
  // A rule of the nine elements for the name counts as a single name, priority 0.
  ZoneEntry* top = context->zoneStack;
  // Comparing just the best pattern rule is enough: if it loses to the classic one, the weaker
  // ones would too.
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
  // A second call must not save again, since that would overwrite the enclosing fields held in
  // `saved`.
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
      // Two rules reading the same attribute at priorities 2 and 0 leave only the first; rules
      // reading different attributes never beat each other.
      beaten =
          other != at &&
          cstrEqualNoCase(patternText(set, ruleOfSet(set, matched[other].rule).value), source) &&
          wins(set, matched[other].rule, matched[other].priority, matched[at].rule,
               matched[at].priority);
    }
    if (beaten) continue;
    const char* value = nullptr;
    for (const char** pair = attributes; pair[0] != nullptr && value == nullptr; pair += 2) {
      // A null value becomes "", which ends the search and is then skipped as empty text.
      if (cstrEqualNoCase(pair[0], source)) value = pair[1] != nullptr ? pair[1] : "";
    }
    if (value == nullptr) continue;
    const std::string_view text = trimmedBack(trimmedFront(value));
    if (text.empty()) continue;
    const char* fieldName = patternText(set, rule.field);
    const uint8_t given = kFieldNameGiven | (rule.overrideFlag ? kFieldOverrideGiven : 0);
    FieldValue* entry = fieldFind(context, fieldName);
    if (entry != nullptr) {
      // A value that would pass the limit is dropped whole, and the field is marked full so that
      // later, shorter values are refused too.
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
      // The value's bytes are a separate allocation from the field's block, so they are released
      // by hand here.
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
    // Texts are appended in binding order, so the first own binding's prefix offset is where this
    // element's text begins.
    state->bindingText.length = recordsOf<Binding>(state->bindings)[element->bindingMark].prefix;
    state->bindings.length = size_t{element->bindingMark} * sizeof(Binding);
  }
  state->path.length -= sizeof(PatternElement);
}

void patternRecordCut(xmlCbs* context, int32_t depth) {
  PatternState* state = context->convert.pattern;
  if (state == nullptr || depth < 1 ||
      static_cast<size_t>(depth) > countOf<PatternElement>(state->path)) {
    // A depth outside the path, which counts from 1, is ignored.
    return;
  }
  recordEnd(context, *elementAt(*state, static_cast<size_t>(depth) - 1));
}

void patternStateFree(xmlCbs* context) {
  PatternState* state = context->convert.pattern;
  if (state == nullptr) return;
  for (size_t at = 0; at < countOf<PatternElement>(state->path); ++at) {
    // Elements still open may hold saved enclosing fields, which must go before the path buffer
    // does.
    fieldListSavedFree(context, &elementAt(*state, at)->saved);
  }
  for (GrowBuffer* buffer : {&state->path, &state->undo, &state->matched, &state->taken,
                             &state->bindings, &state->bindingText, &state->holders}) {
    growRelease(context, *buffer);
  }
  xmlCbsMemFree(context, state);
  context->convert.pattern = nullptr;
}

bool patternChildSuppressed(xmlCbs* context, const char* name) {
  PatternState* state = context->convert.pattern;
  const PatternSet* set = patternsOf(context);
  if (state == nullptr || set == nullptr || name == nullptr) return false;
  static const char* const kNoAttributes[] = {nullptr};
  // The child is only tried, one level below the innermost element: no holder is written and
  // nothing is pushed, just the `taken` scratch is overwritten.
  const auto depth = static_cast<uint32_t>(context->zoneDepth) + 1;
  if (!takeSteps(context, *state, *set, name, const_cast<const char**>(kNoAttributes), depth)) {
    // When memory runs out the answer is "not suppressed".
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
