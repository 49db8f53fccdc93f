// Tokens handed back through TstrTokenFree: to the stream that made them, to
// no stream, to a stream that was never made, after their stream was freed,
// and after a new stream was made on the same host object.
#include <cstring>
#include <string>
#include <vector>

#include "module/support/conversion.h"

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
