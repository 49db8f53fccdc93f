// An open element's rules, found once per element at its first question:
// the rules the lists give for its name, for names of every length, in any
// letter case, and from the rule set in use when several were made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/names.h"
#include "core/core.h"

namespace {

// Zone rules named by their element, each with a zone name of its own.
const char* const kRuled[] = {"a",
                              "abcdefg",
                              "abcdefgh",
                              "abcdefghi",
                              "abcdefghX1",
                              "abcdefghX2",
                              "abcdefghijklmno",
                              "abcdefghijklmnop",
                              "abcdefghijklmnoq",
                              "title",
                              "p",
                              "em",
                              "note",
                              "author"};
// Met in this order, some again soon after, some without a rule.
const char* const kMet[] = {"a",
                            "abcdefghX1",
                            "abcdefghX2",
                            "ABCDEFGHX2",
                            "abcdefgh",
                            "abcdefg",
                            "abcdefghi",
                            "abcdefghijklmno",
                            "abcdefghijklmnop",
                            "abcdefghijklmnoq",
                            "title",
                            "Title",
                            "p",
                            "em",
                            "note",
                            "author",
                            "abcdefghX3",
                            "b",
                            "ab",
                            "pp",
                            "abcdefghijklmnor"};

class ElementRulesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(xmlCbsCreate(&context_), kStatusOk); }
  void TearDown() override {
    for (StyleRules* rules : sets_) {
      context_->styleRules = rules;
      EXPECT_EQ(styleRulesFree(context_), kStatusOk);
    }
    xmlCbsFree(context_);
  }
  // A rule set with a table whose zone names end in `suffix`.
  StyleRules* makeRules(const std::string& suffix) {
    context_->styleRules = nullptr;  // the sets made before stay, for the test to switch
    StyleRules* rules = styleRulesMake(context_);
    EXPECT_NE(rules, nullptr);
    context_->styleRules = rules;
    for (const char* name : kRuled) {
      EXPECT_EQ(ruleAdd(context_, &rules->zoneRules, name), kStatusOk);
      const std::string mapped = std::string(name) + suffix;
      rules->zoneRules->mappedName = static_cast<char*>(xmlCbsMalloc(context_, mapped.size() + 1));
      std::copy(mapped.c_str(), mapped.c_str() + mapped.size() + 1, rules->zoneRules->mappedName);
    }
    EXPECT_EQ(ruleTableBuild(context_), kStatusOk);
    EXPECT_NE(rules->table, nullptr);
    sets_.push_back(rules);
    return rules;
  }
  // The zone rule's name of an element `name` pushed now, or "-".
  std::string zoneOf(const char* name) {
    EXPECT_EQ(zonePush(context_, &context_->zoneStack, name), kStatusOk);
    const StyleRule* rule = elementRule<&StyleRules::zoneRules>(context_, context_->zoneStack);
    EXPECT_EQ(zonePop(context_, &context_->zoneStack), kStatusOk);
    return rule != nullptr && rule->mappedName != nullptr ? rule->mappedName : "-";
  }
  // What the lists say for `name`.
  std::string expected(const char* name) {
    StyleRule* rule = nullptr;
    if (ruleFind(context_, context_->styleRules->zoneRules, name, &rule) != kStatusOk ||
        rule == nullptr) {
      return "-";
    }
    return rule->mappedName;
  }

  xmlCbs* context_ = nullptr;
  std::vector<StyleRules*> sets_;
};

TEST_F(ElementRulesTest, EveryElementGetsTheRulesOfItsName) {
  makeRules("-1");
  for (int round = 0; round < 3; ++round) {
    for (const char* name : kMet) {
      SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
      EXPECT_EQ(zoneOf(name), expected(name));
    }
  }
}

TEST_F(ElementRulesTest, ElementsGetTheRulesOfTheSetInUse) {
  StyleRules* first = makeRules("-1");
  StyleRules* second = makeRules("-2");
  // A few names, each met twice under each set.
  const char* const met[] = {"abcdefghX1", "title", "p", "a", "abcdefghX1", "title", "p", "a"};
  for (StyleRules* rules : {first, second, first}) {
    context_->styleRules = rules;
    for (const char* name : met) {
      SCOPED_TRACE(name);
      EXPECT_EQ(zoneOf(name), expected(name));
    }
  }
}

}  // namespace
