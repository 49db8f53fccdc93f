// rules.h - the rule model read from style.xml, and the rule-list functions.
// The style layer knows rules, not documents: it builds them from style.xml
// and lets the conversion read them through ruleFind.
#ifndef STYLE_RULES_H
#define STYLE_RULES_H

#include <array>
#include <cstdint>
#include <string_view>

#include "core/core.h"

/// One rule entry; the entry and its texts are counted blocks of the context.
struct StyleRule {
  char* xmltag;           // element name the rule applies to ("/name": end tag)
  char* mappedName;       // zone or field name, or null
  uint16_t overrideFlag;  // field rules: 1 once index "override" was given
  uint32_t order;         // zone and field rules: the start tag of style.xml that made it
  StyleRule* next;
};

struct RuleTable;
struct PatternSet;

/// The rules of one stream; a counted block, every field zero when made.
struct StyleRules {
  char* version;
  uint16_t ignoreAll;
  StyleRule* ignoreRules;
  StyleRule* preserveRules;
  StyleRule* suppressRules;
  StyleRule* fieldRules;
  StyleRule* zoneRules;
  StyleRule* noindexRules;
  StyleRule* paragraphRules;
  StyleRule* sentenceRules;
  RuleTable* table;  // the rules of each name (style/rule_table.h), or null
  // The `rule` elements (style/pattern.h), or null when style.xml has none.
  PatternSet* patterns;
  uint32_t startTags;  // start tags of style.xml built so far: the order of rules
};

/// One rule list of StyleRules and the style.xml element that fills it.
struct RuleList {
  std::string_view element;
  StyleRule* StyleRules::*list;
};
/// The eight rule lists, in the order their elements are described.
inline constexpr std::array<RuleList, 8> kRuleLists{{
    {msg::kStyleIgnore, &StyleRules::ignoreRules},
    {msg::kStylePreserve, &StyleRules::preserveRules},
    {msg::kStyleSuppress, &StyleRules::suppressRules},
    {msg::kStyleZone, &StyleRules::zoneRules},
    {msg::kStyleField, &StyleRules::fieldRules},
    {msg::kStyleNoIndex, &StyleRules::noindexRules},
    {msg::kStyleParagraph, &StyleRules::paragraphRules},
    {msg::kStyleSentence, &StyleRules::sentenceRules},
}};

/// Puts a new entry for `name` at the head of `*head`: 0, -2 (null context or name), -22.
[[nodiscard]] int16_t ruleAdd(xmlCbs* context, StyleRule** head, const char* name);
/// Removes the head entry with its texts: 0, or -2 for a null context or an empty list.
int16_t ruleListPop(xmlCbs* context, StyleRule** head);
/// Pops until the list is empty: 0, or -2 for a null context.
int16_t ruleListFree(xmlCbs* context, StyleRule** head);
/// First entry from `head` whose xmltag equals `name` ignoring ASCII case: 0 and
/// the entry, or -2 (not found, null argument, an entry without name).
int16_t ruleFind(const xmlCbs* context, StyleRule* head, const char* name, StyleRule** result);
/// Gives the context an empty rule set (its lists all empty) that its release
/// will end; the old rules are released first. Null when memory runs out.
[[nodiscard]] StyleRules* styleRulesMake(xmlCbs* context);
/// Releases the context's rules and sets styleRules to null: 0, or -2 for a null context.
int16_t styleRulesFree(xmlCbs* context);

/// The rule list of the context's rules, or null while no rules are loaded.
/// Usage: ruleFind(context, rulesOf(context, &StyleRules::zoneRules), name, &rule).
inline StyleRule* rulesOf(const xmlCbs* context, StyleRule* StyleRules::*list) {
  return context != nullptr && context->styleRules != nullptr ? context->styleRules->*list
                                                              : nullptr;
}
/// Whether every element is ignored unless preserved.
inline bool ignoreAllOf(const xmlCbs* context) {
  return context != nullptr && context->styleRules != nullptr &&
         context->styleRules->ignoreAll != 0;
}

/// Why a rule element was passed over without effect (for the rule view).
enum class RuleSkip {
  kNone,            // the element changed the rules, or it is "style.xml"
  kUnknownElement,  // not one of the nine rule elements
  kFirstNotXmltag,  // positional element whose first attribute is not "xmltag"
  kEmptyValue,      // "xmltag" missing or empty
  kAfterIgnoreAll,  // an "ignore" after ignore-all
  kNoAttribute,     // positional element without any attribute: an invalid rule
};

/// Whether rule element `element` reads attribute `position` (from 0) of its
/// `attributes` (expat's name/value list): an element that keeps one rule per
/// element name (ignore, preserve, suppress, noindex, paragraph, sentence)
/// reads only its first, and only as "xmltag"; zone reads xmltag and zonename,
/// field xmltag, fieldname and index, style.xml its version, each the first of
/// that name (letter case ignored). An element that is no rule element reads none.
bool styleRuleReads(const char* element, const char** attributes, size_t position);

/// The rule-building step for one start tag of style.xml: 0; -2 for an invalid
/// rule element (a positional one without any attribute; `skip` says so) or a
/// bad call; -22 when memory runs out, also while an entry is added.
/// `skip`, when given, receives why the element was passed over. `indexes`,
/// when given, find the zone and field entries instead of searching the lists:
/// they must hold every entry of those lists (style/rule_index.h).
struct RuleIndexes;
[[nodiscard]] int16_t styleRuleBuild(xmlCbs* context, const char* element, const char** attributes,
                                     RuleSkip* skip = nullptr, RuleIndexes* indexes = nullptr);

#endif  // STYLE_RULES_H
