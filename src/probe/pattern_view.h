// pattern_view.h - the rules by pattern of a rule set, told in plain types:
// each rule's line, pattern, alternatives with their priorities, and what it
// says.
#ifndef PROBE_PATTERN_VIEW_H
#define PROBE_PATTERN_VIEW_H

#include <string_view>
#include <vector>

#include "probe/rule_probe.h"
#include "style/pattern.h"

namespace probe {

/// The alternatives of a union as written, trimmed: split at each "|" outside
/// quotes, brackets and parentheses.
std::vector<std::string_view> patternAlternatives(std::string_view match);

/// The rules of `set`; `lines` holds the line of each rule by its number
/// (a rule past its end gets line 0).
std::vector<PatternRuleView> patternRulesView(const PatternSet& set,
                                              const std::vector<unsigned long>& lines);

}  // namespace probe

#endif  // PROBE_PATTERN_VIEW_H
