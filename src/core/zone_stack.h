// zone_stack.h - the stack of open elements of a document or style file.
#ifndef CORE_ZONE_STACK_H
#define CORE_ZONE_STACK_H

#include <cstdint>

#include "core/xmlcbs.h"

struct RuleSlot;

/// One open element: a counted block of the context, its name copied behind it.
struct ZoneEntry {
  char* elementName;   // copy of the name in the entry's block, or null
  uint64_t textCount;  // text pieces of this element added to a field value
  // The end tokens of the zone and of the NoIndex zone that this element's
  // start tag began, made together with the begins so that no shortage of
  // memory at the end tag can leave a zone open; null when none began.
  TstrToken* zoneEnd;
  TstrToken* noIndexEnd;
  // The element's rules, found at its first question (the rules do not
  // change during a document): its slot of the rule table, or null.
  const RuleSlot* rules;
  uint8_t rulesFrom;  // an ElementRulesFrom (convert/names.h): unknown, table, lists
  // The element's noindex rule took effect while conversion was failed: no
  // NoIndex zone began, but noIndexDepth counts it until the end tag.
  bool noIndexHeld;
  // The document has white space, a line end or a child element after the
  // last text piece of this element that went to a field: the next piece is
  // joined to it with a space, otherwise the two touch and join as they stand.
  bool spaceSinceLastPiece;
  // Bytes of elementName, or kLongZoneName when they are that many or more
  // (then measured again when asked): measured once, when it is pushed.
  uint32_t nameLength;
  ZoneEntry* next;
};

inline constexpr uint32_t kLongZoneName = UINT32_MAX;

/// The length of the entry's name (0 for none).
size_t zoneNameLength(const ZoneEntry* entry);

/// Pushes a copy of `name`: 0, -2 (null context) or -22 (nothing pushed).
[[nodiscard]] int16_t zonePush(xmlCbs* context, ZoneEntry** top, const char* name);
/// Pops the top entry, releasing end tokens that were never passed on: 0, or
/// -2 when the context is null, the stack empty, or zoneDepth below 0.
int16_t zonePop(xmlCbs* context, ZoneEntry** top);
/// Pops every entry: 0 or -2 (null context).
int16_t zonePopAll(xmlCbs* context, ZoneEntry** top);

#endif  // CORE_ZONE_STACK_H
