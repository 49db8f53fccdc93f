// rule_slots.cpp - an element's rules, found once when it is first asked.
// Most names of a document have no rule, and their first letter tells it
// without a hash. The names that have rules recur: the slots of the last
// few seen are kept by name in the context, so a name met again costs a
// compare of two words, not a hash and a probe of the table.
#include "convert/names.h"

namespace {

constexpr size_t kKeyWords = RuleSlotCache::kNameBytes / 8;

// The slot of `name` (`length` bytes, shorter than a key) in `table`, by the cache.
const RuleSlot* slotByCache(RuleSlotCache& cache, const RuleTable& table, const char* name,
                            size_t length) {
  uint64_t key[kKeyWords] = {};
  for (size_t at = 0; at < length; ++at) {
    key[at / 8] |= uint64_t{static_cast<uint8_t>(name[at])} << (at % 8 * 8);
  }
  if (cache.table == &table) {
    for (const RuleSlotCache::Entry& entry : cache.entries) {
      if (entry.name[0] == key[0] && entry.name[1] == key[1]) return entry.slot;
    }
  } else {
    cache = RuleSlotCache{};
    cache.table = &table;
  }
  const RuleSlot* slot = ruleTableSlot(table, name);
  cache.entries[cache.next] = RuleSlotCache::Entry{{key[0], key[1]}, slot};
  cache.next = (cache.next + 1) % RuleSlotCache::kEntries;
  return slot;
}

}  // namespace

void elementRulesLookUp(xmlCbs* context, ZoneEntry* element) {
  const RuleTable* table = context->styleRules != nullptr ? context->styleRules->table : nullptr;
  const char* name = element->elementName;
  if (table == nullptr || name == nullptr) {
    element->rulesFrom = kRulesLists;
    return;
  }
  element->rulesFrom = kRulesTable;
  const auto letter = static_cast<uint8_t>(asciiFold(name[0]));
  if ((table->slotLetters[letter / 64] >> (letter % 64) & 1) == 0) {
    element->rules = nullptr;
    return;
  }
  const size_t length = element->nameLength;
  element->rules = length < RuleSlotCache::kNameBytes
                       ? slotByCache(context->convert.ruleSlots, *table, name, length)
                       : ruleTableSlot(*table, name);
}
