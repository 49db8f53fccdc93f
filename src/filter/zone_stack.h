// zone_stack.h - the stack of open elements of a document or style file.
#ifndef FILTER_ZONE_STACK_H
#define FILTER_ZONE_STACK_H

#include <cstdint>

#include "filter/xmlcbs.h"

/// One open element. Entries and names are counted blocks of the context.
struct ZoneEntry {
  char* elementName;   // counted copy, or null
  uint64_t textCount;  // text pieces of this element added to a field value
  // Whether this element's start tag made a zone begin (and its markup), and a
  // NoIndex begin: its end tag makes the matching ends only then.
  bool zoneBegun;
  bool noIndexBegun;
  ZoneEntry* next;
};

/// Pushes a copy of `name`: 0, -2 (null context) or -22 (nothing pushed).
int16_t zonePush(xmlCbs* context, ZoneEntry** top, const char* name);
/// Pops the top entry: 0, or -2 when the context is null, the stack empty, or zoneDepth below 0.
int16_t zonePop(xmlCbs* context, ZoneEntry** top);
/// Pops every entry: 0 or -2 (null context).
int16_t zonePopAll(xmlCbs* context, ZoneEntry** top);

#endif  // FILTER_ZONE_STACK_H
