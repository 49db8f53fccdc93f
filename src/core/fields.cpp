// fields.cpp - the pending field values of a document, with an index by name
// so that a document with many distinct fields is not searched linearly.
#include "core/fields.h"

#include "core/memory.h"
#include "core/name_index.h"

namespace {

constexpr size_t kFirstSlots = 16;

std::string_view nameOfField(const void* entry) {
  return static_cast<const FieldValue*>(entry)->fieldName;
}

}  // namespace

FieldValue* fieldFind(xmlCbs* context, std::string_view name) {
  if (context == nullptr) return nullptr;
  return static_cast<FieldValue*>(nameIndexFind(context->fieldIndex, name, nameOfField));
}

int16_t fieldInsert(xmlCbs* context, FieldValue* entry) {
  if (context == nullptr || entry == nullptr || entry->fieldName == nullptr) return kStatusBadArg;
  const int16_t status =
      nameIndexAdd(context, &context->fieldIndex, entry, nameOfField, kFirstSlots);
  if (status != kStatusOk) return status;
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
    nameIndexFree(context, &context->fieldIndex);
  }
  return kStatusOk;
}

void fieldListSave(xmlCbs* context, FieldListSaved* saved) {
  if (context == nullptr || saved == nullptr) return;
  *saved = FieldListSaved{context->fieldList, context->fieldIndex, context->lastFieldKey,
                          context->lastField};
  context->fieldList = nullptr;
  context->fieldIndex = nullptr;
  context->lastFieldKey = nullptr;
  context->lastField = nullptr;
}

void fieldListRestore(xmlCbs* context, FieldListSaved* saved) {
  if (context == nullptr || saved == nullptr) return;
  fieldListFree(context, &context->fieldList);
  context->fieldList = saved->list;
  context->fieldIndex = saved->index;
  context->lastFieldKey = saved->lastKey;
  context->lastField = saved->last;
  *saved = FieldListSaved{};
}

void fieldListSavedFree(xmlCbs* context, FieldListSaved* saved) {
  if (context == nullptr || saved == nullptr) return;
  fieldListFree(context, &saved->list);
  nameIndexFree(context, &saved->index);
  *saved = FieldListSaved{};
}
