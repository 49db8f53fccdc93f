// names.h - how an element name meets the rules: has it a rule, is it ignored.
#ifndef CONVERT_NAMES_H
#define CONVERT_NAMES_H

#include <string_view>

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

/// An element is ignored when ignore-all is on and it is not preserved, or when
/// ignore-all is off and it has an ignore rule.
inline bool isIgnored(xmlCbs* context, const char* name) {
  return ignoreAllOf(context) ? !hasRule(context, &StyleRules::preserveRules, name)
                              : hasRule(context, &StyleRules::ignoreRules, name);
}

#endif  // CONVERT_NAMES_H
