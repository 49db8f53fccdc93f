// zone_stack.cpp - push and pop of the stack of open elements.
#include "core/zone_stack.h"

#include "core/memory.h"
#include "core/token.h"

int16_t zonePush(xmlCbs* context, ZoneEntry** top, const char* name) {
  if (context == nullptr || top == nullptr) return kStatusBadArg;
  auto* entry = static_cast<ZoneEntry*>(xmlCbsMalloc(context, sizeof(ZoneEntry)));
  if (entry == nullptr) return kStatusNoMemory;
  char* copy = nullptr;
  if (name != nullptr && (copy = xmlCbsStrdup(context, name)) == nullptr) {
    xmlCbsMemFree(context, entry);
    return kStatusNoMemory;
  }
  *entry = ZoneEntry{copy, 0, nullptr, nullptr, nullptr, false, false, false, *top};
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
  xmlCbsMemFree(context, entry->elementName);
  xmlCbsMemFree(context, entry);
  --context->zoneDepth;
  return context->zoneDepth < 0 ? kStatusBadArg : kStatusOk;
}

int16_t zonePopAll(xmlCbs* context, ZoneEntry** top) {
  if (context == nullptr || top == nullptr) return kStatusBadArg;
  while (*top != nullptr) zonePop(context, top);
  return kStatusOk;
}
