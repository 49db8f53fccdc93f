// Rule-building and rule lists: what one start tag of style.xml does to the
// rules, how the lists are searched, and that releasing them gives every block back.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "style/rule_index.h"
#include "style/rules.h"
#include "sysenv/os.h"
#include "unit/support/rules_text.h"

namespace {

// A start tag of style.xml: the element name and its attributes in order.
struct Tag {
  // The pointers are not owned, so the text must outlive the tag. The case tables use literals,
  // and the index test keeps its built names in a separate vector.
  const char* element;
  std::vector<const char*> attributes;  // name, value, name, value, ...
};

// The attribute list as the parser delivers it: pairs ended by a null name.
std::vector<const char*> attributeList(const Tag& tag) {
  // Works on a copy, so the same tag can be built several times without collecting more than one
  // end marker.
  std::vector<const char*> list = tag.attributes;
  // A tag without attributes becomes a list holding just the null, so the builder still gets a
  // valid list pointer. A null list pointer is a different case, tested in BadCallsYieldBadArg.
  list.push_back(nullptr);
  return list;
}

using rulestext::describe;

// A context holding an empty rule record, as the loader makes it.
class StyleRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(xmlCbsCreate(&context_), kStatusOk);
    // Taken before the rule record exists, so that TearDown, after releasing the record, can
    // demand exactly this count again.
    baseline_ = context_->allocCount;
    freshRules();
  }
  // Replaces the rules with an empty record.
  void freshRules() { ASSERT_NE(styleRulesMake(context_), nullptr); }
  void TearDown() override {
    // Comes first because a test that stops at a failed ASSERT may leave the fault armed, which
    // would then disturb the release below.
    osFaultHeap(0);
    // Some tests have already released the rules themselves, so this also relies on a second
    // release being accepted.
    EXPECT_EQ(styleRulesFree(context_), kStatusOk);
    EXPECT_EQ(context_->styleRules, nullptr);
    EXPECT_EQ(context_->allocCount, baseline_) << "rules left blocks behind";
    xmlCbsFree(context_);
  }

  // Runs one tag through the builder. The pointer array lives only for this call, while the
  // strings stay with the tag's owner. Skip report and indexes are optional; without indexes the
  // builder searches the lists.
  int16_t build(const Tag& tag, RuleSkip* skip = nullptr, RuleIndexes* indexes = nullptr) {
    std::vector<const char*> list = attributeList(tag);
    return styleRuleBuild(context_, tag.element, list.data(), skip, indexes);
  }

  xmlCbs* context_ = nullptr;
  int32_t baseline_ = 0;
};

// One run of tags on an empty record. The return values are checked tag by tag, but the rules and
// the skip reason only after the last one.
struct BuildCase {
  // Becomes part of the generated test name, so it must be unique and made of letters and digits
  // only.
  const char* name;
  std::vector<Tag> tags;
  std::vector<int16_t> results;  // one per tag
  // Lists are written from the head, and new entries go in at the head, so the latest comes first:
  // zones a, b, A give "b, a", the third tag having found the first one's entry.
  const char* rules;             // describe() afterwards
  RuleSkip lastSkip;             // why the last tag was passed over
};

const BuildCase kBuildCases[] = {
    {"IgnoreAllThenIgnoreB",
     {{"ignore", {"xmltag", "*"}}, {"ignore", {"xmltag", "b"}}},
     {0, 0},
     "ignoreAll",
     RuleSkip::kAfterIgnoreAll},
    {"IgnoreBeforeIgnoreAllStays",
     {{"ignore", {"xmltag", "b"}}, {"ignore", {"xmltag", "*"}}, {"ignore", {"xmltag", "c"}}},
     {0, 0, 0},
     "ignoreAll; ignore: b",
     RuleSkip::kAfterIgnoreAll},
    {"IgnoreAfterIgnoreAllWithoutAttributesIsNoError",
     {{"ignore", {"xmltag", "*"}}, {"ignore", {}}},
     {0, 0},
     "ignoreAll",
     RuleSkip::kAfterIgnoreAll},
    {"IgnoreFirstAttributeNotXmltag",
     {{"ignore", {"name", "a", "xmltag", "b"}}},
     {0},
     "",
     RuleSkip::kFirstNotXmltag},
    {"IgnoreWithoutAttributes", {{"ignore", {}}}, {-2}, "", RuleSkip::kNoAttribute},
    {"IgnoreEmptyXmltag", {{"ignore", {"xmltag", ""}}}, {0}, "", RuleSkip::kEmptyValue},
    {"IgnoreOneRule", {{"ignore", {"xmltag", "b"}}}, {0}, "ignore: b", RuleSkip::kNone},
    {"NamesAndAttributeNamesIgnoreCase",
     {{"IGNORE", {"XmlTag", "b"}}, {"Suppress", {"XMLTAG", "s"}}},
     {0, 0},
     "ignore: b; suppress: s",
     RuleSkip::kNone},
    {"StarIgnoresOnlyInIgnoreRules",
     {{"preserve", {"xmltag", "*"}}},
     {0},
     "preserve: *",
     RuleSkip::kNone},
    {"PositionalReadsOnlyTheFirstAttribute",
     {{"preserve", {"xmltag", "a", "xmltag", "b"}}},
     {0},
     "preserve: a",
     RuleSkip::kNone},
    {"PreserveWithoutAttributes", {{"preserve", {}}}, {-2}, "", RuleSkip::kNoAttribute},
    {"SuppressTwiceGivesTwoEntries",
     {{"suppress", {"xmltag", "x"}}, {"suppress", {"xmltag", "X"}}},
     {0, 0},
     "suppress: X, x",
     RuleSkip::kNone},
    {"NoindexParagraphSentence",
     {{"noindex", {"xmltag", "n"}},
      {"paragraph", {"xmltag", "/p"}},
      {"sentence", {"xmltag", "s"}},
      {"sentence", {"xmltag", "/s"}}},
     {0, 0, 0, 0},
     "noindex: n; paragraph: /p; sentence: /s, s",
     RuleSkip::kNone},
    {"SentenceWithoutAttributes", {{"sentence", {}}}, {-2}, "", RuleSkip::kNoAttribute},
    {"ValuesStoredAsGiven",
     {{"noindex", {"xmltag", " Big Name "}}},
     {0},
     "noindex:  Big Name ",
     RuleSkip::kNone},
    {"ZoneNameBeforeXmltag",
     {{"zone", {"zonename", "T", "xmltag", "title"}}},
     {0},
     "zone: title=T",
     RuleSkip::kNone},
    {"ZoneFirstSpellingAndFirstNameWin",
     {{"Zone", {"xmltag", "Title", "zonename", "T1"}},
      {"ZONE", {"xmltag", "TITLE", "zonename", "T2"}}},
     {0, 0},
     "zone: Title=T1",
     RuleSkip::kNone},
    {"ZoneWithoutThenWithName",
     {{"zone", {"xmltag", "title"}}, {"zone", {"xmltag", "title", "zonename", "T"}}},
     {0, 0},
     "zone: title=T",
     RuleSkip::kNone},
    {"ZoneEmptyNameIsAName",
     {{"zone", {"xmltag", "t", "zonename", ""}}, {"zone", {"xmltag", "t", "zonename", "T"}}},
     {0, 0},
     "zone: t=",
     RuleSkip::kNone},
    {"ZoneFirstXmltagAttributeCounts",
     {{"zone", {"xmltag", "a", "xmltag", "b", "ZONENAME", "A"}}},
     {0},
     "zone: a=A",
     RuleSkip::kNone},
    {"ZoneOneEntryPerName",
     {{"zone", {"xmltag", "a"}}, {"zone", {"xmltag", "b"}}, {"zone", {"xmltag", "A"}}},
     {0, 0, 0},
     "zone: b, a",
     RuleSkip::kNone},
    {"ZoneWithoutXmltag", {{"zone", {"zonename", "T"}}}, {0}, "", RuleSkip::kEmptyValue},
    {"ZoneEmptyXmltag",
     {{"zone", {"xmltag", "", "zonename", "T"}}},
     {0},
     "",
     RuleSkip::kEmptyValue},
    {"ZoneWithoutAttributes", {{"zone", {}}}, {0}, "", RuleSkip::kEmptyValue},
    {"FieldIndexOverrideInCapitals",
     {{"field", {"xmltag", "author", "index", "OVERRIDE"}}},
     {0},
     "field: author override",
     RuleSkip::kNone},
    {"FieldOtherIndexLeavesFlag",
     {{"field", {"xmltag", "author", "index", "yes"}}},
     {0},
     "field: author",
     RuleSkip::kNone},
    {"FieldOverrideStaysAndFirstNameWins",
     {{"field", {"index", "override", "fieldname", "creator", "xmltag", "author"}},
      {"FIELD", {"xmltag", "AUTHOR", "index", "no", "fieldname", "writer"}}},
     {0, 0},
     "field: author=creator override",
     RuleSkip::kNone},
    {"FieldNameGivenLater",
     {{"field", {"xmltag", "a"}}, {"field", {"xmltag", "a", "fieldname", "F"}}},
     {0, 0},
     "field: a=F",
     RuleSkip::kNone},
    {"FieldEmptyXmltag",
     {{"field", {"xmltag", "", "fieldname", "F"}}},
     {0},
     "",
     RuleSkip::kEmptyValue},
    {"FirstVersionKept",
     {{"style.xml", {"version", "1"}}, {"style.xml", {"version", "2"}}},
     {0, 0},
     "version: 1",
     RuleSkip::kNone},
    {"EmptyVersionDoesNotCount",
     {{"style.xml", {"version", ""}}, {"Style.XML", {"other", "x", "VERSION", "2"}}},
     {0, 0},
     "version: 2",
     RuleSkip::kNone},
    {"VersionElementWithoutVersion", {{"style.xml", {}}}, {0}, "", RuleSkip::kNone},
    {"UnknownElement", {{"rules", {"xmltag", "a"}}}, {0}, "", RuleSkip::kUnknownElement},
    {"NameThatOnlyBeginsWithAKeyword",
     {{"zones", {"xmltag", "a"}}},
     {0},
     "",
     RuleSkip::kUnknownElement},
};

// Joins the fixture with the table, so each case gets a context and a leak check of its own.
class StyleRuleBuildTest : public StyleRulesTest,
                           public ::testing::WithParamInterface<BuildCase> {};

// Each case runs as the loader runs it too: with indexes in place of list searches.
TEST_P(StyleRuleBuildTest, ChangesRulesAsTheTagSays) {
  const BuildCase& c = GetParam();
  // Guards the indexing of results below; a case with too few results would otherwise read past
  // the end.
  ASSERT_EQ(c.tags.size(), c.results.size());
  for (const bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "with indexes" : "searching the lists");
    // Starts zeroed, meaning no names indexed yet, which matches the empty rules at the start of
    // each round.
    RuleIndexes indexes{};
    // Shared by all tags of the case, so after the loop it shows what the last tag reported.
    RuleSkip skip = RuleSkip::kNone;
    for (size_t i = 0; i < c.tags.size(); ++i) {
      EXPECT_EQ(build(c.tags[i], &skip, indexed ? &indexes : nullptr), c.results[i]) << "tag " << i;
    }
    EXPECT_EQ(describe(context_->styleRules), c.rules);
    EXPECT_EQ(skip, c.lastSkip);
    // The indexes belong to the test and not to the rule record, so they are released here, before
    // the rules they were built alongside are replaced.
    ruleIndexFree(context_, &indexes.zone);
    ruleIndexFree(context_, &indexes.field);
    // The second round needs an empty record; otherwise its text would also hold the entries of
    // the first.
    freshRules();
  }
}

// Many names, each given again later in other letter case with another name:
// the index, through every growth, finds what the list search finds.
TEST_F(StyleRulesTest, IndexFindsWhatTheListSearchFinds) {
  constexpr int kNames = 3000;
  std::vector<std::string> texts;
  texts.reserve(4 * kNames);
  std::vector<Tag> tags;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < kNames; ++i) {
      const std::string name = (pass == 0 ? "name" : "NAME") + std::to_string(i);
      texts.push_back(name);
      texts.push_back("Z" + std::to_string(pass));
      const char* kind = i % 2 ? "zone" : "field";
      const char* mapped = i % 2 ? "zonename" : "fieldname";
      tags.push_back(
          {kind, {"xmltag", texts[texts.size() - 2].c_str(), mapped, texts.back().c_str()}});
    }
  }
  std::string searched;
  for (const bool indexed : {false, true}) {
    RuleIndexes indexes{};
    for (const Tag& tag : tags) ASSERT_EQ(build(tag, nullptr, indexed ? &indexes : nullptr), 0);
    if (indexed) {
      EXPECT_EQ(ruleIndexCount(&indexes.zone) + ruleIndexCount(&indexes.field),
                static_cast<size_t>(kNames));
    }
    const std::string rules = describe(context_->styleRules);
    EXPECT_EQ(rules.find("Z1"), std::string::npos) << "a later name replaced the first";
    if (indexed) {
      EXPECT_EQ(rules, searched);
    } else {
      searched = rules;
    }
    ruleIndexFree(context_, &indexes.zone);
    ruleIndexFree(context_, &indexes.field);
    freshRules();
  }
}

TEST_P(StyleRuleBuildTest, SkipReportChangesNothing) {
  const BuildCase& c = GetParam();
  for (size_t i = 0; i < c.tags.size(); ++i) {
    // Same tags and expectations as above, but with a null skip pointer: results and rules must
    // not depend on whether the caller asks for the reason.
    EXPECT_EQ(build(c.tags[i]), c.results[i]) << "tag " << i;
  }
  EXPECT_EQ(describe(context_->styleRules), c.rules);
}

INSTANTIATE_TEST_SUITE_P(Tags, StyleRuleBuildTest, ::testing::ValuesIn(kBuildCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(StyleRulesTest, ParagraphEndRuleFoundOnlyAsEndTag) {
  ASSERT_EQ(build({"paragraph", {"xmltag", "/p"}}), kStatusOk);
  StyleRule* rule = nullptr;
  // The slash is an ordinary part of the stored name, so "p" and "/p" are different names.
  EXPECT_EQ(ruleFind(context_, context_->styleRules->paragraphRules, "p", &rule), kStatusBadArg);
  EXPECT_EQ(rule, nullptr);
  EXPECT_EQ(ruleFind(context_, context_->styleRules->paragraphRules, "/P", &rule), kStatusOk);
  ASSERT_NE(rule, nullptr);
  EXPECT_STREQ(rule->xmltag, "/p");
}

TEST_F(StyleRulesTest, LaterSuppressRuleFoundFirst) {
  ASSERT_EQ(build({"suppress", {"xmltag", "x"}}), kStatusOk);
  ASSERT_EQ(build({"suppress", {"xmltag", "X"}}), kStatusOk);
  StyleRule* rule = nullptr;
  ASSERT_EQ(ruleFind(context_, context_->styleRules->suppressRules, "x", &rule), kStatusOk);
  // Both entries exist; the search runs from the head, where the later one was put.
  EXPECT_EQ(rule, context_->styleRules->suppressRules);
  EXPECT_STREQ(rule->xmltag, "X");
}

TEST_F(StyleRulesTest, BadCallsYieldBadArg) {
  std::vector<const char*> list = attributeList({"ignore", {"xmltag", "b"}});
  EXPECT_EQ(styleRuleBuild(nullptr, "ignore", list.data()), kStatusBadArg);
  EXPECT_EQ(styleRuleBuild(context_, nullptr, list.data()), kStatusBadArg);
  EXPECT_EQ(styleRuleBuild(context_, "ignore", nullptr), kStatusBadArg);
  StyleRules* rules = context_->styleRules;
  // Takes the record out for one call to imitate a context without rules. It must be put back, or
  // TearDown could not release it and the count would stay too high.
  context_->styleRules = nullptr;
  EXPECT_EQ(styleRuleBuild(context_, "ignore", list.data()), kStatusBadArg);
  context_->styleRules = rules;
  // None of the refused calls may have added a rule.
  EXPECT_EQ(describe(rules), "");
}

// Memory running out at the n-th allocation of a tag: -22, whether the entry
// cannot be made or only the copy of a name fails (the entry then stays).
struct FaultCase {
  const char* name;
  Tag tag;
  // Counted from 1 within the tag; 0 turns the fault off.
  uint64_t failingAllocation;
  int16_t result;
  const char* rules;
};

// A zone or field entry takes its blocks in the order entry, xmltag, mapped name. Failure at 1 or
// 2 leaves no entry, while failure at 3 leaves "zone: t" without its mapped name. In the field
// case the override flag is still set, although its attribute follows the name that could not be
// copied.
const FaultCase kFaultCases[] = {
    {"PositionalEntry", {"ignore", {"xmltag", "b"}}, 1, -22, ""},
    {"PositionalName", {"ignore", {"xmltag", "b"}}, 2, -22, ""},
    {"ZoneEntry", {"zone", {"xmltag", "t", "zonename", "T"}}, 1, -22, ""},
    {"ZoneXmltag", {"zone", {"xmltag", "t", "zonename", "T"}}, 2, -22, ""},
    {"ZoneName", {"zone", {"xmltag", "t", "zonename", "T"}}, 3, -22, "zone: t"},
    {"FieldName",
     {"field", {"xmltag", "a", "fieldname", "F", "index", "override"}},
     3,
     -22,
     "field: a override"},
    {"Version", {"style.xml", {"version", "1"}}, 1, -22, ""},
};

class StyleRuleFaultTest : public StyleRulesTest,
                           public ::testing::WithParamInterface<FaultCase> {};

TEST_P(StyleRuleFaultTest, ReleasesWhatItObtained) {
  const FaultCase& c = GetParam();
  // Armed right before the build, so that the allocations made by SetUp are not counted.
  osFaultHeap(c.failingAllocation);
  EXPECT_EQ(build(c.tag), c.result);
  osFaultHeap(0);
  EXPECT_EQ(describe(context_->styleRules), c.rules);
}

INSTANTIATE_TEST_SUITE_P(Allocations, StyleRuleFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(StyleRulesTest, RuleFindIgnoresAsciiCaseOnly) {
  StyleRule* list = nullptr;
  // Added at the head, so the list reads caf\xc3\xa9, TITLE, title.
  for (const char* name : {"title", "TITLE", "caf\xc3\xa9"}) {
    ASSERT_EQ(ruleAdd(context_, &list, name), kStatusOk);
  }
  StyleRule* rule = nullptr;
  EXPECT_EQ(ruleFind(context_, list, "Title", &rule), kStatusOk);
  EXPECT_EQ(rule, list->next) << "the entry nearer the head wins";
  // Only C, A and F differ in case; the two bytes after them are identical, so the entry matches.
  EXPECT_EQ(ruleFind(context_, list, "CAF\xc3\xa9", &rule), kStatusOk);
  EXPECT_EQ(rule, list);
  EXPECT_EQ(ruleFind(context_, list, "caf\xc3\x89", &rule), kStatusBadArg)
      << "bytes above 127 compare exactly";
  EXPECT_EQ(rule, nullptr);
  // Set to a real entry first, so that the null afterwards proves the failed search wrote it.
  rule = list;
  // Names must match over their full length: a shorter beginning, a trailing space or an empty
  // text finds nothing.
  EXPECT_EQ(ruleFind(context_, list, "titl", &rule), kStatusBadArg);
  EXPECT_EQ(rule, nullptr) << "the result is cleared before the search";
  EXPECT_EQ(ruleFind(context_, list, "title ", &rule), kStatusBadArg);
  EXPECT_EQ(ruleFind(context_, list, "", &rule), kStatusBadArg);
  // This list hangs on no rule record, so the test has to release it itself to keep the count in
  // TearDown right.
  EXPECT_EQ(ruleListFree(context_, &list), kStatusOk);
}

TEST_F(StyleRulesTest, RuleFindBadArguments) {
  StyleRule* list = nullptr;
  ASSERT_EQ(ruleAdd(context_, &list, "a"), kStatusOk);
  StyleRule* rule = list;
  EXPECT_EQ(ruleFind(nullptr, list, "a", &rule), kStatusBadArg);
  EXPECT_EQ(rule, nullptr);
  rule = list;
  EXPECT_EQ(ruleFind(context_, nullptr, "a", &rule), kStatusBadArg);
  EXPECT_EQ(rule, nullptr);
  EXPECT_EQ(ruleFind(context_, list, nullptr, &rule), kStatusBadArg);
  EXPECT_EQ(ruleFind(context_, list, "a", nullptr), kStatusBadArg);
  EXPECT_EQ(ruleListFree(context_, &list), kStatusOk);
}

TEST_F(StyleRulesTest, EntryWithoutNameEndsTheSearch) {
  StyleRule* list = nullptr;
  ASSERT_EQ(ruleAdd(context_, &list, "behind"), kStatusOk);
  ASSERT_EQ(ruleAdd(context_, &list, "front"), kStatusOk);
  // Kept aside and put back below, since releasing the list while the pointer is null would lose
  // this block.
  char* name = list->xmltag;
  list->xmltag = nullptr;
  StyleRule* rule = nullptr;
  // The entry "behind" is in the list, but the search stops at the nameless head and never reaches
  // it.
  EXPECT_EQ(ruleFind(context_, list, "behind", &rule), kStatusBadArg);
  EXPECT_EQ(rule, nullptr);
  list->xmltag = name;
  EXPECT_EQ(ruleFind(context_, list, "behind", &rule), kStatusOk);
  EXPECT_EQ(ruleListFree(context_, &list), kStatusOk);
}

TEST_F(StyleRulesTest, ListFreeGivesEveryBlockBack) {
  const int32_t before = context_->allocCount;
  StyleRule* list = nullptr;
  for (const char* name : {"a", "b", "c"}) ASSERT_EQ(ruleAdd(context_, &list, name), kStatusOk);
  list->mappedName = xmlCbsStrdup(context_, "mapped");
  // Three entries take two blocks each, the entry and its name, and the mapped name on the head
  // makes seven.
  EXPECT_EQ(context_->allocCount, before + 7);
  EXPECT_EQ(ruleListPop(context_, &list), kStatusOk);
  // The popped head "c" had three blocks, entry, name and mapped name, so 7 - 3 = 4 remain.
  EXPECT_EQ(context_->allocCount, before + 4);
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->xmltag, "b");
  EXPECT_EQ(ruleListFree(context_, &list), kStatusOk);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(context_->allocCount, before);
  // Popping needs an entry, while releasing an empty list counts as success.
  EXPECT_EQ(ruleListPop(context_, &list), kStatusBadArg) << "empty list";
  EXPECT_EQ(ruleListFree(context_, &list), kStatusOk);
  EXPECT_EQ(ruleListFree(nullptr, &list), kStatusBadArg);
  EXPECT_EQ(ruleListPop(nullptr, &list), kStatusBadArg);
}

TEST_F(StyleRulesTest, RuleAddFailsCleanly) {
  StyleRule* list = nullptr;
  const int32_t before = context_->allocCount;
  EXPECT_EQ(ruleAdd(context_, &list, nullptr), kStatusBadArg);
  EXPECT_EQ(ruleAdd(nullptr, &list, "a"), kStatusBadArg);
  // The first allocation is the entry, the second the copy of its name. Failing either must leave
  // the list empty and the count unchanged, with no half-made entry linked.
  for (uint64_t failing : {1, 2}) {
    osFaultHeap(failing);
    EXPECT_EQ(ruleAdd(context_, &list, "a"), kStatusNoMemory) << "allocation " << failing;
    osFaultHeap(0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(context_->allocCount, before);
  }
  ASSERT_EQ(ruleAdd(context_, &list, "a"), kStatusOk);
  EXPECT_EQ(list->mappedName, nullptr);
  EXPECT_EQ(list->overrideFlag, 0);
  EXPECT_EQ(list->next, nullptr);
  EXPECT_EQ(ruleListFree(context_, &list), kStatusOk);
}

TEST_F(StyleRulesTest, RulesFreeReleasesEveryList) {
  // One tag for each part of the record, so that no list is empty when it is released. "s" is used
  // for both suppress and sentence, as the lists are separate.
  for (const Tag& tag : std::vector<Tag>{{"style.xml", {"version", "1"}},
                                         {"ignore", {"xmltag", "i"}},
                                         {"preserve", {"xmltag", "p"}},
                                         {"suppress", {"xmltag", "s"}},
                                         {"field", {"xmltag", "f", "fieldname", "F"}},
                                         {"zone", {"xmltag", "z", "zonename", "Z"}},
                                         {"noindex", {"xmltag", "n"}},
                                         {"paragraph", {"xmltag", "p"}},
                                         {"sentence", {"xmltag", "s"}}}) {
    ASSERT_EQ(build(tag), kStatusOk) << tag.element;
  }
  EXPECT_EQ(describe(context_->styleRules),
            "version: 1; ignore: i; preserve: p; suppress: s; field: f=F; zone: z=Z; "
            "noindex: n; paragraph: p; sentence: s");
  // Released here to check the count directly; TearDown then repeats the call on a context without
  // rules.
  EXPECT_EQ(styleRulesFree(context_), kStatusOk);
  EXPECT_EQ(context_->styleRules, nullptr);
  EXPECT_EQ(context_->allocCount, baseline_);
}

TEST_F(StyleRulesTest, RulesFreeWithoutRules) {
  EXPECT_EQ(styleRulesFree(context_), kStatusOk);
  const int32_t count = context_->allocCount;
  // The first call released the record from SetUp, so this one finds none and must succeed without
  // changing the count.
  EXPECT_EQ(styleRulesFree(context_), kStatusOk);
  EXPECT_EQ(context_->allocCount, count);
  EXPECT_EQ(context_->styleRules, nullptr);
  EXPECT_EQ(styleRulesFree(nullptr), kStatusBadArg);
}

}  // namespace
