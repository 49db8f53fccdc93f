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

struct Slot {
  const char* name;  // the xmltag of the first entry of this name; null: free slot
  uint32_t hash;
  StyleRule* first[kLists];
};

static_assert(sizeof(RuleTable) % alignof(Slot) == 0);

const Slot* slotsOf(const RuleTable* table) { return reinterpret_cast<const Slot*>(table + 1); }

void addLetter(uint64_t (&letters)[RuleTable::kLetterWords], const char* name) {
  const size_t bit = ruleTableLetter(name);
  letters[bit / 64] |= uint64_t{1} << (bit % 64);
}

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
    for (const StyleRule* rule = rules->*list.list; rule != nullptr; rule = rule->next) {
      // A list that ruleFind would not search to its end is left to ruleFind.
      if (rule->xmltag == nullptr) return kStatusOk;
      ++entries;
    }
  }
  size_t slots = kMinimumSlots;
  while (slots < 2 * entries) slots *= 2;
  auto* table =
      static_cast<RuleTable*>(xmlCbsMalloc(context, sizeof(RuleTable) + slots * sizeof(Slot)));
  if (table == nullptr) return kStatusNoMemory;
  std::memset(table, 0, sizeof(RuleTable) + slots * sizeof(Slot));
  table->mask = slots - 1;
  for (size_t list = 0; list < kLists; ++list) {
    for (StyleRule* rule = rules->*kRuleLists[list].list; rule != nullptr; rule = rule->next) {
      const uint32_t hash = nameHash(rule->xmltag);
      auto* slot = const_cast<Slot*>(slotOf(*table, rule->xmltag, hash));
      if (slot->name == nullptr) {
        slot->name = rule->xmltag;
        slot->hash = hash;
      }
      if (slot->first[list] == nullptr) slot->first[list] = rule;
      addLetter(table->firstLetters[list], rule->xmltag);
    }
  }
  rules->table = table;
  return kStatusOk;
}

StyleRule* ruleTableFind(const RuleTable& table, size_t slot, const char* name) {
  return slotOf(table, name, nameHash(name))->first[slot];
}

void ruleTableFree(xmlCbs* context, StyleRules* rules) {
  if (rules == nullptr || rules->table == nullptr) return;
  xmlCbsMemFree(context, rules->table);
  rules->table = nullptr;
}
