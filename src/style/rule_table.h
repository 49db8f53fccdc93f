// rule_table.h - the rules of each element name resolved once, when style.xml
// has been loaded: a hash table from a name (ignoring ASCII case) to the first
// entry of each rule list that names it, so that an element costs one lookup
// per question instead of a walk of each list. It lives as long as the rules.
// (style/rule_index.h is another thing: the loader's index of the zone and
// field entries, which lives only while one load builds them.)
#ifndef STYLE_RULE_TABLE_H
#define STYLE_RULE_TABLE_H

#include <cstddef>
#include <cstdint>

#include "style/rules.h"

/// Position of `list` in kRuleLists (kRuleLists.size() for no list).
constexpr size_t ruleListSlot(StyleRule* StyleRules::*list) {
  for (size_t slot = 0; slot < kRuleLists.size(); ++slot) {
    if (kRuleLists[slot].list == list) return slot;
  }
  return kRuleLists.size();
}

/// The table: the folded first bytes of each list's names (most names of a
/// document have no rule, and are answered by these alone), then the slots.
/// End-tag keys ("/" and a name) count by the byte after the "/", in a half
/// of their own, so that they are sorted out as quickly.
struct RuleTable {
  static constexpr size_t kLetterWords = 512 / 64;
  uint64_t firstLetters[kRuleLists.size()][kLetterWords];
  // The folded first bytes of every slot's name: a name whose byte is not
  // here has no slot, and no rule in any list.
  uint64_t slotLetters[256 / 64];
  size_t mask;  // slots - 1; the slots follow
};

/// The lists whose entries also name end tags ("/" and the element name).
inline constexpr std::array<StyleRule * StyleRules::*, 2> kRuleEndLists{&StyleRules::paragraphRules,
                                                                        &StyleRules::sentenceRules};

/// Position of `list` in kRuleEndLists (kRuleEndLists.size() for none).
constexpr size_t ruleEndListSlot(StyleRule* StyleRules::*list) {
  for (size_t slot = 0; slot < kRuleEndLists.size(); ++slot) {
    if (kRuleEndLists[slot] == list) return slot;
  }
  return kRuleEndLists.size();
}

/// The rules of one name (ignoring ASCII case): per list the entry that
/// ruleFind would find for it, and per end list the entry it would find for
/// "/" and the name. An element's start tag finds its slot once.
struct RuleSlot {
  const char* name;  // null: free slot
  uint32_t hash;
  StyleRule* first[kRuleLists.size()];
  StyleRule* endFirst[kRuleEndLists.size()];
};

/// The slot of `name`, or null when no list names it nor "/" and it.
const RuleSlot* ruleTableSlot(const RuleTable& table, const char* name);

/// The bit of `name` among the first letters: its first byte folded, or 256
/// and the byte after a leading "/".
inline size_t ruleTableLetter(const char* name) {
  return name[0] == '/' ? 256 + static_cast<uint8_t>(asciiFold(name[1]))
                        : static_cast<uint8_t>(asciiFold(name[0]));
}

/// Whether some name of the list at `slot` could be `name`, by its first letter.
inline bool ruleTableHasLetter(const RuleTable& table, size_t slot, const char* name) {
  const size_t bit = ruleTableLetter(name);
  return (table.firstLetters[slot][bit / 64] >> (bit % 64) & 1) != 0;
}

/// The first entry of `name` in the list at `slot`, or null (the table's part of ruleLookup).
StyleRule* ruleTableFind(const RuleTable& table, size_t slot, const char* name);

/// Builds the table of the context's rules (a counted block, released with
/// them): 0; -22 when memory runs out, and the rules are then searched list
/// by list as before; 0 without a table when there are no rules or a list
/// holds an entry without a name.
int16_t ruleTableBuild(xmlCbs* context);

/// What ruleFind(context, rulesOf(context, list), name, result) answers, from
/// the table when there is one.
inline int16_t ruleLookup(const xmlCbs* context, StyleRule* StyleRules::*list, const char* name,
                          StyleRule** result) {
  const RuleTable* table =
      context != nullptr && context->styleRules != nullptr ? context->styleRules->table : nullptr;
  const size_t slot = ruleListSlot(list);
  if (table == nullptr || slot >= kRuleLists.size() || name == nullptr || result == nullptr) {
    return ruleFind(context, rulesOf(context, list), name, result);
  }
  *result = ruleTableHasLetter(*table, slot, name) ? ruleTableFind(*table, slot, name) : nullptr;
  return *result != nullptr ? kStatusOk : kStatusBadArg;
}

/// Releases the table of `rules`, when it has one.
void ruleTableFree(xmlCbs* context, StyleRules* rules);

#endif  // STYLE_RULE_TABLE_H
