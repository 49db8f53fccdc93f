// The name index: every entry found by its name in any letter case through
// every growth, names that only collide stay apart, and an index that cannot
// grow is left as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory.h"
#include "core/name_index.h"
#include "core/xmlcbs.h"

namespace {

struct Entry {
  std::string name;
};

std::string_view nameOf(const void* entry) { return static_cast<const Entry*>(entry)->name; }

// A name of `i` in upper or lower case.
std::string nameFor(int i, bool upper) { return (upper ? "NAME-" : "name-") + std::to_string(i); }

class NameIndexTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(xmlCbsCreate(&context_), kStatusOk); }
  void TearDown() override {
    osFaultHeap(0);
    nameIndexFree(context_, &index_);
    EXPECT_EQ(index_, nullptr);
    xmlCbsFree(context_);
  }

  xmlCbs* context_ = nullptr;
  NameIndex* index_ = nullptr;
};

TEST_F(NameIndexTest, FindsEveryEntryInAnyLetterCaseThroughEveryGrowth) {
  constexpr int kEntries = 1000;
  std::vector<Entry> entries(kEntries);
  for (int i = 0; i < kEntries; ++i) {
    entries[i].name = nameFor(i, false);
    ASSERT_EQ(nameIndexAdd(context_, &index_, &entries[i], nameOf, 4), kStatusOk) << i;
    // What was added before every growth is still found, in the other case.
    for (int j = 0; j <= i; j += 37) {
      EXPECT_EQ(nameIndexFind(index_, nameFor(j, true), nameOf), &entries[j]) << i << " " << j;
    }
  }
  EXPECT_EQ(nameIndexCount(index_), static_cast<size_t>(kEntries));
  for (int i = 0; i < kEntries; ++i) {
    EXPECT_EQ(nameIndexFind(index_, nameFor(i, true), nameOf), &entries[i]);
  }
  EXPECT_EQ(nameIndexFind(index_, "name-", nameOf), nullptr);
  EXPECT_EQ(nameIndexFind(index_, "name-10000", nameOf), nullptr);
  EXPECT_EQ(nameIndexFind(index_, std::string_view("name-1\0", 7), nameOf), nullptr);
}

TEST_F(NameIndexTest, EmptyIndexAndBadArgumentsFindNothingAndChangeNothing) {
  Entry entry{"a"};
  EXPECT_EQ(nameIndexFind(nullptr, "a", nameOf), nullptr);
  EXPECT_EQ(nameIndexCount(nullptr), 0u);
  EXPECT_EQ(nameIndexAdd(nullptr, &index_, &entry, nameOf, 4), kStatusBadArg);
  EXPECT_EQ(nameIndexAdd(context_, nullptr, &entry, nameOf, 4), kStatusBadArg);
  EXPECT_EQ(nameIndexAdd(context_, &index_, nullptr, nameOf, 4), kStatusBadArg);
  EXPECT_EQ(nameIndexAdd(context_, &index_, &entry, nullptr, 4), kStatusBadArg);
  EXPECT_EQ(nameIndexAdd(context_, &index_, &entry, nameOf, 0), kStatusBadArg);
  EXPECT_EQ(nameIndexAdd(context_, &index_, &entry, nameOf, 6), kStatusBadArg);
  EXPECT_EQ(index_, nullptr);
  nameIndexFree(context_, &index_);
  nameIndexFree(context_, nullptr);
}

// Four slots hold two entries before they grow to eight: the growth that fails
// leaves the first entry found and the count as they were.
TEST_F(NameIndexTest, FailedGrowthLeavesTheIndexAsItWas) {
  Entry first{"first"};
  Entry second{"second"};
  ASSERT_EQ(nameIndexAdd(context_, &index_, &first, nameOf, 4), kStatusOk);
  ASSERT_EQ(nameIndexAdd(context_, &index_, &second, nameOf, 4), kStatusOk);
  Entry third{"third"};
  NameIndex* const before = index_;
  osFaultHeap(1);
  EXPECT_EQ(nameIndexAdd(context_, &index_, &third, nameOf, 4), kStatusNoMemory);
  osFaultHeap(0);
  EXPECT_EQ(index_, before);
  EXPECT_EQ(nameIndexCount(index_), 2u);
  EXPECT_EQ(nameIndexFind(index_, "FIRST", nameOf), &first);
  EXPECT_EQ(nameIndexFind(index_, "Second", nameOf), &second);
  EXPECT_EQ(nameIndexFind(index_, "third", nameOf), nullptr);
  EXPECT_EQ(nameIndexAdd(context_, &index_, &third, nameOf, 4), kStatusOk);
  EXPECT_EQ(nameIndexFind(index_, "THIRD", nameOf), &third);
}

}  // namespace
