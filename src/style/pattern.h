// pattern.h - rules by pattern: the `rule` elements of style.xml, compiled.
//
// A pattern is the part of an XSLT 1.0 match pattern that a streaming filter
// can decide at an element's start tag: steps joined by "/" and "//", a
// leading "/" for the root, name tests with or without a namespace prefix,
// predicates on the step element's own attributes, and unions. Each
// alternative of a union is a chain of steps; the steps of every rule sit in
// one array, so that a step's number is its state in the conversion's
// matching (convert/pattern_match.h). Everything lives in counted buffers of
// the context and goes with the rules.
#ifndef STYLE_PATTERN_H
#define STYLE_PATTERN_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/core.h"

struct NameIndex;

/// An offset into the pattern set's text pool; kNoText for none.
inline constexpr uint32_t kNoText = UINT32_MAX;

/// How a step is reached: the first step of an alternative anywhere (a
/// relative pattern or a leading "//") or only at the root (a leading "/");
/// a later one from the step before as its child or as its descendant.
enum class PatternAxis : uint8_t { kAnywhere, kRoot, kChild, kDescendant };

/// One operation of a predicate, in postfix order; tests push a truth value,
/// kAnd and kOr combine the two on top, kNot turns the top one.
enum class PredicateOp : uint8_t {
  kHas,
  kEquals,
  kNotEquals,
  kContains,
  kStartsWith,
  kAnd,
  kOr,
  kNot
};
struct PredicateNode {
  PredicateOp op;
  uint32_t attribute;  // texts of a test: the attribute's name as written, the value
  uint32_t value;
};

/// One step of one alternative.
struct PatternStep {
  uint32_t rule;            // its rule
  uint32_t uri;             // the namespace URI it requires, or kNoText (any namespace or none)
  uint32_t local;           // the local name (letter case ignored), or kNoText for "*"
  uint32_t predicateBegin;  // its predicate's nodes, none when predicateCount is 0
  uint32_t predicateCount;
  PatternAxis axis;
  bool last;        // the alternative's last step: reaching it matches the rule
  int8_t priority;  // of the alternative, in quarters (XSLT's default priorities)
};

/// What a rule does: the kinds that only say yes, as bits.
enum PatternFlag : uint16_t {
  kPatternIgnore = 1u << 0,
  kPatternPreserve = 1u << 1,
  kPatternSuppress = 1u << 2,
  kPatternNoIndex = 1u << 3,
  kPatternRecord = 1u << 4,
  kPatternParagraphStart = 1u << 5,
  kPatternParagraphEnd = 1u << 6,
  kPatternSentenceStart = 1u << 7,
  kPatternSentenceEnd = 1u << 8,
};

/// One `rule` element.
struct PatternRule {
  uint32_t order;     // its place among the start tags of style.xml (ties: the first wins)
  uint32_t match;     // the pattern as written
  uint32_t zone;      // zone name ("" keeps the element's name), or kNoText
  uint32_t field;     // field name, or kNoText
  uint32_t value;     // the attribute a field's value is taken from, or kNoText (its text)
  uint16_t flags;     // PatternFlag bits
  bool overrideFlag;  // the field is marked override (set for every rule of its name)
};

/// The steps whose local name is one name (letter case ignored).
struct PatternStepGroup {
  const char* name;
  uint32_t begin;  // in PatternSet::byNameOrder
  uint32_t count;
};

/// The compiled `rule` elements of a rule set, and the prefixes style.xml declared.
struct PatternSet {
  GrowBuffer rules;       // PatternRule[]
  GrowBuffer steps;       // PatternStep[]
  GrowBuffer predicates;  // PredicateNode[]
  GrowBuffer pool;        // NUL-terminated texts
  GrowBuffer prefixes;    // uint32_t pairs: prefix, URI (the root's xmlns: declarations)
  // Made when the load ends (patternSetFinish): the steps by local name, and
  // those that test "*" or "prefix:*".
  GrowBuffer groups;       // PatternStepGroup[]
  GrowBuffer byNameOrder;  // uint32_t step numbers, grouped
  GrowBuffer wildSteps;    // uint32_t step numbers
  NameIndex* byName;       // groups by name
  bool finished;
  bool usesNamespaces;  // a step tests a namespace: documents' declarations are followed
};

/// Limits of one pattern: longer ones, or deeper ones, fail their rule.
inline constexpr size_t kPatternMaxLength = 4096;
inline constexpr size_t kPatternMaxSteps = 64;
inline constexpr size_t kPatternMaxAlternatives = 64;
inline constexpr size_t kPatternMaxPredicateDepth = 16;

inline size_t patternRuleCount(const PatternSet& set) {
  return set.rules.length / sizeof(PatternRule);
}
inline size_t patternStepCount(const PatternSet& set) {
  return set.steps.length / sizeof(PatternStep);
}
inline const PatternRule* patternRules(const PatternSet& set) {
  return reinterpret_cast<const PatternRule*>(set.rules.data);
}
inline const PatternStep* patternSteps(const PatternSet& set) {
  return reinterpret_cast<const PatternStep*>(set.steps.data);
}
inline const PredicateNode* patternPredicates(const PatternSet& set) {
  return reinterpret_cast<const PredicateNode*>(set.predicates.data);
}
/// The text at `offset` of the pool (offset not kNoText).
inline const char* patternText(const PatternSet& set, uint32_t offset) {
  return set.pool.data + offset;
}

/// Why a pattern was refused: the text of what is not supported, and where.
struct PatternRefusal {
  const char* what;  // a message of core/messages.h
  size_t at;         // offset in the pattern
};

/// Compiles `match` into steps of rule `rule` of the set: 0; -2 when the
/// pattern is refused (`refusal` says why; nothing was added); -22 when memory
/// runs out. `prefixOf` resolves a prefix to its URI's pool offset (kNoText:
/// undeclared), through `arg`.
using PrefixResolver = uint32_t (*)(void* arg, std::string_view prefix);
[[nodiscard]] int16_t patternCompile(xmlCbs* context, PatternSet& set, uint32_t rule,
                                     std::string_view match, PrefixResolver prefixOf, void* arg,
                                     PatternRefusal* refusal);
/// Appends a text to the pool: its offset, or kNoText when memory runs out.
uint32_t patternPoolAdd(xmlCbs* context, PatternSet& set, std::string_view text);

/// Evaluates the predicate of `step` on an element's attributes (expat's list).
bool patternPredicateHolds(const PatternSet& set, const PatternStep& step, const char** attributes);

/// Ends the build: the steps by name, the override flag shared by every rule
/// of one field name. 0 or -22.
[[nodiscard]] int16_t patternSetFinish(xmlCbs* context, PatternSet& set);
/// Releases the set's buffers and the set (a counted block); the pointer becomes null.
void patternSetFree(xmlCbs* context, PatternSet** set);

/// The group of steps whose local name is `name`, or null.
const PatternStepGroup* patternStepsNamed(const PatternSet& set, std::string_view name);

/// Builds one `rule` element of style.xml into the context's rules (the set is
/// made at the first): 0; -22 when memory runs out. A refused rule is reported
/// at level 2 with its line and changes nothing. Defined in pattern_rules.cpp.
[[nodiscard]] int16_t patternRuleBuild(xmlCbs* context, const char** attributes, uint32_t order);
/// Whether a `rule` element reads attribute `position` of its list: the
/// first of each name it knows, and its xmlns: declarations.
bool patternRuleReads(const char** attributes, size_t position);
/// Takes the xmlns: declarations of style.xml's root element: 0 or -22.
[[nodiscard]] int16_t patternPrefixesTake(xmlCbs* context, const char** attributes);

#endif  // STYLE_PATTERN_H
