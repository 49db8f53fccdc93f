// A grow buffer appends texts with a NUL after them; two texts appended at
// once join as they stand, and a failed growth leaves the buffer as it was.
#include <gtest/gtest.h>

#include <string>

#include "core/grow_buffer.h"
#include "core/memory.h"
#include "core/xmlcbs.h"

namespace {

class GrowBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(xmlCbsCreate(&context_), kStatusOk); }
  void TearDown() override {
    osFaultHeap(0);
    growRelease(context_, buffer_);
    xmlCbsFree(context_);
  }
  std::string held() const { return {buffer_.data, buffer_.length}; }

  xmlCbs* context_ = nullptr;
  GrowBuffer buffer_{};
};

TEST_F(GrowBufferTest, TwoTextsAppendedAtOnceJoinAsTheyStand) {
  struct Case {
    const char* first;
    const char* second;
  };
  const Case cases[] = {{"", ""},
                        {"<>", "value"},
                        {" ", "a longer piece than sixteen bytes"},
                        {"", "x"},
                        {"sep", ""}};
  std::string expected;
  for (const Case& c : cases) {
    ASSERT_TRUE(growAppendBoth(context_, buffer_, c.first, c.second));
    expected += std::string(c.first) + c.second;
    EXPECT_EQ(held(), expected);
    EXPECT_EQ(buffer_.data[buffer_.length], '\0');
  }
}

TEST_F(GrowBufferTest, AFailedGrowthLeavesTheBufferAsItWas) {
  ASSERT_TRUE(growAppend(context_, buffer_, "kept", 4));
  const std::string big(buffer_.capacity + 64, 'b');
  osHeapAllocationsReset();
  osFaultHeap(1);
  EXPECT_FALSE(growAppendBoth(context_, buffer_, " ", big));
  osFaultHeap(0);
  EXPECT_EQ(held(), "kept");
  EXPECT_EQ(buffer_.data[buffer_.length], '\0');
}

}  // namespace
