// rule_probe.h - the door through which a tool sees a style load: the probe
// loads DIR/style.xml on a stream context exactly as TstrInit does, and tells
// every start tag of the file (with its line, what it did to the rules, the
// attributes no rule reads), the rules that came of it and the reports sent.
// Plain types only: whoever uses it sees nothing of the layers below.
#ifndef PROBE_RULE_PROBE_H
#define PROBE_RULE_PROBE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace probe {

/// What a rule list does to the elements its entries name.
enum class RuleKind {
  kIgnore,
  kPreserve,
  kSuppress,
  kZone,
  kField,
  kNoIndex,
  kParagraph,
  kSentence
};

/// One rule entry.
struct RuleEntry {
  std::string xmltag;      // the element ("/name": its end tag)
  bool named = false;      // a zone or field name was given (perhaps empty)
  std::string mappedName;  // that name
  bool override = false;   // field entries: index "override"
};

/// One rule list, its entries newest first.
struct RuleListView {
  std::string element;  // the style.xml element that fills it
  RuleKind kind = RuleKind::kIgnore;
  std::vector<RuleEntry> entries;
};

/// The rules a load left.
struct RuleSetView {
  bool present = false;  // false: no rule set at all
  bool hasVersion = false;
  std::string version;
  bool ignoreAll = false;
  std::vector<RuleListView> lists;  // every list, in the order they are described
};

/// What one start tag of style.xml came to.
enum class ElementVerdict {
  kTaken,           // the rules took it (or it is no rule and changed nothing to say)
  kFailed,          // the load failed at it: `result` says how
  kUnknownElement,  // passed over: not a rule element
  kFirstNotXmltag,  // passed over: its first attribute is not "xmltag"
  kEmptyValue,      // passed over: "xmltag" missing or empty
  kAfterIgnoreAll,  // passed over: an ignore rule after ignore "*"
  kNoAttribute,     // passed over: a rule element without any attribute
  kRuleKept,        // a zone or field element whose element had this rule and its name
  kVersionKept,     // a version element after the version was set
};

struct ElementSeen {
  std::string element;
  unsigned long line = 0;
  ElementVerdict verdict = ElementVerdict::kTaken;
  int16_t result = 0;               // the load's status after the tag
  std::vector<std::string> unread;  // attributes no rule reads (only of a tag taken)
};

/// A report of the error callback, as sent.
struct ProbeReport {
  int32_t level = 0;
  bool messageNull = false;
  std::string message;
};

struct StyleProbe {
  bool started = false;      // the load ran
  bool noContext = false;    // not started: no memory for a context
  bool pathTooLong = false;  // not started: TstrInit refuses the path
  int16_t status = 0;        // the load's result, as TstrInit returns it
  RuleSetView rules;
  std::vector<ElementSeen> elements;
  std::vector<ProbeReport> reports;
};

/// TstrInit refuses a style directory path of this many bytes or more.
std::size_t styleProbePathSize();

/// Loads `dir`/style.xml on a fresh stream context as TstrInit does.
StyleProbe probeStyle(const std::string& dir);

}  // namespace probe

#endif  // PROBE_RULE_PROBE_H
