// The per-name rule table answers every question as a walk of the lists
// does: the entry nearer the head, names compared ignoring ASCII case, end-tag
// keys, names without a rule; and without memory for it the lists answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "style/rule_table.h"
#include "style/rules.h"
#include "sysenv/os.h"

namespace {

struct Entry {
  StyleRule* StyleRules::*list;
  const char* name;
};

// Added in this order, so the later of two equal names is nearer the head.
const std::vector<Entry> kEntries = {
    {&StyleRules::zoneRules, "title"},      {&StyleRules::zoneRules, "TITLE"},
    {&StyleRules::fieldRules, "title"},     {&StyleRules::ignoreRules, "skip"},
    {&StyleRules::paragraphRules, "/p"},    {&StyleRules::paragraphRules, "P"},
    {&StyleRules::sentenceRules, "/Title"}, {&StyleRules::noindexRules, "note"},
    {&StyleRules::preserveRules, "keep"},   {&StyleRules::suppressRules, "script"},
    {&StyleRules::paragraphRules, "/End"},  {&StyleRules::sentenceRules, "//p"},
    {&StyleRules::paragraphRules, "/END"},
};
const char* const kQueries[] = {"title", "Title", "TITLE",  "/title", "/p",   "/P",     "p",
                                "/",     "/x",    "skip",   "note",   "keep", "script", "none",
                                "",      "titl",  "titles", "end",    "END",  "/End",   "x"};

class RuleTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(xmlCbsCreate(&context_), kStatusOk);
    baseline_ = context_->allocCount;
    rules_ = styleRulesMake(context_);
    ASSERT_NE(rules_, nullptr);
    for (const Entry& entry : kEntries) {
      ASSERT_EQ(ruleAdd(context_, &(rules_->*entry.list), entry.name), kStatusOk);
    }
  }
  void TearDown() override {
    osFaultHeap(0);
    EXPECT_EQ(styleRulesFree(context_), kStatusOk);
    EXPECT_EQ(context_->allocCount, baseline_) << "the table or the rules left blocks behind";
    xmlCbsFree(context_);
  }

  // Every query of every list answered by ruleLookup as by ruleFind.
  void expectSameAnswers() {
    for (const RuleList& list : kRuleLists) {
      for (const char* name : kQueries) {
        StyleRule* walked = nullptr;
        StyleRule* looked = nullptr;
        const int16_t walkStatus = ruleFind(context_, rules_->*list.list, name, &walked);
        EXPECT_EQ(ruleLookup(context_, list.list, name, &looked), walkStatus)
            << list.element << " " << name;
        EXPECT_EQ(looked, walked) << list.element << " " << name;
      }
    }
  }

  xmlCbs* context_ = nullptr;
  StyleRules* rules_ = nullptr;
  int32_t baseline_ = 0;
};

TEST_F(RuleTableTest, AnswersAsTheListsDo) {
  ASSERT_EQ(ruleTableBuild(context_), kStatusOk);
  ASSERT_NE(rules_->table, nullptr);
  expectSameAnswers();
  StyleRule* rule = nullptr;
  ASSERT_EQ(ruleLookup(context_, &StyleRules::zoneRules, "Title", &rule), kStatusOk);
  EXPECT_STREQ(rule->xmltag, "TITLE");  // the entry nearer the head
  EXPECT_EQ(ruleLookup(context_, &StyleRules::zoneRules, nullptr, &rule), kStatusBadArg);
  EXPECT_EQ(rule, nullptr);
}

// An element's slot answers each list for its name, and each end list for
// "/" and its name, as the walk does; a name that no list names has none.
TEST_F(RuleTableTest, ANamesSlotAnswersItsStartAndEndTag) {
  ASSERT_EQ(ruleTableBuild(context_), kStatusOk);
  ASSERT_NE(rules_->table, nullptr);
  for (const char* name : kQueries) {
    const RuleSlot* slot = ruleTableSlot(*rules_->table, name);
    bool named = false;
    for (size_t list = 0; list < kRuleLists.size(); ++list) {
      StyleRule* walked = nullptr;
      ruleFind(context_, rules_->*kRuleLists[list].list, name, &walked);
      EXPECT_EQ(slot != nullptr ? slot->first[list] : nullptr, walked)
          << kRuleLists[list].element << " " << name;
      named = named || walked != nullptr;
    }
    const std::string endKey = std::string("/") + name;
    for (size_t list = 0; list < kRuleEndLists.size(); ++list) {
      StyleRule* walked = nullptr;
      ruleFind(context_, rules_->*kRuleEndLists[list], endKey.c_str(), &walked);
      EXPECT_EQ(slot != nullptr ? slot->endFirst[list] : nullptr, walked) << endKey;
      named = named || walked != nullptr;
    }
    EXPECT_EQ(slot != nullptr, named) << name;
  }
  const RuleSlot* end = ruleTableSlot(*rules_->table, "end");
  ASSERT_NE(end, nullptr);
  EXPECT_STREQ(end->endFirst[ruleEndListSlot(&StyleRules::paragraphRules)]->xmltag, "/END");
}

TEST_F(RuleTableTest, WithoutMemoryForTheTableTheListsAnswer) {
  osHeapAllocationsReset();
  osFaultHeap(1);
  EXPECT_EQ(ruleTableBuild(context_), kStatusNoMemory);
  osFaultHeap(0);
  EXPECT_EQ(rules_->table, nullptr);
  expectSameAnswers();
}

TEST_F(RuleTableTest, AListWithANamelessEntryIsLeftToTheWalk) {
  StyleRule* head = rules_->zoneRules;
  char* name = head->xmltag;
  head->xmltag = nullptr;
  EXPECT_EQ(ruleTableBuild(context_), kStatusOk);
  EXPECT_EQ(rules_->table, nullptr);
  StyleRule* rule = nullptr;
  EXPECT_EQ(ruleLookup(context_, &StyleRules::zoneRules, "title", &rule), kStatusBadArg);
  head->xmltag = name;
}

TEST_F(RuleTableTest, ABuildReplacesTheOldTable) {
  ASSERT_EQ(ruleTableBuild(context_), kStatusOk);
  const int32_t withTable = context_->allocCount;
  ASSERT_EQ(ruleTableBuild(context_), kStatusOk);
  EXPECT_EQ(context_->allocCount, withTable);
  expectSameAnswers();
}

}  // namespace
