// rule_index.cpp - open addressing over rule entries, hashed by folded name.
#include "style/rule_index.h"

namespace {

constexpr size_t kFirstCapacity = 64;

// The folded hash, with its high half mixed in for a 32-bit size_t.
size_t foldedHash(const char* name) {
  const uint64_t hash = asciiFoldedHash(name);
  return static_cast<size_t>(hash ^ (hash >> 32));
}

// Puts `rule` in the first free slot of its probe sequence.
void place(StyleRule** slots, size_t capacity, StyleRule* rule) {
  size_t at = foldedHash(rule->xmltag) & (capacity - 1);
  while (slots[at] != nullptr) at = (at + 1) & (capacity - 1);
  slots[at] = rule;
}

}  // namespace

StyleRule* ruleIndexFind(const RuleIndex* index, const char* name) {
  if (index == nullptr || name == nullptr || index->capacity == 0) return nullptr;
  const size_t mask = index->capacity - 1;
  for (size_t at = foldedHash(name) & mask; index->slots[at] != nullptr; at = (at + 1) & mask) {
    if (cstrEqualNoCase(index->slots[at]->xmltag, name)) return index->slots[at];
  }
  return nullptr;
}

int16_t ruleIndexAdd(xmlCbs* context, RuleIndex* index, StyleRule* rule) {
  if (context == nullptr || index == nullptr || rule == nullptr || rule->xmltag == nullptr) {
    return kStatusBadArg;
  }
  // At most half full, so that every probe ends soon at a free slot.
  if (2 * (index->count + 1) > index->capacity) {
    const size_t capacity = index->capacity == 0 ? kFirstCapacity : 2 * index->capacity;
    // The slots hold pointers to entries.
    constexpr size_t kSlotSize = sizeof(StyleRule*);  // NOLINT(bugprone-sizeof-expression)
    if (capacity > SIZE_MAX / kSlotSize) return kStatusNoMemory;
    auto** slots = static_cast<StyleRule**>(xmlCbsMalloc(context, capacity * kSlotSize));
    if (slots == nullptr) return kStatusNoMemory;
    for (size_t i = 0; i < capacity; ++i) slots[i] = nullptr;
    for (size_t i = 0; i < index->capacity; ++i) {
      if (index->slots[i] != nullptr) place(slots, capacity, index->slots[i]);
    }
    xmlCbsMemFree(context, index->slots);
    index->slots = slots;
    index->capacity = capacity;
  }
  place(index->slots, index->capacity, rule);
  ++index->count;
  return kStatusOk;
}

void ruleIndexFree(xmlCbs* context, RuleIndex* index) {
  if (index == nullptr) return;
  xmlCbsMemFree(context, index->slots);
  *index = RuleIndex{};
}
