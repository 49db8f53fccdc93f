// pattern_match.h - which rules by pattern hold for each open element.
//
// Matching runs forward, as an automaton over the steps of every pattern:
// an open element holds a step when the path down to it matches the steps
// of its alternative up to that one. A step reached by "/" needs its previous
// step held by the parent, one reached by "//" by any open ancestor; so for
// each step the innermost open element holding it is enough (`holder`, with
// an undo list popped at each end tag). A start tag looks only at the steps
// whose local name is its own and at the "*" steps, whatever the depth, so
// "//" stays linear in deep documents. The document's namespace declarations
// are followed here (the parser is not namespace-aware, and every token keeps
// its name as written). Only a style with rules by pattern pays for any of it.
#ifndef CONVERT_PATTERN_MATCH_H
#define CONVERT_PATTERN_MATCH_H

#include <cstdint>

#include "core/core.h"
#include "style/pattern.h"
#include "style/rules.h"

// The entries below stay out of line: a style without rules by pattern only
// tests a pointer in the handlers, whose code stays as it was.
inline constexpr uint32_t kNoPatternRule = UINT32_MAX;

/// What the rules by pattern decided for one open element.
struct PatternElement {
  uint32_t undoMark;     // the undo list's length at its start tag
  uint32_t bindingMark;  // namespace bindings in scope before its own
  uint16_t flags;        // PatternFlag bits of every matching rule
  bool record;           // its fields are gathered apart (saved holds the enclosing ones)
  uint32_t zoneRule;     // the pattern rule that names its zone, or kNoPatternRule
  uint32_t textField;    // the pattern rule whose field its text goes to, or kNoPatternRule
  FieldListSaved saved;
};

struct PatternState {
  GrowBuffer path;         // PatternElement per open element, the root first
  GrowBuffer undo;         // uint32_t pairs: step, its holder before
  GrowBuffer matched;      // rules matched at the current start tag whose field an attribute gives
  GrowBuffer taken;        // steps the current start tag takes
  GrowBuffer bindings;     // uint32_t triples: prefix offset, prefix length, URI offset (in text)
  GrowBuffer bindingText;  // prefixes and URIs of the bindings, NUL-terminated
  GrowBuffer holders;      // uint32_t per step: depth of its innermost holder, 0 for none
};

/// The rules by pattern of the context's rules, or null when there are none.
inline const PatternSet* patternsOf(const xmlCbs* context) {
  return context->styleRules != nullptr ? context->styleRules->patterns : nullptr;
}

/// The decisions for the innermost open element, or null without rules by pattern.
inline PatternElement* patternTop(const xmlCbs* context) {
  const PatternState* state = context->convert.pattern;
  if (state == nullptr || state->path.length == 0) return nullptr;
  return reinterpret_cast<PatternElement*>(state->path.data + state->path.length) - 1;
}
/// Whether a matching rule of the innermost element says `flag`.
inline bool patternSays(const xmlCbs* context, uint16_t flag) {
  if (context->convert.pattern == nullptr) [[likely]]
    return false;
  const PatternElement* top = patternTop(context);
  return top != nullptr && (top->flags & flag) != 0;
}

/// Makes room for one more open element: 0, or -22 (the element is then lost, as
/// when its zone entry cannot be pushed). Nothing without rules by pattern.
[[gnu::noinline]] [[nodiscard]] int16_t patternElementReserve(xmlCbs* context);
/// Enters the element just pushed on the zone stack: its namespace
/// declarations, and with `match` the rules that hold for it (without, as
/// inside suppressed content, it holds none). Call after a reserve; 0 or -22
/// (the element is entered without matches).
[[gnu::noinline]] [[nodiscard]] int16_t patternElementStart(xmlCbs* context, const char* name,
                                                            const char** attributes, bool match);
/// Starts the element's own fields when a record rule holds for it.
[[gnu::noinline]] void patternRecordBegin(xmlCbs* context);
/// Gathers the fields whose value the element's attributes give: 0 or -22.
[[gnu::noinline]] [[nodiscard]] int16_t patternAttributeFields(xmlCbs* context,
                                                               const char** attributes);
/// Leaves the innermost element: a record's fields go out (and the enclosing
/// ones come back); its steps and namespace bindings go out of scope.
[[gnu::noinline]] void patternElementEnd(xmlCbs* context);
/// The fields of the open element at `depth` (from 1) go out when it is a
/// record, for a document that ends before its end tag.
[[gnu::noinline]] void patternRecordCut(xmlCbs* context, int32_t depth);
/// Whether a pattern suppresses an element `name` without attributes if it
/// came now as a child of the innermost element (a meta element's name).
[[gnu::noinline]] bool patternChildSuppressed(xmlCbs* context, const char* name);
/// A rule by pattern that holds for an element, with the priority of the
/// alternative that matched (in quarters).
struct PatternMatch {
  uint32_t rule;
  int8_t priority;
};
/// For a tool that shows what decided each element (the conversion never
/// calls it): the rules by pattern that hold for an element `name` with
/// `attributes` whose start tag comes next, as its start tag will find them,
/// into `matches` (PatternMatch records; a rule once, at its highest
/// priority). Nothing while content is suppressed or an element was lost.
/// 0, or -22; the matching state of the document is left as it was, but for
/// being made when it was not yet.
[[gnu::noinline]] [[nodiscard]] int16_t patternMatchesNext(xmlCbs* context, const char* name,
                                                           const char** attributes,
                                                           GrowBuffer& matches);
/// Whether rule `a` at priority `pa` wins over rule `b` at `pb`: the higher
/// priority, then the first in the file.
bool patternRuleWins(const PatternSet& set, uint32_t a, int8_t pa, uint32_t b, int8_t pb);
/// Releases the matching state of a document (convertReset).
[[gnu::noinline]] void patternStateFree(xmlCbs* context);

#endif  // CONVERT_PATTERN_MATCH_H
