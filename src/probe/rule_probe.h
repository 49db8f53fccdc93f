// rule_probe.h - the door through which a tool sees a style load: the probe
// loads DIR/style.xml on a stream context exactly as TstrInit does, and tells
// every start tag of the file (with its line, what it did to the rules, the
// attributes no rule reads), the rules that came of it and the reports sent.
// Asked to explain a document, it then converts it on that stream as a host
// would, and tells for each element which rule decided what it became.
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
  unsigned long line = 0;  // the line of the start tag that made it
};

/// Where a rule by pattern puts a break.
enum class BreakAt { kNone, kStart, kEnd, kBoth };

/// One alternative of a pattern (a union has several).
struct PatternAlternative {
  std::string text;  // as written, trimmed; empty when it could not be told apart
  int quarters = 0;  // its priority in quarters: XSLT 1.0's default priority
};

/// One `rule` element that was taken, with everything it says.
struct PatternRuleView {
  unsigned long line = 0;
  std::string match;  // as written
  std::vector<PatternAlternative> alternatives;
  bool zoneGiven = false;
  std::string zone;  // empty: the element's own name
  bool fieldGiven = false;
  std::string field;
  bool valueGiven = false;
  std::string value;      // the attribute that gives the field's value (without "@")
  bool override = false;  // the field is marked override (by this rule or another of its name)
  bool ignore = false;
  bool preserve = false;
  bool suppress = false;
  bool noindex = false;
  bool record = false;
  BreakAt paragraph = BreakAt::kNone;
  BreakAt sentence = BreakAt::kNone;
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
  unsigned long ignoreAllLine = 0;        // the ignore "*" element that set it
  std::vector<RuleListView> lists;        // every list, in the order they are described
  std::vector<PatternRuleView> patterns;  // the rules by pattern, in the order of the file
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
  kPatternRefused,  // a `rule` element that was refused (its report says why)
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

/// A rule that decided something of an element: a rule element of the nine
/// (its kind and entry), ignore "*", or a rule by pattern.
struct RuleRef {
  enum class Source { kRuleElement, kIgnoreAll, kPattern };
  Source source = Source::kRuleElement;
  RuleKind kind = RuleKind::kIgnore;  // kRuleElement: its list
  std::string xmltag;                 // kRuleElement: its entry's element
  unsigned long line = 0;             // its start tag in style.xml
  std::size_t pattern = 0;            // kPattern: its place in RuleSetView::patterns
  int quarters = 0;                   // the priority it decided at (rule elements: 0)
};

/// One thing an element became, and the rules that made it so (none: what an
/// element becomes without rules).
enum class DecisionKind {
  kInsideSuppressed,  // inside suppressed content: no rule is asked
  kAfterFailure,      // the conversion had failed: no tokens, only what keeps content out
  kLost,              // no memory for it: not converted
  kSuppressed,        // dropped with everything in it
  kIgnored,           // no zone, markup or break of its own; its content is converted
  kPreserved,         // exempt from ignore "*"
  kZone,              // its zone carries `value`
  kTextField,         // its text is gathered into the field `value`
  kAttributeField,    // the attribute `source` gives the field `value`
  kNoIndex,           // a NoIndex zone around it
  kInsideNoIndex,     // in a NoIndex zone: its text and attributes give no field
  kRecord,            // its fields go out at its end
  kParagraphBefore,
  kParagraphAfter,
  kSentenceBefore,
  kSentenceAfter,
};
struct Decision {
  DecisionKind kind = DecisionKind::kZone;
  std::string value;
  std::string source;    // kAttributeField: the attribute
  bool present = false;  // kAttributeField: the element has it, not only white space
  std::vector<RuleRef> by;
};

/// One element of the document explained, in document order.
struct ElementExplained {
  static constexpr std::size_t kNoParent = SIZE_MAX;
  unsigned long line = 0;
  std::string name;                // as written
  std::size_t parent = kNoParent;  // the enclosing element's place in the list
  std::vector<Decision> decisions;
};

/// A document converted on the probe's stream.
struct DocumentProbe {
  bool converted = false;  // the conversion ran (the style loaded)
  int16_t status = 0;      // TstrService's result
  std::vector<ElementExplained> elements;
  std::vector<ProbeReport> reports;
};

struct StyleProbe {
  bool started = false;      // the load ran
  bool noContext = false;    // not started: no memory for a context
  bool pathTooLong = false;  // not started: TstrInit refuses the path
  int16_t status = 0;        // the load's result, as TstrInit returns it
  RuleSetView rules;
  std::vector<ElementSeen> elements;
  std::vector<ProbeReport> reports;
  DocumentProbe document;  // filled by probeExplain
};

/// TstrInit refuses a style directory path of this many bytes or more.
std::size_t styleProbePathSize();

/// Loads `dir`/style.xml on a fresh stream context as TstrInit does.
StyleProbe probeStyle(const std::string& dir);

/// Loads `dir`/style.xml as probeStyle does, then, when the load succeeds,
/// converts `document` (a file) on the same stream as a host would and tells
/// for each of its elements what decided it.
StyleProbe probeExplain(const std::string& dir, const std::string& document);

}  // namespace probe

#endif  // PROBE_RULE_PROBE_H
