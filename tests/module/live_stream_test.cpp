// The lean stream's checks of the token protocol, against a module linked in
// here that breaks the protocol in one way per case: every fault is counted,
// no stray token reaches the sink, and only the module's own tokens go back
// through TstrTokenFree. The recording stream of the tests, on the same
// protocol, counts the same faults; made tokens held one in every n come back
// when released.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "filter_module.h"
#include "live_stream.h"
#include "stream.h"
#include "module/support/conversion.h"

namespace {

using tstrhost::LiveStream;
using tstrhost::ProtocolFaults;
using tstrhost::TokenOrigin;

// What the module's TstrService does with the one upstream token and the one
// token it makes.
enum class Act {
  kPutMade,           // puts the token it made
  kPutForeign,        // puts a token of another owner
  kPassOn,            // passes the upstream token on
  kPassOnTwice,       // passes it on, then again
  kFreeThenPass,      // hands it back, then passes it on
  kKeep,              // never hands it back
  kPutMadeFreeFails,  // puts its token; TstrTokenFree then fails
  kForgeOwner,        // passes the upstream token on as if it had made it
  kForgeSecondOwner,  // takes a second upstream token, passes both on, the second as if made
  kPutNull,           // puts a null token
  kPutToOtherStream,  // puts its token naming another stream
};

Act gAct = Act::kPutMade;
int gTokenFrees = 0;
TstrToken gMade{};

int16_t driverNew(void** driver, void*, void*, const char* const*) {
  *driver = &gMade;
  return TSTR_STATUS_OK;
}
int16_t driverFree(void*) { return TSTR_STATUS_OK; }
int16_t tstrNew(TstrWord*) { return TSTR_STATUS_NEW_OK; }
int16_t tstrInit(TstrWord*, const TstrWord*) { return TSTR_STATUS_OK; }
void tstrFree(TstrWord*) {}
int16_t tstrCapabilities(TstrWord*, TstrWord* caps) {
  caps[TSTR_CAPS_VALUE] = TSTR_CAPS_FILTER;
  return TSTR_STATUS_OK;
}
int16_t tstrTokenFree(TstrWord*, TstrToken* token) {
  ++gTokenFrees;
  if (token != &gMade) return TSTR_STATUS_BAD_ARG;
  return gAct == Act::kPutMadeFreeFails ? TSTR_STATUS_BAD_ARG : TSTR_STATUS_OK;
}

int16_t tstrService(TstrWord* stream) {
  const auto* ops = reinterpret_cast<const TstrStreamOps*>(stream[TSTR_STREAM_OPS]);
  const TstrWord self = stream[TSTR_STREAM_SELF];
  TstrToken* upstream = nullptr;
  if (ops->getToken(self, &upstream) != TSTR_STATUS_OK || upstream == nullptr) {
    return TSTR_STATUS_BAD_ARG;
  }
  gMade = TstrToken{};
  gMade.owner = self;
  gMade.kind = TSTR_TOK_PARA;
  switch (gAct) {
    case Act::kPutMade:
    case Act::kPutMadeFreeFails:
      ops->putToken(self, &gMade);
      break;
    case Act::kPutForeign:
      gMade.owner = self + 7;
      ops->putToken(self, &gMade);
      break;
    case Act::kPassOn:
      ops->putToken(self, upstream);
      return TSTR_STATUS_OK;
    case Act::kPassOnTwice:
      ops->putToken(self, upstream);
      ops->putToken(self, upstream);
      return TSTR_STATUS_OK;
    case Act::kFreeThenPass:
      ops->freeToken(upstream);
      ops->putToken(self, upstream);
      return TSTR_STATUS_OK;
    case Act::kKeep:
      return TSTR_STATUS_OK;
    case Act::kForgeOwner:
      upstream->owner = self;
      ops->putToken(self, upstream);
      return TSTR_STATUS_OK;
    case Act::kForgeSecondOwner: {
      TstrToken* second = nullptr;
      if (ops->getToken(self, &second) != TSTR_STATUS_OK || second == nullptr) {
        return TSTR_STATUS_BAD_ARG;
      }
      ops->putToken(self, upstream);
      second->owner = self;
      ops->putToken(self, second);
      return TSTR_STATUS_OK;
    }
    case Act::kPutNull:
      ops->putToken(self, nullptr);
      break;
    case Act::kPutToOtherStream:
      ops->putToken(self + 1, &gMade);
      break;
  }
  ops->freeToken(upstream);
  return TSTR_STATUS_OK;
}

template <typename T>
TstrWord word(T value) {
  return reinterpret_cast<TstrWord>(value);
}

const TstrWord kTable[TSTR_TABLE_WORDS] = {
    word(TSTR_DRIVER_KIND),   word(TSTR_DRIVER_THREADING),
    TSTR_TABLE_VERSION_VALUE, word(TSTR_ENTRY_DRIVER_NEW),
    word(&driverNew),         word(TSTR_ENTRY_DRIVER_FREE),
    word(&driverFree),        word(TSTR_ENTRY_NEW),
    word(&tstrNew),           word(TSTR_ENTRY_INIT),
    word(&tstrInit),          word(TSTR_ENTRY_SERVICE),
    word(&tstrService),       word(TSTR_ENTRY_TOKEN_FREE),
    word(&tstrTokenFree),     word(TSTR_ENTRY_FREE),
    word(&tstrFree),          word(TSTR_ENTRY_CAPABILITIES),
    word(&tstrCapabilities),  0,
};

int16_t tableOf(const void** table) {
  *table = kTable;
  return TSTR_STATUS_OK;
}

// Text tokens (one by default), then no more.
class OneText : public tstrhost::TokenSource {
 public:
  explicit OneText(int count = 1) : left_(count) {}
  int16_t next(tstrhost::UpstreamSlot& slot) override {
    if (left_ == 0) return kNoMoreTokens;
    --left_;
    slot.token.kind = TSTR_TOK_TEXT;
    return TSTR_STATUS_OK;
  }

 private:
  int left_;
};

struct Seen {
  int16_t kind;
  TokenOrigin origin;
  bool operator==(const Seen&) const = default;
};

// Records what reaches the sink; with `readsMade` false it is shown no made
// token, which the stream then only counts.
class Recorder : public tstrhost::TokenSink {
 public:
  explicit Recorder(bool readsMade = true) : readsMade_(readsMade) {}
  void take(const tstrhost::TokenView& token) override {
    seen.push_back({token.kind, token.origin});
  }
  bool readsMade() const override { return readsMade_; }
  std::vector<Seen> seen;

 private:
  bool readsMade_;
};

// What a sink that reads every token sees, less the made tokens.
std::vector<Seen> withoutMade(std::vector<Seen> seen) {
  std::erase_if(seen, [](const Seen& one) { return one.origin == TokenOrigin::kMade; });
  return seen;
}

std::size_t madeIn(const std::vector<Seen>& seen, int16_t kind) {
  return static_cast<std::size_t>(std::count_if(seen.begin(), seen.end(), [kind](const Seen& one) {
    return one.origin == TokenOrigin::kMade && one.kind == kind;
  }));
}

struct ProtocolCase {
  std::string name;
  Act act;
  ProtocolFaults faults;   // unreturned, strays, failed TstrTokenFree calls
  std::vector<Seen> seen;  // what reached the sink
  int tokenFrees;          // TstrTokenFree calls
};

class LeanStreamProtocolTest : public testing::TestWithParam<ProtocolCase> {};

TEST_P(LeanStreamProtocolTest, CountsEachFaultAndPassesOnlySoundTokens) {
  const ProtocolCase& c = GetParam();
  std::string error;
  const auto module = tstrhost::FilterModule::fromEntry(&tableOf, &error);
  ASSERT_NE(module, nullptr) << error;
  LiveStream stream(*module, nullptr);
  gAct = c.act;
  gTokenFrees = 0;
  OneText source(2);
  Recorder sink;
  EXPECT_EQ(stream.service(source, sink), TSTR_STATUS_OK);
  EXPECT_EQ(stream.faults(), c.faults);
  EXPECT_EQ(sink.seen, c.seen);
  EXPECT_EQ(gTokenFrees, c.tokenFrees);
}

// A sink that reads no made token: the same faults and the same hand-backs
// (a forged owner is still an upstream token, a failed TstrTokenFree still
// counts), the made tokens counted by the stream and shown to no one.
TEST_P(LeanStreamProtocolTest, CountOnlySinkSeesTheSameFaults) {
  const ProtocolCase& c = GetParam();
  std::string error;
  const auto module = tstrhost::FilterModule::fromEntry(&tableOf, &error);
  ASSERT_NE(module, nullptr) << error;
  LiveStream stream(*module, nullptr);
  gAct = c.act;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    gTokenFrees = 0;
    OneText source(2);
    Recorder sink(false);
    EXPECT_EQ(stream.service(source, sink), TSTR_STATUS_OK);
    EXPECT_EQ(stream.faults(), c.faults);
    EXPECT_EQ(sink.seen, withoutMade(c.seen));
    EXPECT_EQ(gTokenFrees, c.tokenFrees);
    EXPECT_EQ(stream.madeTally().of(TSTR_TOK_PARA), madeIn(c.seen, TSTR_TOK_PARA));
    EXPECT_EQ(stream.madeTally().others(), 0u);
  }
  // A sink that reads them again: the made token is shown, and counted once.
  gTokenFrees = 0;
  OneText source(2);
  Recorder sink;
  EXPECT_EQ(stream.service(source, sink), TSTR_STATUS_OK);
  EXPECT_EQ(sink.seen, c.seen);
  EXPECT_EQ(stream.madeTally().of(TSTR_TOK_PARA), madeIn(c.seen, TSTR_TOK_PARA));
}

// The recording stream: the same faults in its ledger. A put naming another
// stream reaches the registry, which knows no such stream.
TEST_P(LeanStreamProtocolTest, RecordingStreamCountsTheSameFaults) {
  const ProtocolCase& c = GetParam();
  std::string error;
  const auto module = tstrhost::FilterModule::fromEntry(&tableOf, &error);
  ASSERT_NE(module, nullptr) << error;
  const bool otherStream = c.act == Act::kPutToOtherStream;
  const std::size_t unknownBefore = tstrhost::Stream::unknownOpsCalls();
  {
    tstrhost::Stream stream(*module, nullptr);
    gAct = c.act;
    gTokenFrees = 0;
    stream.script({tstrhost::Upstream::text("x"), tstrhost::Upstream::text("y")});
    EXPECT_EQ(stream.service(), TSTR_STATUS_OK);
    EXPECT_EQ(stream.unreturnedCount(), c.faults.unreturned);
    EXPECT_EQ(stream.strayCount(), otherStream ? 0 : c.faults.strays);
    EXPECT_EQ(stream.tokenFreeFailures(), c.faults.tokenFreeFailures);
    EXPECT_EQ(gTokenFrees, c.tokenFrees);
  }
  EXPECT_EQ(tstrhost::Stream::unknownOpsCalls(), unknownBefore + (otherStream ? 1 : 0));
}

// Every made token held, or one in two: none goes back until released, and
// each then goes back once.
TEST(LeanStreamHolding, HeldTokensGoBackWhenReleased) {
  std::string error;
  const auto module = tstrhost::FilterModule::fromEntry(&tableOf, &error);
  ASSERT_NE(module, nullptr) << error;
  struct Case {
    uint32_t every;
    std::vector<int> freesAfterEach;  // TstrTokenFree calls after each service
    std::size_t held;
  };
  const std::vector<Case> cases = {
      {0, {1, 2, 3, 4}, 0}, {1, {0, 0, 0, 0}, 4}, {2, {1, 1, 2, 2}, 2}, {3, {1, 2, 2, 3}, 1}};
  // Whether or not the sink reads the made tokens.
  for (const bool readsMade : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "every " << c.every << ", reads made " << readsMade);
      LiveStream stream(*module, nullptr);
      stream.setHoldEvery(c.every);
      gAct = Act::kPutMade;
      gTokenFrees = 0;
      for (const int frees : c.freesAfterEach) {
        OneText source;
        Recorder sink(readsMade);
        EXPECT_EQ(stream.service(source, sink), TSTR_STATUS_OK);
        EXPECT_EQ(gTokenFrees, frees);
        EXPECT_EQ(stream.faults(), ProtocolFaults{});
        EXPECT_EQ(stream.madeTally().of(TSTR_TOK_PARA), 1u);
      }
      EXPECT_EQ(stream.held().size(), c.held);
      EXPECT_EQ(stream.releaseHeld(), c.held);
      EXPECT_EQ(gTokenFrees, 4);
      EXPECT_TRUE(stream.held().empty());
      EXPECT_EQ(stream.releaseFailures(), 0u);
    }
  }
}

constexpr Seen kMadePara{TSTR_TOK_PARA, TokenOrigin::kMade};
constexpr Seen kPassedText{TSTR_TOK_TEXT, TokenOrigin::kPassedOn};
constexpr Seen kNullEnd{0, TokenOrigin::kNullEnd};

INSTANTIATE_TEST_SUITE_P(
    Faults, LeanStreamProtocolTest,
    testing::Values(ProtocolCase{"made", Act::kPutMade, {0, 0, 0}, {kMadePara}, 1},
                    ProtocolCase{"foreign_owner", Act::kPutForeign, {0, 1, 0}, {}, 0},
                    ProtocolCase{"passed_on", Act::kPassOn, {0, 0, 0}, {kPassedText}, 0},
                    ProtocolCase{"passed_twice", Act::kPassOnTwice, {0, 1, 0}, {kPassedText}, 0},
                    ProtocolCase{"freed_then_passed", Act::kFreeThenPass, {0, 1, 0}, {}, 0},
                    ProtocolCase{"kept", Act::kKeep, {1, 0, 0}, {}, 0},
                    ProtocolCase{"free_fails", Act::kPutMadeFreeFails, {0, 0, 1}, {kMadePara}, 1},
                    ProtocolCase{"forged_owner", Act::kForgeOwner, {0, 0, 0}, {kPassedText}, 0},
                    ProtocolCase{"forged_second_owner",
                                 Act::kForgeSecondOwner,
                                 {0, 0, 0},
                                 {kPassedText, kPassedText},
                                 0},
                    ProtocolCase{"null", Act::kPutNull, {0, 0, 0}, {kNullEnd}, 0},
                    ProtocolCase{"other_stream", Act::kPutToOtherStream, {0, 1, 0}, {}, 0}),
    convtest::CaseName());

}  // namespace
