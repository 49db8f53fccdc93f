// rule_list.cpp - adding, searching and releasing rule entries.
#include "style/pattern.h"
#include "style/rule_table.h"
#include "style/rules.h"

// Does not look for duplicates: adding "p" twice leaves two entries, and ruleFind returns the
// newer one because it sits nearer the head.
int16_t ruleAdd(xmlCbs* context, StyleRule** head, const char* name) {
  if (context == nullptr || head == nullptr || name == nullptr) return kStatusBadArg;
  // The block stays with `entry` until release() below, so when the name copy fails the list is
  // still unchanged.
  CountedBlock entry(context, xmlCbsMalloc(context, sizeof(StyleRule)));
  if (!entry) return kStatusNoMemory;
  char* copy = xmlCbsStrdup(context, name);
  if (copy == nullptr) return kStatusNoMemory;
  auto* rule = static_cast<StyleRule*>(entry.release());
  *rule = StyleRule{copy, nullptr, 0, 0, *head};
  *head = rule;
  return kStatusOk;
}

int16_t ruleListPop(xmlCbs* context, StyleRule** head) {
  if (context == nullptr || head == nullptr || *head == nullptr) return kStatusBadArg;
  // The head moves on before anything is freed, since `next` lies inside the block being released.
  StyleRule* rule = *head;
  *head = rule->next;
  xmlCbsMemFree(context, rule->xmltag);
  xmlCbsMemFree(context, rule->mappedName);
  xmlCbsMemFree(context, rule);
  return kStatusOk;
}

int16_t ruleListFree(xmlCbs* context, StyleRule** head) {
  if (context == nullptr || head == nullptr) return kStatusBadArg;
  while (*head != nullptr) ruleListPop(context, head);
  return kStatusOk;
}

// An empty list gives the same -2 as a missing name; entryFor relies on this to add the first
// entry.
int16_t ruleFind(const xmlCbs* context, StyleRule* head, const char* name, StyleRule** result) {
  if (result != nullptr) *result = nullptr;
  if (context == nullptr || head == nullptr || name == nullptr || result == nullptr) {
    return kStatusBadArg;
  }
  for (StyleRule* rule = head; rule != nullptr; rule = rule->next) {
    // An entry without a name ends the search: the list behind it is not trusted.
    if (rule->xmltag == nullptr) return kStatusBadArg;
    if (cstrEqualNoCase(rule->xmltag, name)) {
      *result = rule;
      return kStatusOk;
    }
  }
  return kStatusBadArg;
}

namespace {

// Drops the status of styleRulesFree to fit the context's release hook.
void releaseRules(xmlCbs* context) { styleRulesFree(context); }

}  // namespace

StyleRules* styleRulesMake(xmlCbs* context) {
  if (context == nullptr) return nullptr;
  // The old rules go first, so a failed allocation below leaves the context with no rules at all.
  styleRulesFree(context);
  auto* rules = static_cast<StyleRules*>(xmlCbsMalloc(context, sizeof(StyleRules)));
  if (rules == nullptr) return nullptr;
  *rules = StyleRules{};
  context->styleRules = rules;
  context->rulesRelease = releaseRules;
  return rules;
}

int16_t styleRulesFree(xmlCbs* context) {
  if (context == nullptr) return kStatusBadArg;
  StyleRules* rules = context->styleRules;
  if (rules == nullptr) return kStatusOk;
  // The table's slots point to entries and their xmltag texts, so it is released before the lists.
  ruleTableFree(context, rules);
  patternSetFree(context, &rules->patterns);
  xmlCbsMemFree(context, rules->version);
  for (const RuleList& list : kRuleLists) ruleListFree(context, &(rules->*list.list));
  // Comes last because the list heads, version and patterns are all read through `rules`.
  xmlCbsMemFree(context, rules);
  // With the pointer null, a second call returns early and rulesOf yields empty lists.
  context->styleRules = nullptr;
  context->rulesRelease = nullptr;
  return kStatusOk;
}
