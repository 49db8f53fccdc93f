// pattern_rules.cpp - the `rule` element of style.xml: its attributes read by
// name (the first of each name, letter case ignored), its pattern compiled,
// and the prefixes its pattern may use (xmlns: declarations on the rule
// element itself or on the root of style.xml). A rule that cannot be read is
// refused whole, with a level-2 report naming its line, and the load goes on.
#include <expat.h>

#include "style/pattern.h"
#include "style/rules.h"

namespace {

// Expat's list alternates names and values and ends with a null name, hence the step of two. The
// first match wins, so a later duplicate in another letter case is passed over. The result points
// into the list itself, and an attribute given as "" comes back as an empty text, distinct from
// null.
const char* attributeNamed(const char** attributes, std::string_view name) {
  for (const char** pair = attributes; pair[0] != nullptr; pair += 2) {
    if (asciiEqualNoCase(pair[0], name)) return pair[1];
  }
  return nullptr;
}

// The URI bound to `prefix` by an xmlns: attribute of the list, or null.
const char* declaredUri(const char** attributes, std::string_view prefix) {
  for (const char** pair = attributes; pair[0] != nullptr; pair += 2) {
    const std::string_view name = pair[0];
    // Comparing the lengths first makes this a whole-name match: a declaration of prefix "ab" does
    // not answer for "a". Letter case counts here, unlike in attributeNamed.
    if (name.size() == msg::kStyleXmlnsPrefix.size() + prefix.size() &&
        name.substr(0, msg::kStyleXmlnsPrefix.size()) == msg::kStyleXmlnsPrefix &&
        name.substr(msg::kStyleXmlnsPrefix.size()) == prefix) {
      return pair[1];
    }
  }
  return nullptr;
}

// What resolvePrefix needs, carried through patternCompile's untyped argument. noMemory exists
// because the resolver returns kNoText both for an undeclared prefix and for a failed pool append.
struct Resolve {
  xmlCbs* context;
  PatternSet* set;
  const char** attributes;
  bool noMemory;
};

// A prefix of the rule element's own declarations, then of the root's.
uint32_t resolvePrefix(void* arg, std::string_view prefix) {
  auto* resolve = static_cast<Resolve*>(arg);
  PatternSet& set = *resolve->set;
  if (const char* uri = declaredUri(resolve->attributes, prefix); uri != nullptr) {
    // An empty URI on the rule element hides a binding of the same prefix on the root, so the
    // search stops here instead of going on to the root's pairs.
    if (uri[0] == '\0') return kNoText;
    const uint32_t offset = patternPoolAdd(resolve->context, set, uri);
    if (offset == kNoText) resolve->noMemory = true;
    return offset;
  }
  const auto* pairs = reinterpret_cast<const uint32_t*>(set.prefixes.data);
  const size_t count = set.prefixes.length / (2 * sizeof(uint32_t));
  // Counting down makes the last pair taken for a prefix win. The test precedes the decrement, so
  // with no pairs the body is not entered and the unsigned index is not used after it wraps.
  for (size_t at = count; at-- > 0;) {
    if (patternText(set, pairs[2 * at]) == prefix) return pairs[2 * at + 1];
  }
  return kNoText;
}

unsigned long currentLine(const xmlCbs* context) {
  return context->parser != nullptr
             ? static_cast<unsigned long>(XML_GetCurrentLineNumber(context->parser))
             : 0;
}

// Reports a refusal that is not an error of the load: the message is cleared once reported, and
// the callers then return kStatusOk.
void reportRefusal(xmlCbs* context, const char* what) {
  reportError(context, kLevelError,
              composeMessage(context, msg::kPatternRuleRefused, currentLine(context), what));
  clearMessage(context);
}

// Makes the set on first need; null means memory ran out, and the rules then still have no set.
// context->styleRules must not be null, which both callers check beforehand.
PatternSet* patternSetOf(xmlCbs* context) {
  StyleRules* rules = context->styleRules;
  if (rules->patterns == nullptr) {
    auto* set = static_cast<PatternSet*>(xmlCbsMalloc(context, sizeof(PatternSet)));
    if (set == nullptr) return nullptr;
    *set = PatternSet{};
    rules->patterns = set;
  }
  return rules->patterns;
}

// A kind that only says yes: true for "yes", false for "no" or none; a refusal otherwise.
bool readYes(const char** attributes, std::string_view name, uint16_t flag, uint16_t* flags,
             const char** refusal) {
  const char* value = attributeNamed(attributes, name);
  // The return value tells whether the attribute could be read, not whether it said yes. An absent
  // attribute and "no" both succeed with the flags unchanged; yes shows only as the bit set below.
  if (value == nullptr || asciiEqualNoCase(value, msg::kStyleNo)) return true;
  if (!asciiEqualNoCase(value, msg::kStyleYes)) {
    *refusal = msg::kPatternBadYes;
    return false;
  }
  *flags |= flag;
  return true;
}

// Works like readYes, but one attribute can set either bit or both. An absent attribute leaves the
// flags alone, and a value other than the three words refuses the rule.
bool readBreak(const char** attributes, std::string_view name, uint16_t start, uint16_t end,
               uint16_t* flags, const char** refusal) {
  const char* value = attributeNamed(attributes, name);
  if (value == nullptr) return true;
  if (asciiEqualNoCase(value, msg::kStyleBreakStart)) {
    *flags |= start;
  } else if (asciiEqualNoCase(value, msg::kStyleBreakEnd)) {
    *flags |= end;
  } else if (asciiEqualNoCase(value, msg::kStyleBreakBoth)) {
    *flags |= start | end;
  } else {
    *refusal = msg::kPatternBadBreak;
    return false;
  }
  return true;
}

// The attributes a rule element reads.
constexpr std::string_view kRuleAttributes[] = {
    msg::kStyleMatch,   msg::kStyleZone,   msg::kStyleField,     msg::kStyleValue,
    msg::kStyleIndex,   msg::kStyleIgnore, msg::kStylePreserve,  msg::kStyleSuppress,
    msg::kStyleNoIndex, msg::kStyleRecord, msg::kStyleParagraph, msg::kStyleSentence,
};

}  // namespace

bool patternRuleReads(const char** attributes, size_t position) {
  const std::string_view name = attributes[2 * position];
  // Declarations are accepted before the duplicate test, because each binds its own prefix.
  if (name.substr(0, msg::kStyleXmlnsPrefix.size()) == msg::kStyleXmlnsPrefix) return true;
  // Mirrors attributeNamed, which takes the first of a name. Position counts pairs: for match,
  // zone, Match, position 2 is the name at index 4, which equals the one at index 0, so it is not
  // read.
  for (size_t earlier = 0; earlier < position; ++earlier) {
    if (asciiEqualNoCase(attributes[2 * earlier], name)) return false;
  }
  // This list has to keep step with the names patternRuleBuild looks up.
  for (std::string_view known : kRuleAttributes) {
    if (asciiEqualNoCase(name, known)) return true;
  }
  return false;
}

int16_t patternPrefixesTake(xmlCbs* context, const char** attributes) {
  if (context == nullptr || context->styleRules == nullptr || attributes == nullptr) {
    return kStatusBadArg;
  }
  for (const char** pair = attributes; pair[0] != nullptr; pair += 2) {
    const std::string_view name = pair[0];
    // The length test drops a declaration with no prefix after the colon. An empty URI binds
    // nothing, so it is left out and resolvePrefix finds the prefix undeclared.
    if (name.size() <= msg::kStyleXmlnsPrefix.size() ||
        name.substr(0, msg::kStyleXmlnsPrefix.size()) != msg::kStyleXmlnsPrefix ||
        pair[1] == nullptr || pair[1][0] == '\0') {
      continue;
    }
    PatternSet* set = patternSetOf(context);
    if (set == nullptr) return kStatusNoMemory;
    const uint32_t prefix =
        patternPoolAdd(context, *set, name.substr(msg::kStyleXmlnsPrefix.size()));
    // A failed first append leaves uri at kNoText as well, so the one test below covers both
    // texts, and no pair with a missing half is stored.
    const uint32_t uri = prefix != kNoText ? patternPoolAdd(context, *set, pair[1]) : kNoText;
    const uint32_t pairOf[2] = {prefix, uri};
    if (uri == kNoText || !growAppend(context, set->prefixes, pairOf, sizeof pairOf)) {
      return kStatusNoMemory;
    }
  }
  return kStatusOk;
}

int16_t patternRuleBuild(xmlCbs* context, const char** attributes, uint32_t order) {
  if (context == nullptr || context->styleRules == nullptr || attributes == nullptr) {
    return kStatusBadArg;
  }
  const char* match = attributeNamed(attributes, msg::kStyleMatch);
  if (match == nullptr || match[0] == '\0') {
    reportRefusal(context, msg::kPatternNoMatch);
    return kStatusOk;
  }
  PatternRule rule{order, kNoText, kNoText, kNoText, kNoText, 0, false};
  const char* refusal = nullptr;
  // The chain stops at the first attribute that cannot be read, and that one is reported. Nothing
  // has been added to the set yet, so there is nothing to undo.
  if (!readYes(attributes, msg::kStyleIgnore, kPatternIgnore, &rule.flags, &refusal) ||
      !readYes(attributes, msg::kStylePreserve, kPatternPreserve, &rule.flags, &refusal) ||
      !readYes(attributes, msg::kStyleSuppress, kPatternSuppress, &rule.flags, &refusal) ||
      !readYes(attributes, msg::kStyleNoIndex, kPatternNoIndex, &rule.flags, &refusal) ||
      !readYes(attributes, msg::kStyleRecord, kPatternRecord, &rule.flags, &refusal) ||
      !readBreak(attributes, msg::kStyleParagraph, kPatternParagraphStart, kPatternParagraphEnd,
                 &rule.flags, &refusal) ||
      !readBreak(attributes, msg::kStyleSentence, kPatternSentenceStart, kPatternSentenceEnd,
                 &rule.flags, &refusal)) {
    reportRefusal(context, refusal);
    return kStatusOk;
  }
  const char* zone = attributeNamed(attributes, msg::kStyleZone);
  const char* field = attributeNamed(attributes, msg::kStyleField);
  const char* value = attributeNamed(attributes, msg::kStyleValue);
  const char* index = attributeNamed(attributes, msg::kStyleIndex);
  // The value must be "@" and at least one more character, even when the rule names no field.
  if (value != nullptr && (value[0] != '@' || value[1] == '\0')) {
    reportRefusal(context, msg::kPatternBadValue);
    return kStatusOk;
  }
  // An empty field name gathers nothing: the rule gives no field.
  if (field != nullptr && field[0] == '\0') field = nullptr;
  rule.overrideFlag = index != nullptr && asciiEqualNoCase(index, msg::kStyleOverrideValue);

  PatternSet* set = patternSetOf(context);
  if (set == nullptr) return kStatusNoMemory;
  // Marks for undo, which shortens the buffers back to these lengths. The rules need no mark
  // because the rule is appended last.
  const size_t pool = set->pool.length;
  const size_t steps = set->steps.length;
  const size_t predicates = set->predicates.length;
  // Steps store their rule's number before the rule exists. With 3 rules present the number is 3,
  // which is the index the append below gives it.
  const auto number = static_cast<uint32_t>(patternRuleCount(*set));
  Resolve resolve{context, set, attributes, false};
  PatternRefusal refused{};
  const int16_t compiled =
      patternCompile(context, *set, number, match, resolvePrefix, &resolve, &refused);
  // What the rule added goes again when it is refused or memory ran out.
  const auto undo = [set, pool, steps, predicates] {
    set->pool.length = pool;
    set->steps.length = steps;
    set->predicates.length = predicates;
  };
  // Tested before the refusal: a URI that did not fit in memory looks undeclared to
  // patternCompile, and would otherwise be reported as a fault of the pattern.
  if (compiled == kStatusNoMemory || resolve.noMemory) {
    undo();
    return kStatusNoMemory;
  }
  if (compiled != kStatusOk) {
    // The resolver may have put a URI in the pool before the pattern was refused. The report can
    // follow, since match points into the attribute list and not into the pool.
    undo();
    reportError(context, kLevelError,
                composeMessage(context, msg::kPatternRefused, currentLine(context), match,
                               refused.what, static_cast<unsigned long>(refused.at)));
    clearMessage(context);
    return kStatusOk;
  }
  // Each append runs only if the ones before it succeeded. A zone of "" is stored as a text,
  // distinct from kNoText, whereas an empty field was turned into none above.
  bool added = (rule.match = patternPoolAdd(context, *set, match)) != kNoText;
  if (added && zone != nullptr)
    added = (rule.zone = patternPoolAdd(context, *set, zone)) != kNoText;
  if (added && field != nullptr) {
    added = (rule.field = patternPoolAdd(context, *set, field)) != kNoText;
  }
  if (added && field != nullptr && value != nullptr) {
    // The "@" is left off, so "@id" is stored as "id". Without a field the value is not kept.
    added = (rule.value = patternPoolAdd(context, *set, value + 1)) != kNoText;
  }
  if (added) added = growAppend(context, set->rules, &rule, sizeof rule);
  if (!added) {
    // The compiled steps must go too: they carry the number of a rule that was not appended, and
    // the next rule would take that same number.
    undo();
    return kStatusNoMemory;
  }
  return kStatusOk;
}
