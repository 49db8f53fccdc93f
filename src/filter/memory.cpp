// memory.cpp - counted memory of a context: every block the filter obtains
// while it parses or loads rules is counted, so a leak shows in the log.
#include <cstring>

#include "filter/xmlcbs.h"

void* xmlCbsMalloc(xmlCbs* context, size_t size) {
  if (context == nullptr || size == 0 || context->allocCount < 0) return nullptr;
  void* block = osMalloc(size);
  if (block != nullptr) ++context->allocCount;
  return block;
}

void* xmlCbsRealloc(xmlCbs* context, void* block, size_t size) {
  if (context == nullptr || size == 0 || context->allocCount < 0) return nullptr;
  return osRealloc(block, size);
}

void xmlCbsMemFree(xmlCbs* context, void* block) {
  if (context == nullptr || block == nullptr) return;
  osFree(block);
  --context->allocCount;
}

char* xmlCbsStrndup(xmlCbs* context, const char* text, size_t length) {
  if (text == nullptr || length == SIZE_MAX) return nullptr;
  auto* copy = static_cast<char*>(xmlCbsMalloc(context, length + 1));
  if (copy == nullptr) return nullptr;
  if (length > 0) std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

char* xmlCbsStrdup(xmlCbs* context, const char* text) {
  if (text == nullptr) return nullptr;
  return xmlCbsStrndup(context, text, std::strlen(text));
}
