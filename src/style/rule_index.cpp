// rule_index.cpp - the loader's index of rule entries by xmltag, on the name
// index of core.
#include "style/rule_index.h"

namespace {

constexpr size_t kFirstSlots = 64;

// Reads the key out of the entry itself, so an indexed entry must keep its xmltag alive and
// unchanged until ruleIndexFree.
std::string_view nameOfRule(const void* entry) {
  return static_cast<const StyleRule*>(entry)->xmltag;
}

}  // namespace

StyleRule* ruleIndexFind(const RuleIndex* index, const char* name) {
  if (index == nullptr || name == nullptr) return nullptr;
  return static_cast<StyleRule*>(nameIndexFind(index->names, name, nameOfRule));
}

int16_t ruleIndexAdd(xmlCbs* context, RuleIndex* index, StyleRule* rule) {
  // A null xmltag is turned away here because nameOfRule would build a string_view from it, which
  // is undefined for null.
  if (context == nullptr || index == nullptr || rule == nullptr || rule->xmltag == nullptr) {
    return kStatusBadArg;
  }
  return nameIndexAdd(context, &index->names, rule, nameOfRule, kFirstSlots);
}

size_t ruleIndexCount(const RuleIndex* index) {
  return index == nullptr ? 0 : nameIndexCount(index->names);
}

// Must be given the address of names; the StyleRule entries belong to their list and are released
// by ruleListFree.
void ruleIndexFree(xmlCbs* context, RuleIndex* index) {
  if (index == nullptr) return;
  nameIndexFree(context, &index->names);
}
