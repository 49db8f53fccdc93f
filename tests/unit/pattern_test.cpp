// Match patterns of `rule` elements: what each pattern compiles to (steps,
// axes, name tests, priorities), what is refused and why, and how predicates
// read an element's own attributes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/messages.h"
#include "style/pattern.h"
#include "style/rules.h"
#include "sysenv/os.h"

namespace {

// The prefix "h" is declared (as the XHTML namespace); every other one is not.
constexpr const char* kXhtml = "http://www.w3.org/1999/xhtml";

// Gathers the patterns of one test in a single set that starts empty and grows with each accepted
// compile, so tests note lengths or step counts beforehand to tell what one pattern added.
class PatternTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(xmlCbsCreate(&context_), kStatusOk);
    // Taken after the context exists and before the first pool text, so the count in TearDown
    // covers just what the pattern set allocated.
    baseline_ = context_->allocCount;
    // The URI enters the pool before any pattern is compiled. Resolving "h" later only hands back
    // this value, so the pool length checks of the tests are not disturbed by it.
    xhtml_ = patternPoolAdd(context_, set_, kXhtml);
    ASSERT_NE(xhtml_, kNoText);
  }
  void TearDown() override {
    // Heap faults go off first, because the allocation below must succeed for the set to be freed.
    osFaultHeap(0);
    // patternSetFree takes the address of a set pointer, while set_ is a member and no heap block.
    // The shallow copy hands its buffers to a counted block, and set_ must not be used after that.
    // The count returns to the baseline only if both the block and the buffers are released.
    auto* set = static_cast<PatternSet*>(xmlCbsMalloc(context_, sizeof(PatternSet)));
    ASSERT_NE(set, nullptr);
    *set = set_;
    patternSetFree(context_, &set);
    EXPECT_EQ(context_->allocCount, baseline_) << "patterns left blocks behind";
    xmlCbsFree(context_);
  }
  // Gets the fixture back through arg, which compile() fills with this. kNoText stands for an
  // undeclared prefix and leads to the kPatternUndeclared refusals, as for "x:a".
  static uint32_t resolve(void* arg, std::string_view prefix) {
    return prefix == "h" ? static_cast<PatternTest*>(arg)->xhtml_ : kNoText;
  }
  // The refusal may be null when a test needs only the status.
  int16_t compile(const char* match, PatternRefusal* refusal) {
    return patternCompile(context_, set_, 0, match, resolve, this, refusal);
  }
  // The steps added since `from`, one a word: axis, name test, predicate size, priority.
  std::string render(size_t from) const {
    std::string out;
    const PatternStep* steps = patternSteps(set_);
    for (size_t at = from; at < patternStepCount(set_); ++at) {
      const PatternStep& step = steps[at];
      if (!out.empty()) out += ' ';
      // Indexed by the numeric value of the step's axis, so the strings must stay in the order of
      // its enumerators, and a new axis needs a string here.
      static const char* const kAxes[] = {"", "/", ">", ">>"};
      out += kAxes[static_cast<int>(step.axis)];
      if (step.uri != kNoText) out += std::string("{") + patternText(set_, step.uri) + "}";
      // A step without a local name is a wildcard; with a URI as well it renders as "{uri}*", the
      // form of "h:*".
      out += step.local != kNoText ? patternText(set_, step.local) : "*";
      if (step.predicateCount != 0) out += "[" + std::to_string(step.predicateCount) + "]";
      // The priority is printed only at the step that ends an alternative. "book >title@2" is thus
      // one alternative of two steps, while "h1@0 h2@0 h3@0" is three of one step.
      if (step.last) out += "@" + std::to_string(step.priority);
    }
    return out;
  }

  xmlCbs* context_ = nullptr;
  int32_t baseline_ = 0;
  PatternSet set_{};
  uint32_t xhtml_ = kNoText;
};

struct CompileCase {
  const char* pattern;
  const char* steps;  // render(); priorities in quarters
};

// A lone name has priority 0, "*" has -2 quarters (-0.5), "h:*" has -1 (-0.25), and a path,
// leading slash or predicate gives 2 (0.5). The bracketed size counts tests and operators: "@a and
// @b or not(@c)" has three tests plus and, or, not, which makes 6; "[@a][@b]" has two tests and
// one joining them, which makes 3.
const CompileCase kCompiled[] = {
    {"title", "title@0"},
    {"book/title", "book >title@2"},
    {"book//title", "book >>title@2"},
    {"/doc", "/doc@2"},
    {"//item", "item@2"},
    {"/rss/channel//item", "/rss >channel >>item@2"},
    {"*", "*@-2"},
    {"h:*", "{http://www.w3.org/1999/xhtml}*@-1"},
    {"h:div", "{http://www.w3.org/1999/xhtml}div@0"},
    {"div[@class]", "div[1]@2"},
    {"div[@class='nav']", "div[1]@2"},
    {"div[@class!=\"nav\"]", "div[1]@2"},
    {"div[contains(@class, 'nav')]", "div[1]@2"},
    {"div[starts-with(@id,'n')]", "div[1]@2"},
    {"div[@a and @b or not(@c)]", "div[6]@2"},
    {"div[@a][@b]", "div[3]@2"},
    {"h1 | h2 | h3", "h1@0 h2@0 h3@0"},
    {" a / b | //c ", "a >b@2 c@2"},
    {"x.y-z_1", "x.y-z_1@0"},
};

TEST_F(PatternTest, CompilesToSteps) {
  for (const CompileCase& c : kCompiled) {
    // The set keeps the steps of earlier cases, so rendering starts where this pattern's own steps
    // begin.
    const size_t from = patternStepCount(set_);
    PatternRefusal refusal{};
    ASSERT_EQ(compile(c.pattern, &refusal), kStatusOk) << c.pattern << ": " << refusal.what;
    EXPECT_EQ(render(from), c.steps) << c.pattern;
  }
}

struct RefusedCase {
  const char* pattern;
  const char* what;
  // Offset from 0 into the pattern where the refusal points; it equals the pattern's length when
  // the text ends too soon, as 4 for "a[@n".
  size_t at;
};

// Offsets mark the offending piece: in "a[@n='x]" it is the opening quote at 5, in "a[not(@b]" the
// bracket at 8 that comes before the parenthesis is closed. A child test such as "a[b]" and a
// comparison such as "@n>1" share the message for positions.
const RefusedCase kRefused[] = {
    {"", msg::kPatternEmptyStep, 0},
    {"a/", msg::kPatternEmptyStep, 2},
    {"a|", msg::kPatternEmptyStep, 2},
    {"/", msg::kPatternRootOnly, 1},
    {"child::a", msg::kPatternAxis, 0},
    {"a/ancestor::b", msg::kPatternAxis, 2},
    {"../a", msg::kPatternAxis, 0},
    {"a/@id", msg::kPatternAttributeStep, 2},
    {"text()", msg::kPatternNodeTest, 0},
    {"a/node()", msg::kPatternNodeTest, 2},
    {"a[1]", msg::kPatternPosition, 2},
    {"a[position()=1]", msg::kPatternFunction, 2},
    {"a[text()='x']", msg::kPatternFunction, 2},
    {"a[b]", msg::kPatternPosition, 2},
    {"a[@n>1]", msg::kPatternPosition, 4},
    {"a[@n='x]", msg::kPatternLiteral, 5},
    {"a[@n=x]", msg::kPatternLiteral, 5},
    {"a[@n", msg::kPatternSyntax, 4},
    {"x:a", msg::kPatternUndeclared, 0},
    {"a/x:*", msg::kPatternUndeclared, 2},
    {"*:a", msg::kPatternSyntax, 1},
    {"a b", msg::kPatternSyntax, 2},
    {"a[not(@b]", msg::kPatternSyntax, 8},
};

TEST_F(PatternTest, RefusesWhatItCannotDecideAtTheStartTag) {
  for (const RefusedCase& c : kRefused) {
    const size_t steps = set_.steps.length;
    const size_t pool = set_.pool.length;
    PatternRefusal refusal{};
    EXPECT_EQ(compile(c.pattern, &refusal), kStatusBadArg) << c.pattern;
    EXPECT_STREQ(refusal.what, c.what) << c.pattern;
    EXPECT_EQ(refusal.at, c.at) << c.pattern;
    // A refused pattern adds nothing.
    EXPECT_EQ(set_.steps.length, steps) << c.pattern;
    EXPECT_EQ(set_.pool.length, pool) << c.pattern;
  }
}

TEST_F(PatternTest, RefusesPatternsPastTheLimits) {
  PatternRefusal refusal{};
  const std::string longName(kPatternMaxLength + 1, 'a');
  EXPECT_EQ(compile(longName.c_str(), &refusal), kStatusBadArg);
  EXPECT_STREQ(refusal.what, msg::kPatternTooLong);
  std::string deep = "a";
  // Starting from one step, the loop adds kPatternMaxSteps more, which is one too many.
  for (size_t step = 1; step <= kPatternMaxSteps; ++step) deep += "/a";
  EXPECT_EQ(compile(deep.c_str(), &refusal), kStatusBadArg);
  EXPECT_STREQ(refusal.what, msg::kPatternTooDeep);
  std::string nested = "a[";
  // The inclusive bound opens one parenthesis more than the depth allows; the second loop closes
  // just as many, so depth is the only reason to refuse.
  for (size_t level = 0; level <= kPatternMaxPredicateDepth; ++level) nested += "(";
  nested += "@b";
  for (size_t level = 0; level <= kPatternMaxPredicateDepth; ++level) nested += ")";
  nested += "]";
  EXPECT_EQ(compile(nested.c_str(), &refusal), kStatusBadArg);
  EXPECT_STREQ(refusal.what, msg::kPatternTooDeep);
  std::string wide = "a";
  // Together with the first "a" this makes kPatternMaxAlternatives + 1 alternatives, refused with
  // the same message as excess depth.
  for (size_t alternative = 1; alternative <= kPatternMaxAlternatives; ++alternative) wide += "|a";
  EXPECT_EQ(compile(wide.c_str(), &refusal), kStatusBadArg);
  EXPECT_STREQ(refusal.what, msg::kPatternTooDeep);
  // Just inside every limit.
  deep.resize(deep.size() - 2);
  EXPECT_EQ(compile(deep.c_str(), &refusal), kStatusOk);
}

struct PredicateCase {
  const char* pattern;
  // Held without the closing null, which the test adds to its own copy.
  std::vector<const char*> attributes;  // name, value, ...
  bool holds;
};

// Presence is enough for a bare "@name", even with an empty value. With b and an empty c, "(@a or
// @b) and @c" becomes (false or true) and true, which holds.
const PredicateCase kPredicates[] = {
    {"d[@class]", {"class", ""}, true},
    {"d[@class]", {"id", "x"}, false},
    {"d[@CLASS]", {"Class", "nav"}, true},  // attribute names ignore letter case
    {"d[@class='nav']", {"class", "nav"}, true},
    {"d[@class='nav']", {"class", "Nav"}, false},  // values compare exactly
    {"d[@class!='nav']", {"class", "main"}, true},
    {"d[@class!='nav']", {"class", "nav"}, false},
    {"d[@class!='nav']", {}, false},  // an absent attribute compares false
    {"d[contains(@class,'av')]", {"class", "nav bar"}, true},
    {"d[contains(@class,'x')]", {"class", "nav"}, false},
    {"d[starts-with(@id,'n')]", {"id", "nav"}, true},
    {"d[starts-with(@id,'a')]", {"id", "nav"}, false},
    {"d[@a and @b]", {"a", "1"}, false},
    {"d[@a and @b]", {"b", "1", "a", "2"}, true},
    {"d[@a or @b]", {"b", "1"}, true},
    {"d[not(@a)]", {"b", "1"}, true},
    {"d[not(@a)]", {"a", "1"}, false},
    {"d[@a or @b and @c]", {"b", "1"}, false},  // "and" binds closer
    {"d[(@a or @b) and @c]", {"b", "1", "c", ""}, true},
    {"d[@a][@b]", {"a", "", "b", ""}, true},
    {"d[@a][@b]", {"a", ""}, false},
    {"d[@xml:lang='en']", {"xml:lang", "en"}, true},
};

TEST_F(PatternTest, PredicatesReadTheElementsOwnAttributes) {
  for (const PredicateCase& c : kPredicates) {
    // Each pattern here is a single step, so the step at this index is the one that carries the
    // predicate.
    const size_t from = patternStepCount(set_);
    ASSERT_EQ(compile(c.pattern, nullptr), kStatusOk) << c.pattern;
    std::vector<const char*> list = c.attributes;
    // The null ends the list; an element without attributes is then a list of just the null.
    list.push_back(nullptr);
    EXPECT_EQ(patternPredicateHolds(set_, patternSteps(set_)[from], list.data()), c.holds)
        << c.pattern;
  }
}

// Every allocation a pattern makes is counted and may fail: the set is then as before.
TEST_F(PatternTest, MemoryRunningOutLeavesTheSetAsItWas) {
  // Each round passes a higher fault number, until a compile gets through and ends the loop. Both
  // lengths are read anew each round and must survive the failure unchanged.
  for (int fail = 1;; ++fail) {
    const size_t steps = set_.steps.length;
    const size_t pool = set_.pool.length;
    osFaultHeap(fail);
    const int16_t compiled = compile("/rss/channel//item[@a='x' or not(@b)] | h:div", nullptr);
    osFaultHeap(0);
    if (compiled == kStatusOk) break;
    ASSERT_EQ(compiled, kStatusNoMemory) << fail;
    EXPECT_EQ(set_.steps.length, steps);
    EXPECT_EQ(set_.pool.length, pool);
    // Bounds the loop: a compile that still fails at round 100 ends the test instead of running
    // on.
    ASSERT_LT(fail, 100);
  }
}

// What the rule view asks: which attributes of a rule element are read.
TEST(PatternRuleReads, TheFirstOfEachKnownNameAndDeclarations) {
  const char* attributes[] = {"match", "a", "ZONE",  "Z",  "zone",   "Y",   "xmlns:h", "X",
                              "class", "c", "value", "@v", "Record", "yes", nullptr};
  // One answer for each name and value pair. "ZONE" is read and the later "zone" is not, since
  // names match in any letter case and the first one counts; "class" is not a known name of a
  // rule.
  const bool reads[] = {true, true, false, true, false, true, true};
  for (size_t at = 0; at < std::size(reads); ++at) {
    // The index counts pairs, so the name of pair `at` stands at 2 * at.
    EXPECT_EQ(styleRuleReads("rule", attributes, at), reads[at]) << attributes[2 * at];
  }
  // On the root element the namespace declaration and "version" are read, and an unknown name is
  // not.
  const char* root[] = {"xmlns:h", "X", "version", "1", "other", "o", nullptr};
  EXPECT_TRUE(styleRuleReads("style.xml", root, 0));
  EXPECT_TRUE(styleRuleReads("style.xml", root, 1));
  EXPECT_FALSE(styleRuleReads("style.xml", root, 2));
}

}  // namespace
