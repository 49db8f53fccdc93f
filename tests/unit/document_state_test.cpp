// The state of one document lives in a record of the layer that writes it:
// each layer's reset ends its own record and leaves every other as it is;
// the filter's documentEnd ends them all.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "convert/convert.h"
#include "core/core.h"
#include "filter/feed.h"
#include "filter/service.h"

namespace {

constexpr char kHeldRun[] = "a run held back";
constexpr char kInput[] = "<d>input</d>";

class DocumentStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(xmlCbsCreate(&context_), kStatusOk);
    emptyCount_ = context_->allocCount;
  }
  void TearDown() override {
    convertReset(context_);
    xmlCbsFree(context_);
  }

  // A document left in every state each layer has: failed inside a CDATA
  // section, a NoIndex zone, a suppressed element and a meta element, with a
  // run held back and the parser's input known (convert); its bytes counted,
  // its first bytes kept and a byte carried (filter); an open zone (core).
  void leaveDocumentOpen() {
    ConvertState& convert = context_->convert;
    convert.status = kStatusNoMemory;
    convert.inCdata = 1;
    convert.lastEvent = kEventText;
    convert.skipDepth = 3;
    convert.noIndexDepth = 2;
    convert.lostDepth = 1;
    convert.metaName = "name";
    ASSERT_TRUE(growAppend(context_, convert.pending, kHeldRun, sizeof(kHeldRun) - 1));
    convert.pendingHeld = true;
    convert.inputBegin = kInput;
    convert.inputEnd = kInput + sizeof(kInput) - 1;

    FeedState& feed = context_->feed;
    feed.documentBytes = 4096;
    feed.parserHeapBytes = 8192;
    feed.docHead[0] = '<';
    feed.docHead[1] = 'd';
    feed.docHeadLength = 2;
    feed.docCarry[0] = 0xD8;
    feed.docCarryLength = 1;

    ASSERT_EQ(zonePush(context_, &context_->zoneStack, "d"), kStatusOk);
    openCount_ = context_->allocCount;
    std::memcpy(&convertBefore_, &context_->convert, sizeof(ConvertState));
    std::memcpy(&feedBefore_, &context_->feed, sizeof(FeedState));
  }

  bool convertUnchanged() const {
    return std::memcmp(&convertBefore_, &context_->convert, sizeof(ConvertState)) == 0;
  }
  bool feedUnchanged() const {
    return std::memcmp(&feedBefore_, &context_->feed, sizeof(FeedState)) == 0;
  }
  // Every field of the conversion's record as a fresh context has it, the
  // held run's buffer given back.
  bool convertEnded() const {
    const ConvertState& convert = context_->convert;
    return convert.status == kStatusOk && convert.inCdata == 0 && convert.lastEvent == kEventNone &&
           convert.skipDepth == 0 && convert.noIndexDepth == 0 && convert.lostDepth == 0 &&
           convert.metaName == nullptr && convert.pending.data == nullptr &&
           convert.pending.length == 0 && convert.pending.capacity == 0 && !convert.pendingHeld &&
           convert.inputBegin == nullptr && convert.inputEnd == nullptr;
  }
  // The feed's per-document fields cleared; the parser's heap count stays,
  // since the spare parser outlives the document.
  bool feedEnded() const {
    const FeedState& feed = context_->feed;
    return feed.documentBytes == 0 && feed.docHeadLength == 0 && feed.docCarryLength == 0 &&
           feed.parserHeapBytes == feedBefore_.parserHeapBytes;
  }
  bool zoneOpen() const { return context_->zoneStack != nullptr && context_->zoneDepth == 1; }

  xmlCbs* context_ = nullptr;
  int32_t emptyCount_ = 0;
  int32_t openCount_ = 0;
  ConvertState convertBefore_{};
  FeedState feedBefore_{};
};

TEST_F(DocumentStateTest, EachLayersResetEndsItsOwnRecordAndNoOther) {
  struct Case {
    const char* name;
    std::function<void(xmlCbs*)> reset;
    bool convertCleared;
    bool feedCleared;
    bool zoneCleared;
  };
  const Case cases[] = {
      {"convertReset", convertReset, true, false, false},
      {"feedReset", feedReset, false, true, false},
      {"xmlCbsCleanUp", [](xmlCbs* context) { xmlCbsCleanUp(context); }, false, false, true},
      {"documentEnd", documentEnd, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    leaveDocumentOpen();
    c.reset(context_);
    EXPECT_EQ(convertEnded(), c.convertCleared);
    EXPECT_EQ(convertUnchanged(), !c.convertCleared);
    EXPECT_EQ(feedEnded(), c.feedCleared);
    EXPECT_EQ(feedUnchanged(), !c.feedCleared);
    EXPECT_EQ(zoneOpen(), !c.zoneCleared);
    // The context's reset of every layer, in order, for the next case.
    convertReset(context_);
    xmlCbsCleanUp(context_);
    feedReset(context_);
    EXPECT_EQ(context_->allocCount, emptyCount_) << "the held run and the zone are given back";
  }
}

TEST_F(DocumentStateTest, ConvertResetGivesTheHeldRunBack) {
  leaveDocumentOpen();
  const int32_t withRun = openCount_;
  convertReset(context_);
  EXPECT_EQ(context_->allocCount, withRun - 1);
  // A second reset, as when a stream ends after its last document, changes nothing.
  convertReset(context_);
  EXPECT_TRUE(convertEnded());
  EXPECT_EQ(context_->allocCount, withRun - 1);
}

TEST_F(DocumentStateTest, InputMovedForgetsOnlyWhereTheInputLies) {
  leaveDocumentOpen();
  convertInputMoved(context_);
  EXPECT_EQ(context_->convert.inputBegin, nullptr);
  EXPECT_EQ(context_->convert.inputEnd, nullptr);
  EXPECT_EQ(context_->convert.pending.length, sizeof(kHeldRun) - 1);
  EXPECT_TRUE(context_->convert.pendingHeld);
  EXPECT_EQ(context_->convert.skipDepth, convertBefore_.skipDepth);
  EXPECT_TRUE(feedUnchanged());
}

TEST_F(DocumentStateTest, ResetsTakeANullContext) {
  convertReset(nullptr);
  feedReset(nullptr);
  EXPECT_EQ(xmlCbsCleanUp(nullptr), kStatusBadArg);
}

}  // namespace
