// fields.h - pending field values of a document.
#ifndef FILTER_FIELDS_H
#define FILTER_FIELDS_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "filter/xmlcbs.h"

/// One pending field: a counted block of the context, in fieldList newest first.
struct FieldValue {
  char* fieldName;   // counted copy, spelled as first gathered
  char* value;       // counted, NUL-terminated
  size_t valueLen;   // bytes in value
  FieldValue* next;
  size_t valueCapacity;  // bytes obtained for value; grows geometrically
};

/// Finds the pending field named `name` (ASCII letter case ignored), or null.
FieldValue* fieldFind(xmlCbs* context, std::string_view name);
/// Puts a new entry at the head of fieldList and indexes it; -22 when no memory.
int16_t fieldInsert(xmlCbs* context, FieldValue* entry);
/// Releases every entry with its name and value; the head becomes null. 0 or -2.
int16_t fieldListFree(xmlCbs* context, FieldValue** head);

#endif  // FILTER_FIELDS_H
