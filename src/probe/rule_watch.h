// rule_watch.h - what each start tag of style.xml did to the rules, told by
// an observer of the load from the rules before and after the tag.
#ifndef PROBE_RULE_WATCH_H
#define PROBE_RULE_WATCH_H

#include <string>
#include <unordered_map>
#include <vector>

#include "probe/rule_probe.h"
#include "style/loader.h"

namespace probe {

// What a start tag can change, taken in constant time: the rule set, its
// version, ignore-all, the head of every list (entries are only ever put
// at the head) and the number of rules by pattern, plus, for zone and field elements, the names and
// override marks of that list (an element that already has a rule can name it, and a field element
// can mark it, each once).
struct RulesMark {
  const StyleRules* rules = nullptr;
  const char* version = nullptr;
  uint16_t ignoreAll = 0;
  const StyleRule* heads[std::size(kRuleLists)] = {};
  std::size_t marks = 0;     // keyed lists: names and override marks of the entries
  std::size_t patterns = 0;  // rules by pattern (they are only ever added)

  bool operator==(const RulesMark& other) const;
};

// An entry of a keyed list, watched while a later element can still name or
// mark it.
struct Watched {
  const StyleRule* rule;
  bool field;         // a field entry, which can also get the override mark
  std::size_t marks;  // its name and override mark when last counted
};

/// Watches one load of the context's rules.
struct RuleWatch {
  const xmlCbs* context;
  std::vector<ElementSeen> seen;
  RulesMark last;
  // Names and override marks of the zone and field entries, counted as they
  // appear: neither is ever taken back, so the count grows.
  std::size_t marksSeen = 0;
  // Keyed entries that may still get a name or a mark, by their element name
  // with ASCII letter case folded, as the loader finds an element's entry: a
  // zone or field element can change only the entry of its own element.
  std::unordered_map<std::string, std::vector<Watched>> open;
  // The line of the start tag that made each entry, of the rules by pattern
  // by their number, and of the ignore "*" that set ignore-all.
  std::unordered_map<const StyleRule*, unsigned long> entryLines;
  std::vector<unsigned long> patternLines;
  unsigned long ignoreAllLine = 0;
};

/// The observer to hand styleLoad: it fills `watch->seen`.
StyleLoadObserver watchObserver(RuleWatch* watch);

}  // namespace probe

#endif  // PROBE_RULE_WATCH_H
