// rule_table.cpp - the per-name rule table: open addressing, at most half
// full, one counted block. A name's slot holds, for each rule list, the entry
// nearer the head that names it (what ruleFind would find), or null. Most
// names of a document have no rule in a list: the first letters of each
// list's names answer most of them without hashing the name.
#include "style/rule_table.h"

#include <cstring>

namespace {

constexpr size_t kLists = kRuleLists.size();
constexpr size_t kMinimumSlots = 8;

using Slot = RuleSlot;

static_assert(sizeof(RuleTable) % alignof(Slot) == 0);

const Slot* slotsOf(const RuleTable* table) { return reinterpret_cast<const Slot*>(table + 1); }

void addLetter(uint64_t (&letters)[RuleTable::kLetterWords], const char* name) {
  const size_t bit = ruleTableLetter(name);
  letters[bit / 64] |= uint64_t{1} << (bit % 64);
}

// The bit of a slot's name among slotLetters.
size_t slotLetter(const char* name) { return static_cast<uint8_t>(asciiFold(name[0])); }

// The folded hash of a name, both halves mixed into 32 bits.
uint32_t nameHash(const char* name) {
  const uint64_t hash = asciiFoldedHash(name);
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

// The slot of `name`, or the free slot where it would go.
const Slot* slotOf(const RuleTable& table, const char* name, uint32_t hash) {
  const Slot* slots = slotsOf(&table);
  for (size_t at = hash & table.mask;; at = (at + 1) & table.mask) {
    const Slot& slot = slots[at];
    if (slot.name == nullptr) return &slot;
    if (slot.hash == hash && cstrEqualNoCase(slot.name, name)) return &slot;
  }
}

}  // namespace

int16_t ruleTableBuild(xmlCbs* context) {
  if (context == nullptr) return kStatusBadArg;
  StyleRules* rules = context->styleRules;
  if (rules == nullptr) return kStatusOk;
  ruleTableFree(context, rules);
  size_t entries = 0;
  for (const RuleList& list : kRuleLists) {
    const bool endList = ruleEndListSlot(list.list) < kRuleEndLists.size();
    for (const StyleRule* rule = rules->*list.list; rule != nullptr; rule = rule->next) {
      // A list that ruleFind would not search to its end is left to ruleFind.
      if (rule->xmltag == nullptr) return kStatusOk;
      entries += endList && rule->xmltag[0] == '/' ? 2 : 1;
    }
  }
  size_t slots = kMinimumSlots;
  while (slots < 2 * entries) slots *= 2;
  auto* table =
      static_cast<RuleTable*>(xmlCbsMalloc(context, sizeof(RuleTable) + slots * sizeof(Slot)));
  if (table == nullptr) return kStatusNoMemory;
  std::memset(table, 0, sizeof(RuleTable) + slots * sizeof(Slot));
  table->mask = slots - 1;
  // The slot of `name`, taken when it is free.
  auto slotFor = [table](const char* name) {
    const uint32_t hash = nameHash(name);
    auto* slot = const_cast<Slot*>(slotOf(*table, name, hash));
    if (slot->name == nullptr) {
      slot->name = name;
      slot->hash = hash;
      const size_t bit = slotLetter(name);
      table->slotLetters[bit / 64] |= uint64_t{1} << (bit % 64);
    }
    return slot;
  };
  for (size_t list = 0; list < kLists; ++list) {
    const size_t endList = ruleEndListSlot(kRuleLists[list].list);
    for (StyleRule* rule = rules->*kRuleLists[list].list; rule != nullptr; rule = rule->next) {
      Slot* slot = slotFor(rule->xmltag);
      if (slot->first[list] == nullptr) slot->first[list] = rule;
      addLetter(table->firstLetters[list], rule->xmltag);
      // An end-tag entry is also found from the slot of the name after its "/".
      if (endList < kRuleEndLists.size() && rule->xmltag[0] == '/') {
        Slot* named = slotFor(rule->xmltag + 1);
        if (named->endFirst[endList] == nullptr) named->endFirst[endList] = rule;
      }
    }
  }
  rules->table = table;
  return kStatusOk;
}

const RuleSlot* ruleTableSlot(const RuleTable& table, const char* name) {
  const size_t bit = slotLetter(name);
  if ((table.slotLetters[bit / 64] >> (bit % 64) & 1) == 0) return nullptr;
  const Slot* slot = slotOf(table, name, nameHash(name));
  return slot->name != nullptr ? slot : nullptr;
}

StyleRule* ruleTableFind(const RuleTable& table, size_t slot, const char* name) {
  return slotOf(table, name, nameHash(name))->first[slot];
}

void ruleTableFree(xmlCbs* context, StyleRules* rules) {
  if (rules == nullptr || rules->table == nullptr) return;
  xmlCbsMemFree(context, rules->table);
  rules->table = nullptr;
}
