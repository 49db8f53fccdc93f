// rule_index.h - finds a rule entry by element name in constant time while a
// load builds the zone and field lists, which hold one entry per name.
//
// Searching the list for every new name makes a load quadratic in the number
// of rules; the index keeps it linear. It refers to entries of the lists and
// changes neither the lists nor their order, and it lives only for one load.
#ifndef STYLE_RULE_INDEX_H
#define STYLE_RULE_INDEX_H

#include <cstddef>
#include <cstdint>

#include "core/name_index.h"
#include "style/rules.h"

/// Entries by xmltag, compared ignoring ASCII letter case. Zero is empty.
struct RuleIndex {
  NameIndex* names;
};

/// The entry whose xmltag equals `name` ignoring ASCII letter case, or null.
StyleRule* ruleIndexFind(const RuleIndex* index, const char* name);
/// Adds `rule`, whose name is not in the index yet: 0, or -22 (the index is unchanged).
int16_t ruleIndexAdd(xmlCbs* context, RuleIndex* index, StyleRule* rule);
/// How many entries the index holds.
size_t ruleIndexCount(const RuleIndex* index);
/// Releases the slots; the index is empty again. The entries stay.
void ruleIndexFree(xmlCbs* context, RuleIndex* index);

/// The indexes of one load: the two lists whose entries are unique by name.
struct RuleIndexes {
  RuleIndex zone;
  RuleIndex field;
};

#endif  // STYLE_RULE_INDEX_H
