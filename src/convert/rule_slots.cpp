// rule_slots.cpp - an element's rules, found once when it is first asked.
// Most names of a document have no rule, and their first letter tells it
// without a hash. Out of line, so that the handlers that ask keep their
// form: only an element's first question comes here.
#include "convert/names.h"

void elementRulesLookUp(xmlCbs* context, ZoneEntry* element) {
  const RuleTable* table = context->styleRules != nullptr ? context->styleRules->table : nullptr;
  const char* name = element->elementName;
  if (table == nullptr || name == nullptr) {
    element->rulesFrom = kRulesLists;
    return;
  }
  element->rulesFrom = kRulesTable;
  element->rules = ruleTableSlot(*table, name);
}
