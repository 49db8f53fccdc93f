// name_index.h - entries found by name in constant time, the name compared
// ignoring ASCII letter case: the pending fields of a document, the zone and
// field entries of a style load.
//
// An index refers to entries it does not own; each entry has its name, read
// through the caller's NameOfEntry. The index is one counted block of the
// context (its size, its count, then its slots), at most half full, so that a
// probe soon ends at a free slot.
#ifndef CORE_NAME_INDEX_H
#define CORE_NAME_INDEX_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/xmlcbs.h"

/// The counted block of an index; a null pointer is an empty index.
struct NameIndex;

/// The name of an entry of an index.
using NameOfEntry = std::string_view (*)(const void* entry);

/// The entry whose name equals `name` ignoring ASCII letter case, or null.
void* nameIndexFind(const NameIndex* index, std::string_view name, NameOfEntry nameOf);
/// Adds `entry`, whose name is not in the index yet; `firstSlots` (a power of
/// two) is the size of a new index. 0, -2, or -22 (the index is unchanged).
[[nodiscard]] int16_t nameIndexAdd(xmlCbs* context, NameIndex** index, void* entry,
                                   NameOfEntry nameOf, size_t firstSlots);
/// How many entries the index holds.
size_t nameIndexCount(const NameIndex* index);
/// Releases the block; the index is empty again. The entries stay.
void nameIndexFree(xmlCbs* context, NameIndex** index);

#endif  // CORE_NAME_INDEX_H
