// pattern.cpp - compiles match patterns into steps and predicates, and
// evaluates a step's predicate on an element's attributes.
//
// The parser reads one pattern in one pass, straight into the set's buffers;
// a refused pattern, or one cut short by memory, gives the buffers back their
// lengths from before it, so a rule is added whole or not at all.
#include "style/pattern.h"

#include <cstring>

#include "core/ascii.h"
#include "core/name_index.h"

namespace {

// Compiles each match string by recursive descent into flat arrays of a PatternSet: steps,
// predicate nodes in postfix order, and a pool of NUL-ended texts, all tied together by numbers
// and offsets. Once the patterns are in, patternSetFinish groups the steps by local name for
// patternStepsNamed and evens out the override marks of rules that share a field. Matching then
// calls patternPredicateHolds, which runs a step's nodes on a small stack. Groups hold pointers to
// pool text, so patterns must be compiled before the set is finished.
constexpr size_t kFirstGroupSlots = 16;
// Results that may be pending at once. A chain like "@a and @b and @c" folds as it goes and needs
// two; only grouping on the right-hand side needs more.
constexpr size_t kEvaluationStack = 64;

// Priorities in quarters: a single name, prefix:*, *, anything else.
constexpr int8_t kPriorityName = 0;
// In XSLT terms -1 is -0.25, -2 is -0.5 and 2 is 0.5; quarters keep them whole numbers.
constexpr int8_t kPriorityPrefixAny = -1;
constexpr int8_t kPriorityAny = -2;
constexpr int8_t kPriorityOther = 2;

// Every byte from 0x80 up counts as a letter, so multi-byte UTF-8 names pass whole. The cast
// matters where char is signed.
bool isNameStart(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || byte >= 0x80;
}
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Copies the record's bytes as they are, so T must be trivially copyable. Buffer lengths stay in
// bytes, which is why counts are divided by the record size.
template <typename T>
bool appendRecord(xmlCbs* context, GrowBuffer& buffer, const T& record) {
  return growAppend(context, buffer, &record, sizeof record);
}

// A refusal, or memory that ran out; the first one stops the parse.
enum class Outcome { kOk, kRefused, kNoMemory };

// One pass over `text` with the cursor `at`. A method that fails has recorded why in `outcome` and
// returns false, and its callers just pass the false up.
struct Parser {
  xmlCbs* context;
  PatternSet& set;
  uint32_t rule;
  std::string_view text;
  PrefixResolver prefixOf;
  void* arg;
  PatternRefusal* refusal;
  size_t at = 0;
  Outcome outcome = Outcome::kOk;

  bool failed() const { return outcome != Outcome::kOk; }
  // Keeps the first reason and its place; later calls change nothing. The constant false lets
  // callers write "return refuse(...)".
  bool refuse(const char* what, size_t where) {
    if (outcome == Outcome::kOk) {
      outcome = Outcome::kRefused;
      if (refusal != nullptr) *refusal = {what, where};
    }
    return false;
  }
  bool noMemory() {
    if (outcome == Outcome::kOk) outcome = Outcome::kNoMemory;
    return false;
  }
  void skipSpace() {
    while (at < text.size() && asciiXmlSpace(text[at])) ++at;
  }
  // Yields NUL past the end, so callers can test the next character without a bounds check.
  char peek(size_t ahead = 0) const { return at + ahead < text.size() ? text[at + ahead] : '\0'; }
  // Moves the cursor only on a full match. `at` never passes text.size(), which substr requires.
  bool take(std::string_view word) {
    if (text.substr(at, word.size()) != word) return false;
    at += word.size();
    return true;
  }
  // A colon is no name character, so "p:a" takes two calls. Without a valid first character the
  // result is empty and the cursor stays.
  std::string_view name() {
    const size_t begin = at;
    if (!isNameStart(peek())) return {};
    while (at < text.size() && isNameChar(text[at])) ++at;
    return text.substr(begin, at - begin);
  }
  // On failure returns kNoText with the outcome set, so callers check failed() rather than the
  // offset.
  uint32_t pool(std::string_view value) {
    const uint32_t offset = patternPoolAdd(context, set, value);
    if (offset == kNoText) noMemory();
    return offset;
  }

  // A name test: name, prefix:name, *, prefix:*.
  bool nameTest(PatternStep& step, bool* prefixAny) {
    *prefixAny = false;
    // The two fields tell the four forms apart: "*" leaves both kNoText, "p:*" sets only uri, "a"
    // only local, "p:a" both.
    step.uri = kNoText;
    step.local = kNoText;
    const size_t begin = at;
    if (take("*")) {
      if (peek() == ':') return refuse(msg::kPatternSyntax, at);
      return true;
    }
    if (peek() == '.') return refuse(msg::kPatternAxis, at);
    if (peek() == '@') return refuse(msg::kPatternAttributeStep, at);
    const std::string_view first = name();
    if (first.empty()) {
      return refuse(peek() == '\0' || peek() == '/' || peek() == '|' ? msg::kPatternEmptyStep
                                                                     : msg::kPatternSyntax,
                    at);
    }
    // Must come before the single-colon test, or the "child" of "child::a" would be looked up as a
    // prefix.
    if (peek() == ':' && peek(1) == ':') return refuse(msg::kPatternAxis, begin);
    std::string_view local = first;
    if (peek() == ':') {
      ++at;
      const uint32_t uri = prefixOf(arg, first);
      if (uri == kNoText) return refuse(msg::kPatternUndeclared, begin);
      step.uri = uri;
      if (take("*")) {
        *prefixAny = true;
        local = {};
      } else {
        local = name();
        if (local.empty()) return refuse(msg::kPatternSyntax, at);
      }
    }
    // Space may stand before the parenthesis, so "text ()" is refused as a node test just like
    // "text()".
    skipSpace();
    if (peek() == '(') return refuse(msg::kPatternNodeTest, begin);
    if (!local.empty()) step.local = pool(local);
    return !failed();
  }

  // Reads up to the next quote of the same kind, with no escapes: '"' inside single quotes is
  // plain text, and an empty literal is allowed.
  bool literal(uint32_t* offset) {
    skipSpace();
    const char quote = peek();
    if (quote != '\'' && quote != '"') return refuse(msg::kPatternLiteral, at);
    const size_t begin = at + 1;
    const size_t end = text.find(quote, begin);
    if (end == std::string_view::npos) return refuse(msg::kPatternLiteral, at);
    at = end + 1;
    *offset = pool(text.substr(begin, end - begin));
    return !failed();
  }
  // Nodes are written after their operands: "@a or @b and @c" becomes a, b, c, and, or. Evaluation
  // relies on this order.
  bool node(PredicateOp op, uint32_t attribute = kNoText, uint32_t value = kNoText) {
    if (!appendRecord(context, set.predicates, PredicateNode{op, attribute, value})) {
      return noMemory();
    }
    return true;
  }
  // The prefix is not resolved here, unlike in a name test: "@x:id" is pooled as "x:id" and later
  // compared with the attribute name as written.
  bool attributeName(uint32_t* offset) {
    skipSpace();
    if (!take("@")) return refuse(msg::kPatternPosition, at);
    const size_t begin = at;
    if (name().empty()) return refuse(msg::kPatternSyntax, at);
    if (peek() == ':' && isNameStart(peek(1))) {
      ++at;
      name();
    }
    *offset = pool(text.substr(begin, at - begin));
    return !failed();
  }
  // contains(@a, 'v') and starts-with(@a, 'v'), after the function's name.
  bool function(PredicateOp op) {
    skipSpace();
    if (!take("(")) return refuse(msg::kPatternSyntax, at);
    uint32_t attribute = kNoText;
    uint32_t value = kNoText;
    if (!attributeName(&attribute)) return false;
    skipSpace();
    if (!take(",")) return refuse(msg::kPatternSyntax, at);
    if (!literal(&value)) return false;
    skipSpace();
    if (!take(")")) return refuse(msg::kPatternSyntax, at);
    return node(op, attribute, value);
  }
  // One test, a parenthesised expression or a function call. Only parentheses and not() raise the
  // depth; chains of "and" and "or" stay on their level.
  bool primary(size_t depth) {
    skipSpace();
    const size_t begin = at;
    if (peek() == '@') {
      uint32_t attribute = kNoText;
      if (!attributeName(&attribute)) return false;
      skipSpace();
      // Without an operator after it, "@a" asks only whether the attribute is there.
      PredicateOp op = PredicateOp::kHas;
      if (take("!=")) {
        op = PredicateOp::kNotEquals;
      } else if (take("=")) {
        op = PredicateOp::kEquals;
      } else if (peek() == '<' || peek() == '>') {
        return refuse(msg::kPatternPosition, at);
      }
      uint32_t value = kNoText;
      if (op != PredicateOp::kHas && !literal(&value)) return false;
      return node(op, attribute, value);
    }
    if (take("(")) {
      if (!orExpression(depth + 1)) return false;
      skipSpace();
      return take(")") || refuse(msg::kPatternSyntax, at);
    }
    const std::string_view word = name();
    // A position such as "[1]" and an empty "[]" end here, since neither starts with a name.
    if (word.empty()) return refuse(msg::kPatternPosition, begin);
    skipSpace();
    // A bare name, as in "[title]", would test a child element; only attributes can be tested.
    if (peek() != '(') return refuse(msg::kPatternPosition, begin);
    if (word == "contains") return function(PredicateOp::kContains);
    if (word == "starts-with") return function(PredicateOp::kStartsWith);
    if (word == "not") {
      // Steps over the "(" just seen by peek; function() takes that character itself.
      ++at;
      if (!orExpression(depth + 1)) return false;
      skipSpace();
      if (!take(")")) return refuse(msg::kPatternSyntax, at);
      return node(PredicateOp::kNot);
    }
    return refuse(isNameStart(word[0]) ? msg::kPatternFunction : msg::kPatternPosition, begin);
  }
  // A keyword "and" or "or" next, as a whole word.
  bool keyword(std::string_view word) {
    // The character after the word must not continue a name, so "order" is not read as "or".
    skipSpace();
    if (text.substr(at, word.size()) != word || isNameChar(peek(word.size()))) return false;
    at += word.size();
    return true;
  }
  // Binds tighter than "or" because orExpression calls it for each operand. Writing the operator
  // right after its right operand makes chains group from the left.
  bool andExpression(size_t depth) {
    if (!primary(depth)) return false;
    while (keyword("and")) {
      if (!primary(depth) || !node(PredicateOp::kAnd)) return false;
    }
    return true;
  }
  bool orExpression(size_t depth) {
    // Bounds the recursion: predicates() starts at 1, and each "(" or "not(" adds one.
    if (depth > kPatternMaxPredicateDepth) return refuse(msg::kPatternTooDeep, at);
    if (!andExpression(depth)) return false;
    while (keyword("or")) {
      if (!andExpression(depth) || !node(PredicateOp::kOr)) return false;
    }
    return true;
  }
  // The predicates of a step: each one's nodes, joined by "and".
  bool predicates(PatternStep& step) {
    // Kept as an index, not a pointer, because the buffer may move as it grows.
    step.predicateBegin = static_cast<uint32_t>(set.predicates.length / sizeof(PredicateNode));
    size_t count = 0;
    for (skipSpace(); take("["); skipSpace()) {
      if (!orExpression(1)) return false;
      skipSpace();
      if (!take("]")) return refuse(msg::kPatternSyntax, at);
      // Two brackets "[@a][@b]" give a, b, and; without the joining node two results would be left
      // on the stack and the step would never hold.
      if (++count > 1 && !node(PredicateOp::kAnd)) return false;
    }
    step.predicateCount =
        static_cast<uint32_t>(set.predicates.length / sizeof(PredicateNode)) - step.predicateBegin;
    return true;
  }
  // One alternative: its steps appended, the last one marked.
  bool alternative() {
    skipSpace();
    PatternAxis axis = PatternAxis::kAnywhere;
    bool simple = true;
    if (take("//")) {
      // "//a" keeps the axis of a plain "a" but is no longer simple, so its priority is 2 quarters
      // instead of 0.
      simple = false;
    } else if (take("/")) {
      axis = PatternAxis::kRoot;
      simple = false;
      skipSpace();
      if (peek() == '\0' || peek() == '|') return refuse(msg::kPatternRootOnly, at);
    }
    bool prefixAny = false;
    bool predicated = false;  // a step has a predicate
    bool oneStep = true;
    for (size_t steps = 1;; ++steps) {
      if (steps > kPatternMaxSteps) return refuse(msg::kPatternTooDeep, at);
      skipSpace();
      PatternStep step{};
      step.rule = rule;
      // The axis ties a step to the one on its left: "a/b//c" gives kAnywhere, kChild,
      // kDescendant.
      step.axis = axis;
      if (!nameTest(step, &prefixAny) || !predicates(step)) return false;
      predicated = predicated || step.predicateCount != 0;
      if (!appendRecord(context, set.steps, step)) return noMemory();
      skipSpace();
      // "//" is tried first, since "/" would also match its first character.
      if (take("//")) {
        axis = PatternAxis::kDescendant;
      } else if (take("/")) {
        axis = PatternAxis::kChild;
      } else {
        break;
      }
      oneStep = false;
    }
    simple = simple && oneStep && !predicated;
    // Fetched only after the last append, which may have moved the buffer.
    auto* steps = reinterpret_cast<PatternStep*>(set.steps.data);
    PatternStep& last = steps[patternStepCount(set) - 1];
    // Priority is set on the last step alone. "a | b/c | p:*" gives its three last steps 0, 2 and
    // -1.
    last.last = true;
    if (!simple) {
      last.priority = kPriorityOther;
    } else if (prefixAny) {
      // Tested before the local name, because "p:*" has none either and would pass for "*".
      last.priority = kPriorityPrefixAny;
    } else {
      last.priority = last.local == kNoText ? kPriorityAny : kPriorityName;
    }
    return true;
  }
  bool pattern() {
    for (size_t alternatives = 1;; ++alternatives) {
      if (alternatives > kPatternMaxAlternatives) return refuse(msg::kPatternTooDeep, at);
      // After a "|" another alternative is required, so "a|" is refused as an empty step.
      if (!alternative()) return false;
      skipSpace();
      if (at == text.size()) return true;
      if (!take("|")) {
        if (peek() == ':' || (peek() == '.' || peek() == '@')) return refuse(msg::kPatternAxis, at);
        return refuse(msg::kPatternSyntax, at);
      }
    }
  }
};

// Names compare without letter case, values exactly. The first attribute of that name decides; a
// null value counts as empty.
bool holds(const PatternSet& set, const PredicateNode& test, const char** attributes) {
  const char* wanted = patternText(set, test.attribute);
  for (const char** pair = attributes; pair[0] != nullptr; pair += 2) {
    if (!cstrEqualNoCase(pair[0], wanted)) continue;
    const std::string_view value = pair[1] != nullptr ? pair[1] : "";
    const std::string_view literal =
        test.value != kNoText ? std::string_view(patternText(set, test.value)) : "";
    switch (test.op) {
      case PredicateOp::kHas:
        return true;
      case PredicateOp::kEquals:
        return value == literal;
      case PredicateOp::kNotEquals:
        // Needs the attribute to be present, so "@a != 'x'" is narrower than "not(@a = 'x')",
        // which also holds without @a.
        return value != literal;
      case PredicateOp::kContains:
        // An empty literal is found in every value, so contains(@a, '') holds whenever @a is
        // present.
        return value.find(literal) != std::string_view::npos;
      case PredicateOp::kStartsWith:
        // substr stops at the end of a shorter value, which then simply compares unequal.
        return value.substr(0, literal.size()) == literal;
      default:
        return false;
    }
  }
  // XPath compares an absent attribute false whatever the operator.
  return false;
}

std::string_view groupName(const void* entry) {
  return static_cast<const PatternStepGroup*>(entry)->name;
}

}  // namespace

// Returns the text's offset, or kNoText. Equal texts are not merged; each call adds its own copy.
uint32_t patternPoolAdd(xmlCbs* context, PatternSet& set, std::string_view text) {
  if (set.pool.length > UINT32_MAX - text.size() - 2) return kNoText;
  const auto offset = static_cast<uint32_t>(set.pool.length);
  if (!growAppend(context, set.pool, text.data(), text.size()) ||
      !growAppend(context, set.pool, "", 1)) {
    // Takes back the text when only its terminator failed to fit.
    set.pool.length = offset;
    return kNoText;
  }
  return offset;
}

// `refusal` is filled for a refused pattern, not for lost memory or a null argument.
int16_t patternCompile(xmlCbs* context, PatternSet& set, uint32_t rule, std::string_view match,
                       PrefixResolver prefixOf, void* arg, PatternRefusal* refusal) {
  if (context == nullptr || prefixOf == nullptr) return kStatusBadArg;
  if (match.size() > kPatternMaxLength) {
    if (refusal != nullptr) *refusal = {msg::kPatternTooLong, kPatternMaxLength};
    return kStatusBadArg;
  }
  const size_t steps = set.steps.length;
  const size_t predicates = set.predicates.length;
  const size_t pool = set.pool.length;
  Parser parser{context, set, rule, match, prefixOf, arg, refusal};
  if (parser.pattern()) return kStatusOk;
  set.steps.length = steps;
  set.predicates.length = predicates;
  set.pool.length = pool;
  // The two must stay distinct: the loader ends the load on kStatusNoMemory but passes over a
  // refused rule.
  return parser.outcome == Outcome::kNoMemory ? kStatusNoMemory : kStatusBadArg;
}

// `attributes` must be a null-ended list of pairs if the step has predicates. With a present and b
// absent, "@a and not(@b)" runs as true; true, false; true, true; true.
bool patternPredicateHolds(const PatternSet& set, const PatternStep& step,
                           const char** attributes) {
  if (step.predicateCount == 0) return true;
  bool stack[kEvaluationStack];
  size_t top = 0;
  const PredicateNode* nodes = patternPredicates(set) + step.predicateBegin;
  for (uint32_t at = 0; at < step.predicateCount; ++at) {
    const PredicateNode& node = nodes[at];
    switch (node.op) {
      case PredicateOp::kAnd:
      case PredicateOp::kOr: {
        // A node list short of operands does not hold, rather than reading below the stack.
        if (top < 2) return false;
        // The right operand is popped and the result overwrites the left one.
        const bool right = stack[--top];
        stack[top - 1] =
            node.op == PredicateOp::kAnd ? stack[top - 1] && right : stack[top - 1] || right;
        break;
      }
      case PredicateOp::kNot:
        if (top < 1) return false;
        stack[top - 1] = !stack[top - 1];
        break;
      default:
        if (top == kEvaluationStack) return false;
        stack[top++] = holds(set, node, attributes);
        break;
    }
  }
  return top == 1 && stack[0];
}

// Call it once per set: wildSteps and byName are added to, not started afresh. The steps are
// sorted by counting, filling `order` in a second pass.
int16_t patternSetFinish(xmlCbs* context, PatternSet& set) {
  if (context == nullptr) return kStatusBadArg;
  const size_t stepCount = patternStepCount(set);
  const PatternStep* steps = patternSteps(set);
  // The groups are made with room for every step, so that the index may point at them.
  if (!growReserve(context, set.groups, stepCount * sizeof(PatternStepGroup) + 1) ||
      !growReserve(context, set.byNameOrder, stepCount * sizeof(uint32_t) + 1)) {
    return kStatusNoMemory;
  }
  auto* groups = reinterpret_cast<PatternStepGroup*>(set.groups.data);
  size_t groupCount = 0;
  for (size_t at = 0; at < stepCount; ++at) {
    // Done before wild steps are set aside, so "p:*" counts as well.
    if (steps[at].uri != kNoText) set.usesNamespaces = true;
    if (steps[at].local == kNoText) {
      const auto number = static_cast<uint32_t>(at);
      // A step without a local name cannot be found by name, so matching has to try these beside
      // the named group.
      if (!appendRecord(context, set.wildSteps, number)) return kStatusNoMemory;
      continue;
    }
    const char* name = patternText(set, steps[at].local);
    auto* group = static_cast<PatternStepGroup*>(nameIndexFind(set.byName, name, groupName));
    if (group == nullptr) {
      group = &groups[groupCount++];
      *group = PatternStepGroup{name, 0, 0};
      set.groups.length = groupCount * sizeof(PatternStepGroup);
      const int16_t added = nameIndexAdd(context, &set.byName, group, groupName, kFirstGroupSlots);
      if (added != kStatusOk) return added;
    }
    ++group->count;
  }
  // Counts become start positions. Steps a, b, a count 2 and 1, so the groups begin at 0 and 2 and
  // the order is 0, 2, 1.
  uint32_t begin = 0;
  for (size_t at = 0; at < groupCount; ++at) {
    groups[at].begin = begin;
    begin += groups[at].count;
    // Reset to serve as the fill position; the next loop brings it back to the full count.
    groups[at].count = 0;
  }
  auto* order = reinterpret_cast<uint32_t*>(set.byNameOrder.data);
  for (size_t at = 0; at < stepCount; ++at) {
    if (steps[at].local == kNoText) continue;
    auto* group = static_cast<PatternStepGroup*>(
        nameIndexFind(set.byName, patternText(set, steps[at].local), groupName));
    order[group->begin + group->count++] = static_cast<uint32_t>(at);
  }
  // Wild steps take no place, so when there are some the last entries belong to no group. Read the
  // order through a group's begin and count.
  set.byNameOrder.length = stepCount * sizeof(uint32_t);

  // "override" given by one rule of a field name holds for every rule of it:
  // the first rule of each name gathers the marks, then hands them out.
  struct FieldOwner {
    const char* name;
    uint32_t rule;
  };
  const auto ownerName = [](const void* entry) -> std::string_view {
    return static_cast<const FieldOwner*>(entry)->name;
  };
  auto* rules = reinterpret_cast<PatternRule*>(set.rules.data);
  const size_t ruleCount = patternRuleCount(set);
  GrowBuffer owners{};
  NameIndex* fields = nullptr;
  int16_t status = growReserve(context, owners, ruleCount * sizeof(FieldOwner) + 1)
                       ? kStatusOk
                       : kStatusNoMemory;
  // Room for one owner per rule was reserved, so entries never move while the index points at
  // them.
  auto* owner = reinterpret_cast<FieldOwner*>(owners.data);
  size_t ownerCount = 0;
  // One pass would not do: if only the third of three rules for a field says override, the second
  // would already have been passed.
  for (size_t pass = 0; pass < 2 && status == kStatusOk; ++pass) {
    for (size_t at = 0; at < ruleCount && status == kStatusOk; ++at) {
      PatternRule& rule = rules[at];
      if (rule.field == kNoText) continue;
      const char* name = patternText(set, rule.field);
      auto* first = static_cast<FieldOwner*>(nameIndexFind(fields, name, ownerName));
      // Happens in the first pass only; by the second every field name has its owner.
      if (first == nullptr) {
        first = &owner[ownerCount++];
        *first = FieldOwner{name, static_cast<uint32_t>(at)};
        status = nameIndexAdd(context, &fields, first, ownerName, kFirstGroupSlots);
      }
      PatternRule& head = rules[first->rule];
      if (pass == 0) {
        head.overrideFlag = head.overrideFlag || rule.overrideFlag;
      } else {
        rule.overrideFlag = head.overrideFlag;
      }
    }
  }
  // Released before the status is checked, so success and failure both give the helpers back.
  nameIndexFree(context, &fields);
  growRelease(context, owners);
  if (status != kStatusOk) return status;
  set.finished = true;
  return kStatusOk;
}

// Null when no step has this local name; the wild steps are not included.
const PatternStepGroup* patternStepsNamed(const PatternSet& set, std::string_view name) {
  return static_cast<const PatternStepGroup*>(nameIndexFind(set.byName, name, groupName));
}

// Accepts a null set, and clears the caller's pointer so that a second call does nothing. The
// buffers go first because their records lie inside the set.
void patternSetFree(xmlCbs* context, PatternSet** set) {
  if (set == nullptr || *set == nullptr) return;
  PatternSet& patterns = **set;
  for (GrowBuffer* buffer :
       {&patterns.rules, &patterns.steps, &patterns.predicates, &patterns.pool, &patterns.prefixes,
        &patterns.groups, &patterns.byNameOrder, &patterns.wildSteps}) {
    growRelease(context, *buffer);
  }
  nameIndexFree(context, &patterns.byName);
  xmlCbsMemFree(context, *set);
  *set = nullptr;
}
