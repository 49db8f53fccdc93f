// Tokens handed back through TstrTokenFree: to the stream that made them, to
// no stream, to a stream that was never made, after their stream was freed,
// and after a new stream was made on the same host object.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "module/support/conversion.h"
#include "support/heap_in_use.h"

namespace {

using convtest::Converter;
using convtest::InTempDir;
using convtest::module;
using tstrhost::ReleasePolicy;

constexpr int16_t kRefused = -2;
constexpr char kDoc[] = "<d><t>one</t> two</d>";

const tstrhost::DriverEntries& entries() { return module().entries(); }

// A bare host stream object: its getToken delivers kDoc once, and its
// putToken keeps every token it receives.
struct RawStream {
  static std::vector<TstrToken*>* kept;
  static bool delivered;
  TstrWord words[TSTR_STREAM_WORDS] = {};
  std::vector<TstrToken*> tokens;

  static int16_t getToken(TstrWord, TstrToken** next) {
    static TstrToken text{};
    text.kind = TSTR_TOK_TEXT;
    text.dataB = reinterpret_cast<TstrWord>(kDoc);
    text.dataA = static_cast<TstrWord>(std::strlen(kDoc));
    *next = delivered ? nullptr : &text;
    delivered = true;
    return 0;
  }
  static void freeToken(TstrToken*) {}
  static int putToken(TstrWord, TstrToken* token) {
    if (token != nullptr) kept->push_back(token);
    return 0;
  }
  static constexpr TstrStreamOps kOps = {nullptr, getToken, freeToken, putToken};

  explicit RawStream(void* driver) {
    words[TSTR_STREAM_OPS] = reinterpret_cast<TstrWord>(&kOps);
    words[TSTR_STREAM_SELF] = 77;
    words[TSTR_STREAM_DRIVER] = reinterpret_cast<TstrWord>(driver);
  }
  /// Makes the filter stream and converts kDoc into `tokens`.
  void convert() {
    EXPECT_EQ(entries().tstrNew(words), 1);
    kept = &tokens;
    delivered = false;
    EXPECT_EQ(entries().tstrService(words), 0);
    ASSERT_FALSE(tokens.empty());
  }
  /// Hands every kept token back; the statuses.
  std::vector<int16_t> returnAll() {
    std::vector<int16_t> statuses;
    for (TstrToken* token : tokens) statuses.push_back(entries().tstrTokenFree(words, token));
    tokens.clear();
    return statuses;
  }
};
std::vector<TstrToken*>* RawStream::kept = nullptr;
bool RawStream::delivered = false;

// A token of the host's own, with a payload on the stack: releasing either
// would end the test program.
struct HostToken {
  char payload[4] = "abc";
  TstrToken token{};
  HostToken() {
    token.kind = TSTR_TOK_TEXT;
    token.text = payload;
    token.dataB = reinterpret_cast<TstrWord>(payload);
    token.dataA = 3;
    token.textLen = 3;
  }
};

TEST(TokenReturn, NullOrNeverMadeStreamRefusesAndReleasesNothing) {
  tstrhost::Driver driver(module());
  HostToken host;
  EXPECT_EQ(entries().tstrTokenFree(nullptr, &host.token), kRefused);
  EXPECT_EQ(entries().tstrTokenFree(nullptr, nullptr), 0) << "a null token still gives 0";

  TstrWord zeroed[TSTR_STREAM_WORDS] = {};
  RawStream neverMade(driver.handle());
  for (TstrWord* words : {zeroed, neverMade.words}) {
    EXPECT_EQ(entries().tstrTokenFree(words, &host.token), kRefused);
    EXPECT_EQ(entries().tstrTokenFree(words, nullptr), 0);
  }
  EXPECT_STREQ(host.payload, "abc");

  // A token of a live stream offered to no stream, or to one never made, stays
  // its stream's: it can still be returned there, once.
  RawStream live(driver.handle());
  live.convert();
  TstrToken* first = live.tokens.front();
  EXPECT_EQ(entries().tstrTokenFree(nullptr, first), kRefused);
  EXPECT_EQ(entries().tstrTokenFree(zeroed, first), kRefused);
  EXPECT_EQ(entries().tstrTokenFree(neverMade.words, first), kRefused);
  // ... nor does another live stream take it.
  RawStream other(driver.handle());
  other.convert();
  EXPECT_EQ(entries().tstrTokenFree(other.words, first), kRefused);
  for (int16_t status : live.returnAll()) EXPECT_EQ(status, 0);
  for (int16_t status : other.returnAll()) EXPECT_EQ(status, 0);
  entries().tstrFree(live.words);
  entries().tstrFree(other.words);
}

TEST(TokenReturn, TokensOutlivingTheirStreamAreTakenBackOnce) {
  tstrhost::Driver driver(module());
  RawStream raw(driver.handle());
  raw.convert();
  std::vector<TstrToken*> held = raw.tokens;
  entries().tstrFree(raw.words);
  for (int16_t status : raw.returnAll()) EXPECT_EQ(status, 0);
  // The second return of a token already taken back is refused.
  EXPECT_EQ(entries().tstrTokenFree(raw.words, held.front()), kRefused);
}

TEST(TokenReturn, DriverFreeReleasesTokensNeverReturned) {
  // Under the leak checker: the tokens of a freed stream go with their driver.
  auto driver = std::make_unique<tstrhost::Driver>(module());
  RawStream raw(driver->handle());
  raw.convert();
  entries().tstrFree(raw.words);
  driver.reset();
  raw.tokens.clear();
}

std::string logIn(const InTempDir& here) {
  return testsupport::readFile(here.dir().path() / "fx_260kq.log");
}

// The leak line of a log, or an empty text.
std::string leakLine(const std::string& log) {
  const std::size_t at = log.find("mem leak!");
  return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
}

using testsupport::heapInUse;

// A host may change the tokens it holds (a later stage trims a text, moves its
// pointer, reuses a word): the release goes by what the filter kept, so the
// tokens still go back whole, whatever their words say now, and the later
// documents of the stream convert as before.
TEST(TokenReturn, WordsTheHostChangedDoNotSteerTheRelease) {
  InTempDir here;
  std::ofstream(here.dir().path() / "fx_260kq.log") << "";
  tstrhost::Driver driver(module());
  RawStream raw(driver.handle());
  raw.convert();
  const size_t tokensOfOne = raw.tokens.size();
  static char elsewhere[8] = "x";
  for (int round = 0; round < 4; ++round) {
    for (TstrToken* token : raw.tokens) {
      token->text = elsewhere;
      token->textLen += 4096;
      token->dataA += 4096;
      token->dataB = reinterpret_cast<TstrWord>(elsewhere);
      token->dataC = -1;
      token->dataD = reinterpret_cast<TstrWord>(elsewhere + 1);
      token->flags = 0xFF;
      token->kind = round % 2 == 0 ? TSTR_TOK_LINE : TSTR_TOK_TEXT;
    }
    for (int16_t status : raw.returnAll()) EXPECT_EQ(status, 0) << "round " << round;
    RawStream::kept = &raw.tokens;
    RawStream::delivered = false;
    EXPECT_EQ(entries().tstrService(raw.words), 0);
    EXPECT_EQ(raw.tokens.size(), tokensOfOne);
  }
  for (int16_t status : raw.returnAll()) EXPECT_EQ(status, 0);
  entries().tstrFree(raw.words);
  EXPECT_EQ(leakLine(logIn(here)), "") << "every changed token went back";
}

// What a host may get wrong when it returns a token: each is refused with -2,
// and nothing outside what the filter owns is read (the ASan build sees any
// read past the host's record or of a released token).
TEST(TokenReturn, HostMistakesAreRefusedWithoutReadingForeignMemory) {
  tstrhost::Driver driver(module());
  // Records of every made kind that the filter never made, exactly as large
  // as a record, on the heap: a read past them is a heap overflow.
  for (int16_t kind : {TSTR_TOK_TEXT, TSTR_TOK_PARA, TSTR_TOK_SENT, TSTR_TOK_MARKUP, TSTR_TOK_FIELD,
                       TSTR_TOK_ZONE, TSTR_TOK_ZONEATTR}) {
    RawStream live(driver.handle());
    live.convert();
    std::unique_ptr<TstrToken, decltype(&std::free)> forged(
        static_cast<TstrToken*>(std::calloc(1, sizeof(TstrToken))), &std::free);
    forged->kind = kind;
    EXPECT_EQ(entries().tstrTokenFree(live.words, forged.get()), kRefused) << kind;
    // An address inside a made token is not a token either.
    TstrToken* inside = reinterpret_cast<TstrToken*>(reinterpret_cast<char*>(live.tokens[0]) + 16);
    EXPECT_EQ(entries().tstrTokenFree(live.words, inside), kRefused) << kind;
    for (int16_t status : live.returnAll()) EXPECT_EQ(status, 0);
    entries().tstrFree(live.words);
    EXPECT_EQ(entries().tstrTokenFree(live.words, forged.get()), kRefused) << kind;
  }

  // A token of a live stream returned twice.
  RawStream twice(driver.handle());
  twice.convert();
  std::vector<TstrToken*> returned = twice.tokens;
  for (int16_t status : twice.returnAll()) EXPECT_EQ(status, 0);
  for (TstrToken* token : returned) {
    EXPECT_EQ(entries().tstrTokenFree(twice.words, token), kRefused) << "a second return";
  }
  entries().tstrFree(twice.words);

  // Orphans returned after a new stream was made on their object: taken back
  // once, refused the second time, through the new stream and without one.
  RawStream renewed(driver.handle());
  renewed.convert();
  std::vector<TstrToken*> orphans = renewed.tokens;
  renewed.tokens.clear();
  entries().tstrFree(renewed.words);
  renewed.convert();
  for (TstrToken* token : orphans) EXPECT_EQ(entries().tstrTokenFree(renewed.words, token), 0);
  for (TstrToken* token : orphans) {
    EXPECT_EQ(entries().tstrTokenFree(renewed.words, token), kRefused) << "an orphan twice";
  }
  for (int16_t status : renewed.returnAll()) EXPECT_EQ(status, 0);
  entries().tstrFree(renewed.words);
  for (TstrToken* token : orphans)
    EXPECT_EQ(entries().tstrTokenFree(renewed.words, token), kRefused);
}

// What the driver keeps for a freed stream's tokens goes when the last of
// them is back: many streams freed while the host held their tokens leave
// nothing behind once every token was returned.
TEST(TokenReturn, OrphanRecordsGoWithTheirLastToken) {
  tstrhost::Driver driver(module());
  constexpr int kStreams = 2000;
  auto cycle = [&] {
    RawStream raw(driver.handle());
    raw.convert();
    entries().tstrFree(raw.words);
    for (int16_t status : raw.returnAll()) EXPECT_EQ(status, 0);
  };
  cycle();  // the first stream's one-off costs are not counted
  const long long before = heapInUse();
  if (before < 0) GTEST_SKIP() << "this build cannot measure its heap";
  for (int i = 0; i < kStreams; ++i) cycle();
  const long long grown = heapInUse() - before;
  EXPECT_LT(grown, 16LL * kStreams) << "bytes kept for " << kStreams << " freed streams";
}

TEST(TokenReturn, StreamMadeAgainOnTheSameObjectKeepsItsOwnCount) {
  InTempDir here;
  std::ofstream(here.dir().path() / "fx_260kq.log") << "old";
  Converter converter("<s><field xmltag=\"t\"/></s>");
  tstrhost::Stream& stream = converter.stream();
  stream.setReleasePolicy(ReleasePolicy::kHold);
  const std::string first = converter.convert(kDoc);
  ASSERT_NE(first.find("field t=\"one\""), std::string::npos) << first;
  // Freed while the host holds the tokens of one document.
  entries().tstrFree(stream.object());
  const std::string heldLeak = leakLine(logIn(here));
  ASSERT_FALSE(heldLeak.empty());

  // Made again on the same object; the old tokens come back afterwards.
  ASSERT_EQ(entries().tstrNew(stream.object()), 1);
  ASSERT_EQ(stream.init(converter.styleDir().path().string().c_str()), 0);
  EXPECT_GT(stream.releaseHeld(), 0u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(converter.convert(kDoc), first) << "document " << i << " of the new stream";
    stream.releaseHeld();
  }
  EXPECT_EQ(stream.tokenFreeFailures(), 0u);
  // The new stream's log counts only what the host holds of it.
  converter.convert(kDoc);
  entries().tstrFree(stream.object());
  EXPECT_EQ(leakLine(logIn(here)), heldLeak);
  ASSERT_EQ(entries().tstrNew(stream.object()), 1);
}

}  // namespace
