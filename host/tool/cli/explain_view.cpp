// explain_view.cpp - the words of the rules by pattern and of --explain. A
// rule is named as style.xml has it: a rule element by its kind, element and
// line, a rule by pattern by its line, its pattern and the priority at which
// it decided. A path of many steps is cut in its middle, so that a deep
// document explains in time linear in its size.
#include "explain_view.h"

#include <cstdlib>
#include <string_view>

#include "text_display.h"
#include "tool_messages.h"

namespace fltxml {
namespace {

using probe::BreakAt;
using probe::Decision;
using probe::DecisionKind;
using probe::PatternRuleView;
using probe::RuleRef;

// The steps of a path shown in full at its head and at its tail.
constexpr std::size_t kPathHead = 3;
constexpr std::size_t kPathTail = 5;

std::string quotedPart(std::string_view text) { return "\"" + displayText(text) + "\""; }

// kNone gives an empty text; actionsOf tests for it first, so that no empty action enters its
// list.
std::string breakText(std::string_view kind, BreakAt at) {
  switch (at) {
    case BreakAt::kStart:
      return std::string(kind) + " before the start tag";
    case BreakAt::kEnd:
      return std::string(kind) + " after the end tag";
    case BreakAt::kBoth:
      return std::string(kind) + " before the start tag and after the end tag";
    case BreakAt::kNone:
      break;
  }
  return {};
}

// Builds the list in a fixed order, whatever the order in the style file: zone, field, the yes/no
// marks, then the breaks. A rule that asks for nothing gets the kNoAction wording instead of an
// empty text.
std::string actionsOf(const PatternRuleView& rule) {
  std::vector<std::string> actions;
  if (rule.zoneGiven) {
    actions.push_back(rule.zone.empty() ? std::string("zone (the element's own name)")
                                        : "zone " + quotedPart(rule.zone));
  }
  if (rule.fieldGiven) {
    // The attribute and "override" are told only along with a field; without one, neither appears.
    actions.push_back("field " + quotedPart(rule.field) +
                      (rule.valueGiven ? " from @" + displayText(rule.value) : ""));
    if (rule.override) actions.emplace_back("override");
  }
  const std::pair<bool, const char*> yes[] = {{rule.ignore, "ignore"},
                                              {rule.preserve, "preserve"},
                                              {rule.suppress, "suppress"},
                                              {rule.noindex, "noindex"},
                                              {rule.record, "record"}};
  for (const auto& [said, name] : yes) {
    if (said) actions.emplace_back(name);
  }
  if (rule.paragraph != BreakAt::kNone) actions.push_back(breakText("paragraph", rule.paragraph));
  if (rule.sentence != BreakAt::kNone) actions.push_back(breakText("sentence", rule.sentence));
  if (actions.empty()) return std::string(say::kNoAction);
  std::string text;
  for (const std::string& action : actions) text += (text.empty() ? "" : ", ") + action;
  return text;
}

// A single alternative needs no label, since the caller prints the whole pattern beside it.
// Several are listed with their own texts: alternatives a and b/c at 0 and 2 quarters read
// "priorities: a 0, b/c 0.5".
std::string prioritiesOf(const PatternRuleView& rule) {
  if (rule.alternatives.size() == 1) {
    return "priority " + priorityText(rule.alternatives.front().quarters);
  }
  std::string text = "priorities:";
  for (std::size_t at = 0; at < rule.alternatives.size(); ++at) {
    const probe::PatternAlternative& alternative = rule.alternatives[at];
    text += at == 0 ? " " : ", ";
    if (!alternative.text.empty()) text += displayText(alternative.text) + " ";
    text += priorityText(alternative.quarters);
  }
  return text;
}

// The first list of that kind names the element; "?" stands in when no list has it, so the line is
// still written.
std::string elementOfKind(const probe::RuleSetView& rules, probe::RuleKind kind) {
  for (const probe::RuleListView& list : rules.lists) {
    if (list.kind == kind) return list.element;
  }
  return "?";
}

// What is read from the reference depends on its source: the pattern index and quarters for a rule
// by pattern, the kind and xmltag for a rule element. The line number is used for each source.
std::string refText(const probe::RuleSetView& rules, const RuleRef& ref) {
  const std::string line = " line " + std::to_string(ref.line);
  switch (ref.source) {
    case RuleRef::Source::kIgnoreAll:
      return "<ignore xmltag=\"*\">" + line + " (ignore-all)";
    case RuleRef::Source::kPattern: {
      // An index past the end of the patterns gives an empty match rather than a read outside the
      // vector.
      const std::string match =
          ref.pattern < rules.patterns.size() ? rules.patterns[ref.pattern].match : "";
      return "rule" + line + " " + quotedPart(match) + " (priority " + priorityText(ref.quarters) +
             ")";
    }
    case RuleRef::Source::kRuleElement:
      break;
  }
  return "<" + elementOfKind(rules, ref.kind) + " xmltag=" + quotedPart(ref.xmltag) + ">" + line;
}

// Words one decision without the rules behind it, which decisionsText adds. The switch has no
// default, so a new DecisionKind needs a case here or its text comes out empty.
std::string decisionText(const Decision& decision) {
  switch (decision.kind) {
    case DecisionKind::kInsideSuppressed:
      return std::string(say::kExplainInsideSuppressed);
    case DecisionKind::kAfterFailure:
      return std::string(say::kExplainAfterFailure);
    case DecisionKind::kLost:
      return std::string(say::kExplainLost);
    case DecisionKind::kSuppressed:
      return "suppressed";
    case DecisionKind::kIgnored:
      return "ignored";
    case DecisionKind::kPreserved:
      return "preserved";
    case DecisionKind::kZone:
      return "zone " + quotedPart(decision.value);
    case DecisionKind::kTextField:
      return "field " + quotedPart(decision.value) + " from its text";
    // The field is still named when the element lacks the attribute; the note then says that it
    // got no value.
    case DecisionKind::kAttributeField:
      return "field " + quotedPart(decision.value) + " from @" + displayText(decision.source) +
             (decision.present ? "" : " (absent: no value)");
    case DecisionKind::kNoIndex:
      return "NoIndex";
    case DecisionKind::kInsideNoIndex:
      return std::string(say::kExplainInsideNoIndex);
    case DecisionKind::kRecord:
      return "record";
    // The four break decisions share breakText with actionsOf, so a rule's listing and its effect
    // on an element read alike.
    case DecisionKind::kParagraphBefore:
      return breakText("paragraph", BreakAt::kStart);
    case DecisionKind::kParagraphAfter:
      return breakText("paragraph", BreakAt::kEnd);
    case DecisionKind::kSentenceBefore:
      return breakText("sentence", BreakAt::kStart);
    case DecisionKind::kSentenceAfter:
      return breakText("sentence", BreakAt::kEnd);
  }
  return {};
}

// What a state of no rule is said as alone: it tells why no rule was asked.
bool saysItself(DecisionKind kind) {
  return kind == DecisionKind::kInsideSuppressed || kind == DecisionKind::kAfterFailure ||
         kind == DecisionKind::kLost;
}

// Decisions are joined by "; " and the rules behind one of them by " and ", as in "ignored by A
// and B; record by C". If none names a rule, kExplainNoRule goes in front, and an empty list
// yields that text alone.
std::string decisionsText(const probe::RuleSetView& rules, const std::vector<Decision>& decisions) {
  bool anyRule = false;
  for (const Decision& decision : decisions) anyRule = anyRule || !decision.by.empty();
  std::string text;
  for (const Decision& decision : decisions) {
    if (!text.empty()) text += "; ";
    text += decisionText(decision);
    for (std::size_t at = 0; at < decision.by.size(); ++at) {
      text += (at == 0 ? " by " : " and ") + refText(rules, decision.by[at]);
    }
  }
  // The prefix is left out only when the state is the sole decision; beside another one without a
  // rule, it is still written.
  const bool alone = decisions.size() == 1 && saysItself(decisions.front().kind);
  return anyRule || alone ? text : std::string(say::kExplainNoRule) + text;
}

// The path of the element on top of `open` (places in the document's list).
std::string pathOf(const probe::DocumentProbe& document, const std::vector<std::size_t>& open) {
  std::string path;
  // Nine steps are still shown in full, as cutting there would hide just one step behind the dots.
  // From ten on, a path has three steps, the dots and five steps, however deep the element is.
  const bool cut = open.size() > kPathHead + kPathTail + 1;
  for (std::size_t at = 0; at < open.size(); ++at) {
    if (cut && at == kPathHead) {
      path += "/...";
      // Set one short of the tail because continue still runs the increment. With ten open
      // elements, at goes from 3 to 4 and then to 5, so places 3 and 4 are left out and 5 to 9
      // follow.
      at = open.size() - kPathTail - 1;
      continue;
    }
    path += "/" + displayText(document.elements[open[at]].name);
  }
  return path;
}

}  // namespace

// The sign is taken apart from the digits, since -1 / 4 is 0 in integer division and would lose
// it: -1 gives "-0.25", and -5 gives whole 1 and remainder 1, so "-1.25".
std::string priorityText(int quarters) {
  const int whole = std::abs(quarters) / 4;
  constexpr const char* kFractions[] = {"", ".25", ".5", ".75"};
  return (quarters < 0 ? "-" : "") + std::to_string(whole) + kFractions[std::abs(quarters) % 4];
}

// No rules gives the bare heading "rule (0)" without a colon; the note on order appears from two
// rules on.
std::string describePatternRules(const probe::RuleSetView& rules) {
  const std::size_t count = rules.patterns.size();
  std::string out = "rule (" + std::to_string(count) +
                    (count > 1 ? ", in the order of the file" : "") + ")" +
                    (count > 0 ? ":\n" : "\n");
  for (const PatternRuleView& rule : rules.patterns) {
    out += "  line " + std::to_string(rule.line) + ": " + quotedPart(rule.match) + " (" +
           prioritiesOf(rule) + "): " + actionsOf(rule) + "\n";
  }
  return out;
}

// Relies on document order, with a parent ahead of its children, and on parent being a place in
// the same list. Each place is pushed once and popped at most once, so keeping the stack costs
// linear time in total.
std::vector<std::string> explainLines(const probe::RuleSetView& rules,
                                      const probe::DocumentProbe& document) {
  std::vector<std::string> lines;
  lines.reserve(document.elements.size());
  // The open elements at each one, rebuilt in document order from the parents.
  std::vector<std::size_t> open;
  // Closing elements until the parent is on top drops finished siblings and their descendants. An
  // element whose parent is not open empties the stack and starts a new path.
  for (std::size_t at = 0; at < document.elements.size(); ++at) {
    const probe::ElementExplained& element = document.elements[at];
    while (!open.empty() && open.back() != element.parent) open.pop_back();
    // Pushed before the line is built, because pathOf ends the path with the element itself.
    open.push_back(at);
    lines.push_back("line " + std::to_string(element.line) + " " + pathOf(document, open) + ": " +
                    decisionsText(rules, element.decisions));
  }
  return lines;
}

}  // namespace fltxml
