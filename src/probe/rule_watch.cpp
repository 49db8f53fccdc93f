// rule_watch.cpp - the observer of a style load: after each start tag it
// compares a mark of the rules with the mark before the tag, and says what
// the tag came to. The mark is taken in constant time per tag (the keyed
// entries that can still change are kept by name), so that watching a load
// keeps it linear.
#include "probe/rule_watch.h"

#include <utility>

#include "core/ascii.h"
#include "core/messages.h"
#include "style/pattern.h"

namespace probe {
namespace {

constexpr const auto& kLists = kRuleLists;

std::size_t marksOf(const StyleRule* rule) {
  return (rule->mappedName != nullptr ? 1 : 0) + (rule->overrideFlag != 0 ? 1 : 0);
}

// Whether nothing more can change on the entry: it has its name and, for a
// field, its override mark.
bool isComplete(const Watched& watched) {
  return watched.rule->mappedName != nullptr && (!watched.field || watched.rule->overrideFlag != 0);
}

std::string foldedName(const char* name) {
  std::string folded = name != nullptr ? name : "";
  for (char& c : folded) c = asciiFold(c);
  return folded;
}

// The value of the first attribute named "xmltag" (letter case ignored), as
// the loader reads a zone or field element; null when there is none.
const char* xmltagOf(const char** attributes) {
  if (attributes == nullptr) return nullptr;
  for (const char** pair = attributes; pair[0] != nullptr; pair += 2) {
    if (asciiEqualNoCase(pair[0], msg::kStyleXmltag)) return pair[1];
  }
  return nullptr;
}

// Counts the names and marks that `entries` got since they were last
// counted, and drops the entries that can change no more.
void takeMarks(RuleWatch& watch, std::vector<Watched>& entries) {
  std::size_t kept = 0;
  for (Watched& watched : entries) {
    const std::size_t now = marksOf(watched.rule);
    watch.marksSeen += now - watched.marks;
    watched.marks = now;
    if (!isComplete(watched)) entries[kept++] = watched;
  }
  entries.resize(kept);
}

bool isKeyedList(StyleRule* StyleRules::*list) {
  return list == &StyleRules::zoneRules || list == &StyleRules::fieldRules;
}

// Takes in the zone and field entries from each head down to `stop` (the
// head before; null: the whole list).
void takeEntries(RuleWatch& watch, const StyleRules& rules, const RulesMark* before) {
  for (std::size_t i = 0; i < std::size(kLists); ++i) {
    if (!isKeyedList(kLists[i].list)) continue;
    const StyleRule* stop = before != nullptr ? before->heads[i] : nullptr;
    const bool field = kLists[i].list == &StyleRules::fieldRules;
    for (const StyleRule* rule = rules.*kLists[i].list; rule != nullptr && rule != stop;
         rule = rule->next) {
      const Watched watched{rule, field, marksOf(rule)};
      watch.marksSeen += watched.marks;
      if (!isComplete(watched)) watch.open[foldedName(rule->xmltag)].push_back(watched);
    }
  }
}

std::size_t patternCountOf(const StyleRules* rules) {
  return rules != nullptr && rules->patterns != nullptr ? patternRuleCount(*rules->patterns) : 0;
}

// The mark after a start tag; `keyed`: a zone or field element, which may
// have named an entry that it did not add: the one of `xmltag` (null: any).
RulesMark markAfter(RuleWatch& watch, const RulesMark& before, bool keyed, const char* xmltag) {
  RulesMark mark;
  const StyleRules* rules = watch.context->styleRules;
  mark.rules = rules;
  if (rules != before.rules) {
    // A new rule set (or none): every entry of the old one is gone.
    watch.open.clear();
    watch.marksSeen = 0;
    if (rules != nullptr) takeEntries(watch, *rules, nullptr);
  } else if (rules != nullptr) {
    takeEntries(watch, *rules, &before);
    if (keyed && xmltag == nullptr) {
      for (auto& entries : watch.open) takeMarks(watch, entries.second);
    } else if (keyed) {
      const auto entries = watch.open.find(foldedName(xmltag));
      if (entries != watch.open.end()) takeMarks(watch, entries->second);
    }
  }
  if (rules != nullptr) {
    mark.version = rules->version;
    mark.ignoreAll = rules->ignoreAll;
    for (std::size_t i = 0; i < std::size(kLists); ++i) mark.heads[i] = rules->*kLists[i].list;
    mark.patterns = patternCountOf(rules);
  }
  mark.marks = watch.marksSeen;
  return mark;
}

// Notes the line of what the tag added: the entries above the heads before
// it, the rules by pattern past the count before it, ignore-all.
void noteLines(RuleWatch& watch, const RulesMark& before, unsigned long line) {
  const StyleRules* rules = watch.context->styleRules;
  if (rules == nullptr) return;
  const bool sameRules = rules == before.rules;
  for (std::size_t i = 0; i < std::size(kLists); ++i) {
    const StyleRule* stop = sameRules ? before.heads[i] : nullptr;
    for (const StyleRule* rule = rules->*kLists[i].list; rule != nullptr && rule != stop;
         rule = rule->next) {
      watch.entryLines[rule] = line;
    }
  }
  if (!sameRules) watch.patternLines.clear();
  watch.patternLines.resize(patternCountOf(rules), line);
  if (rules->ignoreAll != 0 && (!sameRules || before.ignoreAll == 0)) watch.ignoreAllLine = line;
}

// What a start tag came to: a failure first, then why it was passed over,
// then a rule element that changed nothing.
ElementVerdict verdictOf(std::string_view element, RuleSkip skip, int16_t result, bool keyed,
                         bool changed, bool versionBefore) {
  if (result != kStatusOk) return ElementVerdict::kFailed;
  switch (skip) {
    case RuleSkip::kUnknownElement:
      return ElementVerdict::kUnknownElement;
    case RuleSkip::kFirstNotXmltag:
      return ElementVerdict::kFirstNotXmltag;
    case RuleSkip::kEmptyValue:
      return ElementVerdict::kEmptyValue;
    case RuleSkip::kAfterIgnoreAll:
      return ElementVerdict::kAfterIgnoreAll;
    case RuleSkip::kNoAttribute:
      return ElementVerdict::kNoAttribute;
    case RuleSkip::kNone:
      break;
  }
  if (keyed && !changed) return ElementVerdict::kRuleKept;
  if (asciiEqualNoCase(element, msg::kStyleRule) && !changed)
    return ElementVerdict::kPatternRefused;
  if (asciiEqualNoCase(element, msg::kStyleVersionElement) && versionBefore && !changed) {
    return ElementVerdict::kVersionKept;
  }
  return ElementVerdict::kTaken;
}

void onElement(void* arg, const char* element, const char** attributes, unsigned long line,
               RuleSkip skip, int16_t result) {
  auto* watch = static_cast<RuleWatch*>(arg);
  ElementSeen seen;
  seen.element = element != nullptr ? element : "";
  seen.line = line;
  seen.result = result;
  // An element passed over says so already; one that counts names what it leaves unread.
  if (skip == RuleSkip::kNone && result == kStatusOk && attributes != nullptr) {
    for (std::size_t i = 0; attributes[2 * i] != nullptr; ++i) {
      if (!styleRuleReads(element, attributes, i)) seen.unread.emplace_back(attributes[2 * i]);
    }
  }
  const bool keyed = asciiEqualNoCase(seen.element, msg::kStyleZone) ||
                     asciiEqualNoCase(seen.element, msg::kStyleField);
  const RulesMark before = watch->last;
  watch->last = markAfter(*watch, before, keyed, keyed ? xmltagOf(attributes) : nullptr);
  noteLines(*watch, before, line);
  seen.verdict = verdictOf(seen.element, skip, result, keyed, !(watch->last == before),
                           before.version != nullptr);
  watch->seen.push_back(std::move(seen));
}

}  // namespace

bool RulesMark::operator==(const RulesMark& other) const {
  if (rules != other.rules || version != other.version || ignoreAll != other.ignoreAll ||
      marks != other.marks || patterns != other.patterns) {
    return false;
  }
  for (std::size_t i = 0; i < std::size(kLists); ++i) {
    if (heads[i] != other.heads[i]) return false;
  }
  return true;
}

StyleLoadObserver watchObserver(RuleWatch* watch) { return {watch, &onElement}; }

}  // namespace probe
