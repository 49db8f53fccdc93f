// rule_view.h - what a style directory's style.xml gives, as the loader
// itself builds it, with a warning for every rule element passed over.
#ifndef HOST_TOOL_RULE_VIEW_H
#define HOST_TOOL_RULE_VIEW_H

#include <string>

namespace fltxml {

/// Loads `dir`/style.xml with the filter's own loader on a fresh context and
/// prints the rule lists (newest first), the warnings with line numbers and
/// the load's result on standard output; the loader's error reports also go
/// to standard error. `name` is the directory as the user gave it. Returns
/// the exit status: 0 when the rules (or no rules, for a missing or empty
/// file) are in place, 1 when the load failed or dropped the rules.
int showRules(const std::string& name, const std::string& dir);

}  // namespace fltxml

#endif  // HOST_TOOL_RULE_VIEW_H
