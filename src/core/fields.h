// fields.h - pending field values of a document.
#ifndef CORE_FIELDS_H
#define CORE_FIELDS_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/xmlcbs.h"

/// One pending field: a counted block of the context, in fieldList newest first.
struct FieldValue {
  char* fieldName;   // counted copy, spelled as first gathered
  GrowBuffer value;  // the gathered text, NUL-terminated
  bool full;         // the value reached kFieldValueLimit: it grows no more
  // The value ends with the head of a run that was cut into text tokens and
  // goes on: its white space at the end stays until the run's end shows
  // whether more text follows it.
  bool runOpen;
  // A rule by pattern gave the name (kept as it is at the end) and whether
  // the field is marked override; 0 for a field gathered under an element's name.
  uint8_t given;
  FieldValue* next;
};
inline constexpr uint8_t kFieldNameGiven = 1;
inline constexpr uint8_t kFieldOverrideGiven = 2;

/// The pending fields of an enclosing record, set aside while an inner one
/// gathers its own (fieldListSave, fieldListRestore).
struct FieldListSaved {
  FieldValue* list;
  NameIndex* index;
  const void* lastKey;
  FieldValue* last;
};
/// Moves the context's pending fields into `saved`; the context has none after.
void fieldListSave(xmlCbs* context, FieldListSaved* saved);
/// Releases the context's pending fields and puts the saved ones back; `saved` is empty after.
void fieldListRestore(xmlCbs* context, FieldListSaved* saved);
/// Releases saved fields that are not to be put back.
void fieldListSavedFree(xmlCbs* context, FieldListSaved* saved);

/// The largest length of a field value: its length is a 32-bit word.
inline constexpr size_t kFieldValueLimit = UINT32_MAX;

/// Finds the pending field named `name` (ASCII letter case ignored), or null.
FieldValue* fieldFind(xmlCbs* context, std::string_view name);
/// Puts a new entry at the head of fieldList and indexes it; -2 or -22 (nothing changed).
[[nodiscard]] int16_t fieldInsert(xmlCbs* context, FieldValue* entry);
/// Finds the pending field named `name` for text of an element whose rule
/// slot is `key` (or null): the entry found last for the same key is taken
/// without hashing the name; a found entry is remembered for its key.
inline FieldValue* fieldFindFor(xmlCbs* context, const void* key, std::string_view name) {
  if (key != nullptr && key == context->lastFieldKey) return context->lastField;
  FieldValue* entry = fieldFind(context, name);
  if (entry != nullptr) {
    context->lastFieldKey = key;
    context->lastField = entry;
  }
  return entry;
}
/// fieldInsert, remembering the new entry for `key` as fieldFindFor does.
[[nodiscard]] inline int16_t fieldInsertFor(xmlCbs* context, FieldValue* entry, const void* key) {
  const int16_t inserted = fieldInsert(context, entry);
  if (inserted == kStatusOk) {
    context->lastFieldKey = key;
    context->lastField = entry;
  }
  return inserted;
}
/// Releases every entry with its name and value; the head becomes null. 0 or -2.
int16_t fieldListFree(xmlCbs* context, FieldValue** head);

#endif  // CORE_FIELDS_H
