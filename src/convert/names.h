// names.h - comparisons of element and attribute names, ASCII letter case ignored.
#ifndef CONVERT_NAMES_H
#define CONVERT_NAMES_H

#include <string_view>

#include "style/rules.h"

/// Equal ignoring ASCII letter case.
inline bool namesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

/// Whether `name` has a rule in the given list of the context's rules.
inline bool hasRule(xmlCbs* context, StyleRule* StyleRules::*list, const char* name) {
  StyleRule* rule = nullptr;
  return ruleFind(context, rulesOf(context, list), name, &rule) == kStatusOk;
}

/// An element is ignored when ignore-all is on and it is not preserved, or when
/// ignore-all is off and it has an ignore rule.
inline bool isIgnored(xmlCbs* context, const char* name) {
  return ignoreAllOf(context) ? !hasRule(context, &StyleRules::preserveRules, name)
                              : hasRule(context, &StyleRules::ignoreRules, name);
}

#endif  // CONVERT_NAMES_H
