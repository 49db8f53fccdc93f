// names.h - how an element name meets the rules: has it a rule, is it ignored.
// An open element finds its rules once, at its first question: one slot of
// the rule table answers every list and the end tag's keys.
#ifndef CONVERT_NAMES_H
#define CONVERT_NAMES_H

#include <cstdint>
#include <string_view>

#include "convert/pattern_match.h"
#include "core/zone_stack.h"
#include "style/rule_table.h"
#include "style/rules.h"

/// The first rule of `name` in the given list of the context's rules, or null.
inline StyleRule* ruleOf(xmlCbs* context, StyleRule* StyleRules::*list, const char* name) {
  StyleRule* rule = nullptr;
  return ruleLookup(context, list, name, &rule) == kStatusOk ? rule : nullptr;
}

/// Whether `name` has a rule in the given list of the context's rules.
inline bool hasRule(xmlCbs* context, StyleRule* StyleRules::*list, const char* name) {
  return ruleOf(context, list, name) != nullptr;
}

/// Where an open element's rules come from (ZoneEntry::rulesFrom).
enum ElementRulesFrom : uint8_t {
  kRulesUnknown = 0,  // not asked yet
  kRulesTable = 1,    // ZoneEntry::rules, the slot of its name (null: it has none)
  kRulesLists = 2,    // no table: every question searches the lists
};

/// Finds the element's rules: its slot of the rule table, or without a table
/// the lists are searched at each question.
void elementRulesLookUp(xmlCbs* context, ZoneEntry* element);

/// Finds the element's rules when it is first asked.
inline void elementRulesFind(xmlCbs* context, ZoneEntry* element) {
  if (element->rulesFrom == kRulesUnknown) elementRulesLookUp(context, element);
}

/// Whether the element has no rule in any list, by name or by pattern (the
/// usual case, answered without a question per list).
inline bool elementHasNoRule(xmlCbs* context, ZoneEntry* element) {
  elementRulesFind(context, element);
  return element->rulesFrom == kRulesTable && element->rules == nullptr &&
         context->convert.pattern == nullptr;
}

/// The open element's first rule in `List`, or null.
template <StyleRule* StyleRules::*List>
StyleRule* elementRule(xmlCbs* context, ZoneEntry* element) {
  elementRulesFind(context, element);
  if (element->rulesFrom == kRulesTable) {
    constexpr size_t slot = ruleListSlot(List);
    static_assert(slot < kRuleLists.size());
    return element->rules != nullptr ? element->rules->first[slot] : nullptr;
  }
  return ruleOf(context, List, element->elementName);
}

/// The first rule of the element's end tag ("/" and its name) in `List`, one
/// of kRuleEndLists, or null; null with `*status` -22 when the key needs
/// memory (a long name without the table) and there is none.
StyleRule* endRuleFromLists(xmlCbs* context, StyleRule* StyleRules::*list, const char* name,
                            int16_t* status);
template <StyleRule* StyleRules::*List>
StyleRule* elementEndRule(xmlCbs* context, ZoneEntry* element, int16_t* status) {
  elementRulesFind(context, element);
  if (element->rulesFrom == kRulesTable) {
    constexpr size_t slot = ruleEndListSlot(List);
    static_assert(slot < kRuleEndLists.size());
    return element->rules != nullptr ? element->rules->endFirst[slot] : nullptr;
  }
  return endRuleFromLists(context, List, element->elementName, status);
}

/// An element is ignored when ignore-all is on and it is not preserved, or when
/// ignore-all is off and it has an ignore rule (by name or, for the innermost
/// element, by pattern).
inline bool elementIgnored(xmlCbs* context, ZoneEntry* element) {
  if (elementHasNoRule(context, element)) return ignoreAllOf(context);
  if (ignoreAllOf(context)) {
    if (elementRule<&StyleRules::preserveRules>(context, element) != nullptr) return false;
    return element != context->zoneStack || !patternSays(context, kPatternPreserve);
  }
  if (elementRule<&StyleRules::ignoreRules>(context, element) != nullptr) return true;
  return element == context->zoneStack && patternSays(context, kPatternIgnore);
}

/// Whether the innermost element is suppressed, by name or by pattern.
inline bool elementSuppressed(xmlCbs* context, ZoneEntry* element) {
  return elementRule<&StyleRules::suppressRules>(context, element) != nullptr ||
         (element == context->zoneStack && patternSays(context, kPatternSuppress));
}

#endif  // CONVERT_NAMES_H
