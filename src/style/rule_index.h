// rule_index.h - the rules of each element name resolved once, when style.xml
// has been loaded: a hash table from a name (ignoring ASCII case) to the first
// entry of each rule list that names it, so that an element costs one lookup
// per question instead of a walk of each list.
#ifndef STYLE_RULE_INDEX_H
#define STYLE_RULE_INDEX_H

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

/// The index: the folded first bytes of each list's names (most names of a
/// document have no rule, and are answered by these alone), then the table.
/// End-tag keys ("/" and a name) count by the byte after the "/", in a half
/// of their own, so that they are sorted out as quickly.
struct RuleIndex {
  static constexpr size_t kLetterWords = 512 / 64;
  uint64_t firstLetters[kRuleLists.size()][kLetterWords];
  size_t mask;  // slots - 1; the slots follow
};

/// The bit of `name` among the first letters: its first byte folded, or 256
/// and the byte after a leading "/".
inline size_t ruleIndexLetter(const char* name) {
  return name[0] == '/' ? 256 + static_cast<uint8_t>(asciiFold(name[1]))
                        : static_cast<uint8_t>(asciiFold(name[0]));
}

/// Whether some name of the list at `slot` could be `name`, by its first letter.
inline bool ruleIndexHasLetter(const RuleIndex& index, size_t slot, const char* name) {
  const size_t bit = ruleIndexLetter(name);
  return (index.firstLetters[slot][bit / 64] >> (bit % 64) & 1) != 0;
}

/// The first entry of `name` in the list at `slot`, or null (the table's part of ruleLookup).
StyleRule* ruleIndexFind(const RuleIndex& index, size_t slot, const char* name);

/// Builds the index of the context's rules (a counted block, released with
/// them): 0; -22 when memory runs out, and the rules are then searched list
/// by list as before; 0 without an index when there are no rules or a list
/// holds an entry without a name.
int16_t ruleIndexBuild(xmlCbs* context);

/// What ruleFind(context, rulesOf(context, list), name, result) answers, from
/// the index when there is one.
inline int16_t ruleLookup(const xmlCbs* context, StyleRule* StyleRules::*list, const char* name,
                          StyleRule** result) {
  const RuleIndex* index =
      context != nullptr && context->styleRules != nullptr ? context->styleRules->index : nullptr;
  const size_t slot = ruleListSlot(list);
  if (index == nullptr || slot >= kRuleLists.size() || name == nullptr || result == nullptr) {
    return ruleFind(context, rulesOf(context, list), name, result);
  }
  *result = ruleIndexHasLetter(*index, slot, name) ? ruleIndexFind(*index, slot, name) : nullptr;
  return *result != nullptr ? kStatusOk : kStatusBadArg;
}

/// Releases the index of `rules`, when it has one.
void ruleIndexFree(xmlCbs* context, StyleRules* rules);

#endif  // STYLE_RULE_INDEX_H
