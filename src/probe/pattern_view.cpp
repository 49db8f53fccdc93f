// pattern_view.cpp - the compiled rules by pattern in plain types. The
// priority of each alternative is the one its last step carries, which the
// conversion compares; the alternatives' texts are cut from the pattern as
// written, so that a union shows which of its parts has which priority.
#include "probe/pattern_view.h"

namespace probe {
namespace {

constexpr std::string_view kSpace = " \t\r\n";

// The result is a view into `text`, not a copy. Blank text returns early because `substr` would
// throw on a start of npos.
std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

BreakAt breakOf(uint16_t flags, uint16_t start, uint16_t end) {
  const bool before = (flags & start) != 0;
  const bool after = (flags & end) != 0;
  if (before && after) return BreakAt::kBoth;
  if (before) return BreakAt::kStart;
  return after ? BreakAt::kEnd : BreakAt::kNone;
}

// An absent text and an empty one both come out as an empty string, so patternRulesView sets a
// separate Given flag for the zone, field and value.
std::string textAt(const PatternSet& set, uint32_t offset) {
  return offset != kNoText ? std::string(patternText(set, offset)) : std::string();
}

}  // namespace

// The parts are views into `match`, so its characters must outlive them. For `a[b|c] | d` the bar
// at index 3 is met at depth 1 and passed over; the one at index 7 cuts, giving `a[b|c]` and `d`.
std::vector<std::string_view> patternAlternatives(std::string_view match) {
  std::vector<std::string_view> parts;
  char quote = '\0';
  int depth = 0;
  std::size_t begin = 0;
  for (std::size_t at = 0; at < match.size(); ++at) {
    const char c = match[at];
    if (quote != '\0') {
      // Only the same kind of quote closes the text; until then brackets and bars are plain
      // characters.
      if (c == quote) quote = '\0';
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '[' || c == '(') {
      ++depth;
    } else if ((c == ']' || c == ')') && depth > 0) {
      // A closing bracket without an opener leaves the depth at 0, so later bars still split.
      --depth;
    } else if (c == '|' && depth == 0) {
      parts.push_back(trimmed(match.substr(begin, at - begin)));
      begin = at + 1;
    }
  }
  // The tail is added even when empty: `a|` gives two parts, and a pattern without a bar gives
  // one.
  parts.push_back(trimmed(match.substr(begin)));
  return parts;
}

std::vector<PatternRuleView> patternRulesView(const PatternSet& set,
                                              const std::vector<unsigned long>& lines) {
  // Sized up front so that a view's index is its rule number, which the steps refer to below.
  std::vector<PatternRuleView> views(patternRuleCount(set));
  const PatternRule* rules = patternRules(set);
  for (std::size_t number = 0; number < views.size(); ++number) {
    const PatternRule& rule = rules[number];
    PatternRuleView& view = views[number];
    view.line = number < lines.size() ? lines[number] : 0;
    view.match = textAt(set, rule.match);
    view.zoneGiven = rule.zone != kNoText;
    view.zone = textAt(set, rule.zone);
    view.fieldGiven = rule.field != kNoText;
    view.field = textAt(set, rule.field);
    view.valueGiven = rule.value != kNoText;
    view.value = textAt(set, rule.value);
    view.override = rule.overrideFlag;
    view.ignore = (rule.flags & kPatternIgnore) != 0;
    view.preserve = (rule.flags & kPatternPreserve) != 0;
    view.suppress = (rule.flags & kPatternSuppress) != 0;
    view.noindex = (rule.flags & kPatternNoIndex) != 0;
    view.record = (rule.flags & kPatternRecord) != 0;
    view.paragraph = breakOf(rule.flags, kPatternParagraphStart, kPatternParagraphEnd);
    view.sentence = breakOf(rule.flags, kPatternSentenceStart, kPatternSentenceEnd);
  }
  // Each alternative ends in a step marked last, in the order written.
  const PatternStep* steps = patternSteps(set);
  for (std::size_t at = 0; at < patternStepCount(set); ++at) {
    if (steps[at].last && steps[at].rule < views.size()) {
      // The text stays empty here; the next loop fills it in by position.
      views[steps[at].rule].alternatives.push_back({{}, steps[at].priority});
    }
  }
  for (PatternRuleView& view : views) {
    const std::vector<std::string_view> texts = patternAlternatives(view.match);
    // With unequal counts, pairing by position could put a text beside another alternative's
    // priority, so the priorities are kept and the texts stay empty.
    if (texts.size() != view.alternatives.size()) continue;
    for (std::size_t at = 0; at < texts.size(); ++at) view.alternatives[at].text = texts[at];
  }
  return views;
}

}  // namespace probe
