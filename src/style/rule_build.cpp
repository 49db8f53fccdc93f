// rule_build.cpp - turns one start tag of style.xml into a change of the rules.
#include <array>
#include <string_view>

#include "core/messages.h"
#include "style/pattern.h"
#include "style/rule_index.h"
#include "style/rules.h"

namespace {

// How an element's attributes are read and what it changes.
enum class RuleKind {
  kIgnore,      // first attribute only; "*" sets ignoreAll
  kPositional,  // first attribute only; adds an entry
  kZone,        // by name: xmltag, zonename
  kField,       // by name: xmltag, fieldname, index
  kVersion,     // by name: version
};

struct RuleElement {
  std::string_view name;
  RuleKind kind;
};

// The nine rule elements; names are compared ignoring ASCII letter case and the
// first match decides.
constexpr std::array<RuleElement, 9> kRuleElements{{
    {msg::kStyleIgnore, RuleKind::kIgnore},
    {msg::kStylePreserve, RuleKind::kPositional},
    {msg::kStyleSuppress, RuleKind::kPositional},
    {msg::kStyleZone, RuleKind::kZone},
    {msg::kStyleField, RuleKind::kField},
    {msg::kStyleVersionElement, RuleKind::kVersion},
    {msg::kStyleNoIndex, RuleKind::kPositional},
    {msg::kStyleParagraph, RuleKind::kPositional},
    {msg::kStyleSentence, RuleKind::kPositional},
}};

// The list that a positional element adds to.
StyleRule** listOf(StyleRules* rules, const RuleElement& element) {
  for (const RuleList& list : kRuleLists) {
    if (list.element == element.name) return &(rules->*list.list);
  }
  return nullptr;
}

const RuleElement* ruleElementFor(std::string_view element) {
  for (const RuleElement& entry : kRuleElements) {
    if (asciiEqualNoCase(entry.name, element)) return &entry;
  }
  return nullptr;
}

// The value of the first attribute named `name` (letter case ignored), or null.
const char* attributeByName(const char** attributes, std::string_view name) {
  for (const char** pair = attributes; pair[0] != nullptr; pair += 2) {
    if (asciiEqualNoCase(pair[0], name)) return pair[1];
  }
  return nullptr;
}

bool isEmpty(const char* value) { return value == nullptr || value[0] == '\0'; }

void noteSkip(RuleSkip* skip, RuleSkip reason) {
  if (skip != nullptr) *skip = reason;
}

// Sets `*name` to a copy of `value` unless it already holds one: the first name wins.
int16_t keepFirstName(xmlCbs* context, char** name, const char* value) {
  if (*name != nullptr) return kStatusOk;
  *name = xmlCbsStrdup(context, value);
  return *name != nullptr ? kStatusOk : kStatusNoMemory;
}

// The entry for `xmltag` in `*list`, made when there is none yet; null when
// memory runs out. With an index the list is not searched.
StyleRule* entryFor(xmlCbs* context, StyleRule** list, RuleIndex* index, const char* xmltag) {
  StyleRule* rule = nullptr;
  if (index != nullptr) {
    rule = ruleIndexFind(index, xmltag);
    if (rule != nullptr) return rule;
  } else if (ruleFind(context, *list, xmltag, &rule) == kStatusOk) {
    return rule;
  }
  if (ruleAdd(context, list, xmltag) != kStatusOk) return nullptr;
  (*list)->order = context->styleRules->startTags;
  if (index != nullptr && ruleIndexAdd(context, index, *list) != kStatusOk) return nullptr;
  return *list;
}

// ignore, preserve, suppress, noindex, paragraph, sentence: only the first
// attribute counts, and it must be a non-empty "xmltag".
int16_t buildPositional(xmlCbs* context, const RuleElement& element, const char** attributes,
                        RuleSkip* skip) {
  StyleRules* rules = context->styleRules;
  const bool ignore = element.kind == RuleKind::kIgnore;
  if (ignore && rules->ignoreAll != 0) {
    noteSkip(skip, RuleSkip::kAfterIgnoreAll);
    return kStatusOk;
  }
  if (attributes[0] == nullptr) {
    noteSkip(skip, RuleSkip::kNoAttribute);
    return kStatusBadArg;
  }
  const char* value = attributes[1];
  if (!asciiEqualNoCase(attributes[0], msg::kStyleXmltag)) {
    noteSkip(skip, RuleSkip::kFirstNotXmltag);
    return kStatusOk;
  }
  if (isEmpty(value)) {
    noteSkip(skip, RuleSkip::kEmptyValue);
    return kStatusOk;
  }
  if (ignore && asciiEqualNoCase(value, msg::kStyleIgnoreAllValue)) {
    rules->ignoreAll = 1;
    return kStatusOk;
  }
  StyleRule** list = listOf(rules, element);
  if (list == nullptr) return kStatusBadArg;
  return ruleAdd(context, list, value);
}

// zone: one entry per element name; the first zone name given is kept.
int16_t buildZone(xmlCbs* context, const char** attributes, RuleSkip* skip, RuleIndex* index) {
  const char* xmltag = attributeByName(attributes, msg::kStyleXmltag);
  if (isEmpty(xmltag)) {
    noteSkip(skip, RuleSkip::kEmptyValue);
    return kStatusOk;
  }
  const char* zoneName = attributeByName(attributes, msg::kStyleZoneName);
  StyleRule* rule = entryFor(context, &context->styleRules->zoneRules, index, xmltag);
  if (rule == nullptr) return kStatusNoMemory;
  if (zoneName == nullptr) return kStatusOk;
  return keepFirstName(context, &rule->mappedName, zoneName);
}

// field: one entry per element name; "override" in any letter case marks it for
// good, and the first field name given is kept.
int16_t buildField(xmlCbs* context, const char** attributes, RuleSkip* skip,
                   RuleIndex* fieldIndex) {
  const char* xmltag = attributeByName(attributes, msg::kStyleXmltag);
  if (isEmpty(xmltag)) {
    noteSkip(skip, RuleSkip::kEmptyValue);
    return kStatusOk;
  }
  const char* fieldName = attributeByName(attributes, msg::kStyleFieldName);
  const char* index = attributeByName(attributes, msg::kStyleIndex);
  StyleRule* rule = entryFor(context, &context->styleRules->fieldRules, fieldIndex, xmltag);
  if (rule == nullptr) return kStatusNoMemory;
  if (index != nullptr && asciiEqualNoCase(index, msg::kStyleOverrideValue)) {
    rule->overrideFlag = 1;
  }
  if (fieldName == nullptr) return kStatusOk;
  return keepFirstName(context, &rule->mappedName, fieldName);
}

// style.xml: the first non-empty version is kept.
int16_t buildVersion(xmlCbs* context, const char** attributes) {
  const char* version = attributeByName(attributes, msg::kStyleVersion);
  if (isEmpty(version)) return kStatusOk;
  return keepFirstName(context, &context->styleRules->version, version);
}

}  // namespace

bool styleRuleReads(const char* element, const char** attributes, size_t position) {
  if (element == nullptr || attributes == nullptr) return false;
  if (asciiEqualNoCase(element, msg::kStyleRule)) return patternRuleReads(attributes, position);
  // A namespace declaration binds the prefixes of rules by pattern (the
  // root's for all of them).
  const std::string_view declared = attributes[2 * position];
  if (declared.substr(0, msg::kStyleXmlnsPrefix.size()) == msg::kStyleXmlnsPrefix) return true;
  const RuleElement* rule = ruleElementFor(element);
  if (rule == nullptr) return false;
  const char* name = attributes[2 * position];
  // The builder takes the first attribute of a name; a later one of that name is not read.
  for (size_t earlier = 0; earlier < position; ++earlier) {
    if (asciiEqualNoCase(attributes[2 * earlier], name)) return false;
  }
  const auto is = [name](std::string_view attribute) { return asciiEqualNoCase(name, attribute); };
  switch (rule->kind) {
    case RuleKind::kIgnore:
    case RuleKind::kPositional:
      return position == 0 && is(msg::kStyleXmltag);
    case RuleKind::kZone:
      return is(msg::kStyleXmltag) || is(msg::kStyleZoneName);
    case RuleKind::kField:
      return is(msg::kStyleXmltag) || is(msg::kStyleFieldName) || is(msg::kStyleIndex);
    case RuleKind::kVersion:
      return is(msg::kStyleVersion);
  }
  return false;
}

int16_t styleRuleBuild(xmlCbs* context, const char* element, const char** attributes,
                       RuleSkip* skip, RuleIndexes* indexes) {
  noteSkip(skip, RuleSkip::kNone);
  if (context == nullptr || context->styleRules == nullptr || element == nullptr ||
      attributes == nullptr) {
    return kStatusBadArg;
  }
  const uint32_t order = ++context->styleRules->startTags;
  if (asciiEqualNoCase(element, msg::kStyleRule)) {
    return patternRuleBuild(context, attributes, order);
  }
  const RuleElement* rule = ruleElementFor(element);
  if (rule == nullptr) {
    noteSkip(skip, RuleSkip::kUnknownElement);
    return kStatusOk;
  }
  switch (rule->kind) {
    case RuleKind::kIgnore:
    case RuleKind::kPositional:
      return buildPositional(context, *rule, attributes, skip);
    case RuleKind::kZone:
      return buildZone(context, attributes, skip, indexes != nullptr ? &indexes->zone : nullptr);
    case RuleKind::kField:
      return buildField(context, attributes, skip, indexes != nullptr ? &indexes->field : nullptr);
    case RuleKind::kVersion:
      return buildVersion(context, attributes);
  }
  return kStatusOk;
}
