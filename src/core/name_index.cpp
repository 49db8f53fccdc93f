// name_index.cpp - open addressing over entries, hashed by folded name.
#include "core/name_index.h"

#include <cstring>

#include "core/ascii.h"
#include "core/memory.h"

// Keeps pointers to named entries in a hash table with linear probing, held in one block: this
// header, then the slots. Adding makes or doubles the block when needed and places the entry;
// finding walks the same probe sequence and gives up at a null slot. Both mask the hash instead of
// dividing, which needs a power-of-two capacity. An entry's name must not change while it is
// indexed, beyond letter case, since its slot follows from the name's folded hash.
struct NameIndex {
  size_t capacity;  // slots; a power of two
  size_t count;
};

namespace {

// The slots hold pointers to entries.
constexpr size_t kSlotSize = sizeof(void*);  // NOLINT(bugprone-sizeof-expression)

// The folded hash, with its high half mixed in for a 32-bit size_t.
size_t foldedHash(std::string_view name) {
  const uint64_t hash = asciiFoldedHash(name);
  return static_cast<size_t>(hash ^ (hash >> 32));
}

void** slotsOf(NameIndex* index) {
  return reinterpret_cast<void**>(reinterpret_cast<char*>(index) + sizeof(NameIndex));
}
void* const* slotsOf(const NameIndex* index) {
  return reinterpret_cast<void* const*>(reinterpret_cast<const char*>(index) + sizeof(NameIndex));
}

NameIndex* makeIndex(xmlCbs* context, size_t capacity) {
  // Tested by division, so that the size computed next cannot wrap around to a small block.
  if (capacity > (SIZE_MAX - sizeof(NameIndex)) / kSlotSize) return nullptr;
  const size_t bytes = sizeof(NameIndex) + capacity * kSlotSize;
  auto* index = static_cast<NameIndex*>(xmlCbsMalloc(context, bytes));
  if (index == nullptr) return nullptr;
  // Zeroing is what marks the slots free: probes stop at a null pointer.
  std::memset(index, 0, bytes);
  index->capacity = capacity;
  return index;
}

// Puts `entry` in the first free slot of its probe sequence.
void place(NameIndex* index, void* entry, NameOfEntry nameOf) {
  const size_t mask = index->capacity - 1;
  void** slots = slotsOf(index);
  // With 8 slots the mask is 7: a hash of 15 starts at slot 7, and if that is taken the next try
  // wraps to slot 0.
  size_t at = foldedHash(nameOf(entry)) & mask;
  while (slots[at] != nullptr) at = (at + 1) & mask;
  slots[at] = entry;
  ++index->count;
}

}  // namespace

void* nameIndexFind(const NameIndex* index, std::string_view name, NameOfEntry nameOf) {
  if (index == nullptr || nameOf == nullptr) return nullptr;
  const size_t mask = index->capacity - 1;
  void* const* slots = slotsOf(index);
  for (size_t at = foldedHash(name) & mask; slots[at] != nullptr; at = (at + 1) & mask) {
    if (asciiEqualNoCase(nameOf(slots[at]), name)) return slots[at];
  }
  return nullptr;
}

// Does not look for an equal name; the caller must have done so, or the entry is stored and
// counted a second time.
int16_t nameIndexAdd(xmlCbs* context, NameIndex** index, void* entry, NameOfEntry nameOf,
                     size_t firstSlots) {
  if (context == nullptr || index == nullptr || entry == nullptr || nameOf == nullptr ||
      firstSlots == 0 || (firstSlots & (firstSlots - 1)) != 0) {
    return kStatusBadArg;
  }
  NameIndex* old = *index;
  // An index of 8 slots takes its fourth entry in place (2 * 4 is not above 8); the fifth gives 10
  // and doubles it to 16.
  if (old == nullptr || 2 * (old->count + 1) > old->capacity) {
    const size_t capacity = old == nullptr ? firstSlots : 2 * old->capacity;
    NameIndex* grown = makeIndex(context, capacity);
    // The old block is still untouched here, so a failure leaves the index usable.
    if (grown == nullptr) return kStatusNoMemory;
    if (old != nullptr) {
      void** slots = slotsOf(old);
      // Slots cannot be copied across, as the mask has changed: hash 13 sits at 5 of 8 but at 13
      // of 16.
      for (size_t i = 0; i < old->capacity; ++i) {
        if (slots[i] != nullptr) place(grown, slots[i], nameOf);
      }
      xmlCbsMemFree(context, old);
    }
    *index = grown;
  }
  place(*index, entry, nameOf);
  return kStatusOk;
}

size_t nameIndexCount(const NameIndex* index) { return index == nullptr ? 0 : index->count; }

void nameIndexFree(xmlCbs* context, NameIndex** index) {
  if (index == nullptr || *index == nullptr) return;
  xmlCbsMemFree(context, *index);
  *index = nullptr;
}
