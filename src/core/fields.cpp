// fields.cpp - the pending field values of a document, with an index by name
// so that a document with many distinct fields is not searched linearly.
#include "core/fields.h"

#include <cstring>

#include "core/ascii.h"
#include "core/memory.h"

namespace {

// Open-addressing table of entries, keyed by the name with ASCII letters folded.
struct FieldIndexHeader {
  size_t capacity;  // slots; a power of two
  size_t used;
};

constexpr size_t kInitialSlots = 16;

// The folded hash, with its high half mixed in for a 32-bit size_t.
size_t foldedHash(std::string_view name) {
  const uint64_t hash = asciiFoldedHash(name);
  return static_cast<size_t>(hash ^ (hash >> 32));
}

FieldIndexHeader* header(FieldIndex* index) { return reinterpret_cast<FieldIndexHeader*>(index); }
FieldValue** slots(FieldIndex* index) {
  return reinterpret_cast<FieldValue**>(reinterpret_cast<char*>(index) + sizeof(FieldIndexHeader));
}

FieldIndex* makeIndex(xmlCbs* context, size_t capacity) {
  // The slots hold pointers to entries.
  const size_t bytes = sizeof(FieldIndexHeader) +
                       capacity * sizeof(FieldValue*);  // NOLINT(bugprone-sizeof-expression)
  auto* index = static_cast<FieldIndex*>(xmlCbsMalloc(context, bytes));
  if (index == nullptr) return nullptr;
  std::memset(index, 0, bytes);
  header(index)->capacity = capacity;
  return index;
}

void indexPut(FieldIndex* index, FieldValue* entry) {
  const size_t mask = header(index)->capacity - 1;
  size_t at = foldedHash(entry->fieldName) & mask;
  while (slots(index)[at] != nullptr) at = (at + 1) & mask;
  slots(index)[at] = entry;
  ++header(index)->used;
}

// Makes room for one more entry; false when memory runs out (nothing changed).
bool indexReserve(xmlCbs* context) {
  FieldIndex* index = context->fieldIndex;
  if (index != nullptr && (header(index)->used + 1) * 2 <= header(index)->capacity) return true;
  const size_t capacity = index == nullptr ? kInitialSlots : header(index)->capacity * 2;
  FieldIndex* grown = makeIndex(context, capacity);
  if (grown == nullptr) return false;
  if (index != nullptr) {
    for (size_t i = 0; i < header(index)->capacity; ++i) {
      if (slots(index)[i] != nullptr) indexPut(grown, slots(index)[i]);
    }
    xmlCbsMemFree(context, index);
  }
  context->fieldIndex = grown;
  return true;
}

}  // namespace

FieldValue* fieldFind(xmlCbs* context, std::string_view name) {
  if (context == nullptr || context->fieldIndex == nullptr) return nullptr;
  FieldIndex* index = context->fieldIndex;
  const size_t mask = header(index)->capacity - 1;
  for (size_t at = foldedHash(name) & mask; slots(index)[at] != nullptr; at = (at + 1) & mask) {
    FieldValue* entry = slots(index)[at];
    if (asciiEqualNoCase(entry->fieldName, name)) return entry;
  }
  return nullptr;
}

int16_t fieldInsert(xmlCbs* context, FieldValue* entry) {
  if (context == nullptr || entry == nullptr || entry->fieldName == nullptr) return kStatusBadArg;
  if (!indexReserve(context)) return kStatusNoMemory;
  indexPut(context->fieldIndex, entry);
  entry->next = context->fieldList;
  context->fieldList = entry;
  return kStatusOk;
}

int16_t fieldListFree(xmlCbs* context, FieldValue** head) {
  if (context == nullptr) return kStatusBadArg;
  if (head != nullptr) {
    while (*head != nullptr) {
      FieldValue* entry = *head;
      *head = entry->next;
      xmlCbsMemFree(context, entry->fieldName);
      growRelease(context, entry->value);
      xmlCbsMemFree(context, entry);
    }
  }
  // The index and the last entry found cover exactly the context's list; they go with it.
  if (head == &context->fieldList) {
    context->lastFieldKey = nullptr;
    context->lastField = nullptr;
    if (context->fieldIndex != nullptr) {
      xmlCbsMemFree(context, context->fieldIndex);
      context->fieldIndex = nullptr;
    }
  }
  return kStatusOk;
}
