// explain_view.h - the rules by pattern and the explain of a document, as
// the rule probe tells them, put into words: which rule decided what each
// element of a document became.
#ifndef HOST_TOOL_EXPLAIN_VIEW_H
#define HOST_TOOL_EXPLAIN_VIEW_H

#include <string>
#include <vector>

#include "probe/rule_probe.h"

namespace fltxml {

/// A priority given in quarters, as XSLT writes it: "0.5", "-0.25", "0".
std::string priorityText(int quarters);

/// The rules by pattern, one line each after a heading line.
std::string describePatternRules(const probe::RuleSetView& rules);

/// One line per element of the document: "line L PATH: ..." (without indent).
std::vector<std::string> explainLines(const probe::RuleSetView& rules,
                                      const probe::DocumentProbe& document);

}  // namespace fltxml

#endif  // HOST_TOOL_EXPLAIN_VIEW_H
