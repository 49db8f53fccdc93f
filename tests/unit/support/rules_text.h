// rules_text.h - a rule set written as one line, for test expectations:
// "version: 1; ignoreAll; ignore: b; zone: title=T; ...", lists from the head
// (most recent first), empty lists left out, "(no rules)" without a record.
#ifndef TESTS_UNIT_SUPPORT_RULES_TEXT_H
#define TESTS_UNIT_SUPPORT_RULES_TEXT_H

#include <string>

#include "style/rules.h"

namespace rulestext {

inline std::string describeList(const char* title, const StyleRule* head) {
  if (head == nullptr) return "";
  std::string text = std::string(title) + ":";
  for (const StyleRule* rule = head; rule != nullptr; rule = rule->next) {
    text += rule == head ? " " : ", ";
    text += rule->xmltag != nullptr ? rule->xmltag : "(null)";
    if (rule->mappedName != nullptr) text += std::string("=") + rule->mappedName;
    if (rule->overrideFlag != 0) text += " override";
  }
  return text + "; ";
}

inline std::string describe(const StyleRules* rules) {
  if (rules == nullptr) return "(no rules)";
  std::string text;
  if (rules->version != nullptr) text += std::string("version: ") + rules->version + "; ";
  if (rules->ignoreAll != 0) text += "ignoreAll; ";
  text += describeList("ignore", rules->ignoreRules);
  text += describeList("preserve", rules->preserveRules);
  text += describeList("suppress", rules->suppressRules);
  text += describeList("field", rules->fieldRules);
  text += describeList("zone", rules->zoneRules);
  text += describeList("noindex", rules->noindexRules);
  text += describeList("paragraph", rules->paragraphRules);
  text += describeList("sentence", rules->sentenceRules);
  if (!text.empty()) text.resize(text.size() - 2);
  return text;
}

}  // namespace rulestext

#endif  // TESTS_UNIT_SUPPORT_RULES_TEXT_H
