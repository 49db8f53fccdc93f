// zone_stack.cpp - push and pop of the stack of open elements. An entry and
// the copy of its name are one counted block: the name follows the entry.
#include "core/zone_stack.h"

#include <cstring>

#include "core/bytes.h"
#include "core/memory.h"
#include "core/token.h"

// Keeps a linked stack whose head belongs to the caller and whose depth is counted in the context.
// A push obtains its block before it touches the head or the depth, so a failed push leaves both
// as they were. A pop unlinks the entry first, then releases the tokens it still carries and its
// block.
int16_t zonePush(xmlCbs* context, ZoneEntry** top, const char* name) {
  if (context == nullptr || top == nullptr) return kStatusBadArg;
  const size_t nameLength = name != nullptr ? std::strlen(name) : 0;
  // A null name takes no room, while an empty one takes 1 byte for its NUL; "body" takes 5.
  const size_t nameSize = name != nullptr ? nameLength + 1 : 0;
  if (nameSize > SIZE_MAX - sizeof(ZoneEntry)) return kStatusNoMemory;
  auto* entry = static_cast<ZoneEntry*>(xmlCbsMalloc(context, sizeof(ZoneEntry) + nameSize));
  if (entry == nullptr) return kStatusNoMemory;
  char* copy = nullptr;
  if (name != nullptr) {
    copy = reinterpret_cast<char*>(entry + 1);
    bytesCopy(copy, name, nameSize);
  }
  const auto kept = static_cast<uint32_t>(nameLength < kLongZoneName ? nameLength : kLongZoneName);
  *entry = ZoneEntry{copy, 0, nullptr, nullptr, nullptr, 0, false, false, kept, *top};
  *top = entry;
  ++context->zoneDepth;
  return kStatusOk;
}

int16_t zonePop(xmlCbs* context, ZoneEntry** top) {
  if (context == nullptr || top == nullptr || *top == nullptr) return kStatusBadArg;
  ZoneEntry* entry = *top;
  *top = entry->next;
  tokenRelease(context, entry->zoneEnd);
  tokenRelease(context, entry->noIndexEnd);
  // Rebuilds the size that zonePush asked for, which must happen while the entry can still be
  // read.
  const size_t nameSize = entry->elementName != nullptr ? zoneNameLength(entry) + 1 : 0;
  xmlCbsMemFreeSized(context, entry, sizeof(ZoneEntry) + nameSize);
  --context->zoneDepth;
  return context->zoneDepth < 0 ? kStatusBadArg : kStatusOk;
}

size_t zoneNameLength(const ZoneEntry* entry) {
  if (entry->elementName == nullptr) return 0;
  return entry->nameLength != kLongZoneName ? entry->nameLength : std::strlen(entry->elementName);
}

// The result of each pop is ignored: zonePop unlinks its entry even when it returns -2 for the
// depth, so the loop still ends.
int16_t zonePopAll(xmlCbs* context, ZoneEntry** top) {
  if (context == nullptr || top == nullptr) return kStatusBadArg;
  while (*top != nullptr) zonePop(context, top);
  return kStatusOk;
}
