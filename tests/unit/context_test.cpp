// The stream context: counted memory, the debug log's lines, token making
// and taking tokens back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstring>
#include <string>
#include <vector>

#include "filter/entries.h"
#include "core/messages.h"
#include "core/core.h"
#include "core/token_slab.h"
#include "core/zone_stack.h"

namespace {

// The current directory is a fresh temporary one for each test.
class ContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the change of directory, because TearDown has to go back there. The log is
    // opened by its bare name, so each test finds or makes it in its own folder.
    previous_ = std::filesystem::current_path();
    // mkdtemp writes the real name over the X's, so this must be a writable array and is read only
    // after the call.
    char pattern[] = "/tmp/fltxml-context-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // The process leaves the folder before it is deleted; otherwise the next test would start in a
    // current directory that no longer exists.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before a
  // context is made. A log file that already exists is what turns logging on; its old text lets a
  // test see that it was emptied.
  static void createLog() { std::ofstream(msg::kLogFileName) << "old contents"; }
  static std::string readLog() {
    std::ifstream in(msg::kLogFileName, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  std::filesystem::path previous_;
  std::filesystem::path dir_;
};

// Stream ops that keep every token put to them.
std::vector<TstrToken*> putTokens;
// Returns 0 as success and leaves the token unreleased, so each test that emits tokens has to give
// them back itself.
int keepToken(TstrWord, TstrToken* token) {
  putTokens.push_back(token);
  return 0;
}
const TstrStreamOps kKeepOps = {nullptr, nullptr, nullptr, keepToken};

struct ContextDeleter {
  // Resetting a ContextPtr runs xmlCbsFree, which writes the last log lines. Tests that compare
  // the whole log therefore reset the pointer before they read it.
  void operator()(xmlCbs* context) const { xmlCbsFree(context); }
};
using ContextPtr = std::unique_ptr<xmlCbs, ContextDeleter>;

// Uses EXPECT because a function that returns a value cannot contain ASSERT. The handle 77 is an
// arbitrary mark that must come back as the owner of emitted tokens. Clearing putTokens forgets
// the pointers of an earlier test and releases nothing.
ContextPtr makeContext() {
  xmlCbs* context = nullptr;
  EXPECT_EQ(xmlCbsCreate(&context), kStatusOk);
  context->hostOps = &kKeepOps;
  context->hostHandle = 77;
  putTokens.clear();
  return ContextPtr(context);
}

TEST_F(ContextTest, CountedMemoryRules) {
  ContextPtr context = makeContext();
  // Counts are compared with this starting value, not with zero, so blocks that the context counts
  // for itself do not matter.
  const int32_t start = context->allocCount;
  EXPECT_EQ(xmlCbsMalloc(context.get(), 0), nullptr);
  EXPECT_EQ(xmlCbsMalloc(nullptr, 8), nullptr);
  EXPECT_EQ(context->allocCount, start);

  void* block = xmlCbsMalloc(context.get(), 8);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(context->allocCount, start + 1);
  block = xmlCbsRealloc(context.get(), block, 4096);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(context->allocCount, start + 1);  // a resize is no new block
  // A resize to zero gives null but does not release the block: the count below is still start +
  // 1, and the block is used again.
  EXPECT_EQ(xmlCbsRealloc(context.get(), block, 0), nullptr);

  // Makes the next heap request fail. It is armed again before the resize, so each of the two
  // calls meets its own failure.
  osFaultHeap(1);
  EXPECT_EQ(xmlCbsMalloc(context.get(), 8), nullptr);
  EXPECT_EQ(context->allocCount, start + 1);
  osFaultHeap(1);
  EXPECT_EQ(xmlCbsRealloc(context.get(), block, 8192), nullptr);  // the old block stays valid

  xmlCbsMemFree(context.get(), nullptr);
  // Without a context the call must leave the block alone, since the real release follows and
  // brings the count from start + 1 to start.
  xmlCbsMemFree(nullptr, block);
  EXPECT_EQ(context->allocCount, start + 1);
  xmlCbsMemFree(context.get(), block);
  EXPECT_EQ(context->allocCount, start);

  // More releases than blocks: nothing more is handed out.
  const int32_t saved = context->allocCount;
  context->allocCount = -1;
  EXPECT_EQ(xmlCbsMalloc(context.get(), 8), nullptr);
  // msgBuf is a block the context really owns, so the refusal can come only from the negative
  // count and not from a bad pointer.
  EXPECT_EQ(xmlCbsRealloc(context.get(), context->msgBuf, 8), nullptr);
  context->allocCount = saved;
}

TEST_F(ContextTest, WithoutLogFileNothingIsCreated) {
  { ContextPtr context = makeContext(); }
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(ContextTest, LogIsEmptiedAndBegunAndClosedWithLeakCount) {
  createLog();
  ContextPtr context = makeContext();
  // The first line has no line feed yet. Later messages bring their own in front, and the closing
  // one ends with another, which is why the expected texts are split as they are.
  EXPECT_EQ(readLog(), "xmlCbsCreate(): logging starts...");
  void* first = xmlCbsMalloc(context.get(), 1);
  void* second = xmlCbsMalloc(context.get(), 1);
  ASSERT_TRUE(first && second);
  context.reset();
  EXPECT_EQ(readLog(),
            "xmlCbsCreate(): logging starts...\nxmlCbsFree(): mem leak![cnt: 2]"
            "\nxmlCbsFree(): ...logging ends!\n");
  // The context is gone, so its own release function can no longer be used. Giving the blocks to
  // std::free relies on xmlCbsMalloc handing out plain heap pointers while the cache has not been
  // started.
  std::free(first);
  std::free(second);
}

// Released small blocks serve later requests, across documents, until the
// stream is freed; a cached block is handed out only as a heap block would
// be, so fault injection reaches it, and the cache stays bounded.
TEST_F(ContextTest, BlockCacheServesLaterDocumentsAndIsReachedByFaults) {
  ContextPtr context = makeContext();
  xmlCbsCacheStart(context.get());
  const int32_t start = context->allocCount;
  void* block = xmlCbsMalloc(context.get(), 40);
  ASSERT_NE(block, nullptr);
  xmlCbsMemFree(context.get(), block);
  EXPECT_EQ(xmlCbsCleanUp(context.get()), kStatusOk);  // the end of a document
  // The block released above is cached, yet the armed failure must still refuse the request. After
  // osFaultHeap(0) the same address comes back, which shows that the refusal left the block in the
  // cache.
  osFaultHeap(1);
  EXPECT_EQ(xmlCbsMalloc(context.get(), 40), nullptr);
  EXPECT_EQ(context->allocCount, start);
  osFaultHeap(0);
  EXPECT_EQ(xmlCbsMalloc(context.get(), 40), block);
  EXPECT_EQ(context->allocCount, start + 1);
  xmlCbsMemFree(context.get(), block);

  // More blocks than all classes together hold: the cache keeps at most its
  // depth in each class (a block's class follows its usable size).
  constexpr size_t kMore = kBlockCacheClasses * kBlockCacheDepth + 1;
  std::vector<void*> many;
  // All blocks are held at once before the first is released. Releasing inside this loop would
  // reuse one cached block again and again and never fill a class.
  for (size_t i = 0; i < kMore; ++i) many.push_back(xmlCbsMalloc(context.get(), 40));
  for (void* each : many) xmlCbsMemFree(context.get(), each);
  EXPECT_EQ(context->allocCount, start);
  size_t cached = 0;
  for (uint16_t count : context->blockCache.count) {
    EXPECT_LE(count, kBlockCacheDepth);
    cached += count;
  }
  // With one block more than the cache has places, at least one must have gone back to the heap.
  // If there were 3 classes of depth 4, 13 blocks would be released and at most 12 kept.
  EXPECT_LT(cached, kMore);
}

// The cache holds at most its bound whatever was released into it: blocks
// grown far beyond the largest class (a field value of megabytes, a long
// run) go back to the heap, not into the largest class.
TEST_F(ContextTest, BlockCacheKeepsNoBlockBeyondItsLargestClass) {
  ContextPtr context = makeContext();
  xmlCbsCacheStart(context.get());
  const int32_t start = context->allocCount;
  struct Case {
    const char* what;
    size_t size;
    bool grown;  // obtained small and grown with xmlCbsRealloc
  };
  const Case cases[] = {
      {"4 MiB", size_t{4} << 20, false},
      {"64 KiB", size_t{64} << 10, false},
      {"just past the largest class", 1200, false},
      {"grown to 4 MiB", size_t{4} << 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<void*> blocks;
    // As many blocks as one class can hold: if they were wrongly put into a class, all of them
    // would fit and show up in the sum below.
    for (uint16_t i = 0; i < kBlockCacheDepth; ++i) {
      void* block = xmlCbsMalloc(context.get(), c.grown ? 16 : c.size);
      ASSERT_NE(block, nullptr);
      if (c.grown) {
        // The block starts at 16 bytes, a size the cache would take, and ends far beyond it. Its
        // class must follow the size it has when released, not the size first asked for.
        block = xmlCbsRealloc(context.get(), block, c.size);
        ASSERT_NE(block, nullptr);
      }
      blocks.push_back(block);
    }
    for (void* block : blocks) xmlCbsMemFree(context.get(), block);
    EXPECT_EQ(context->allocCount, start);
    size_t cached = 0;
    for (uint16_t count : context->blockCache.count) cached += count;
    EXPECT_EQ(cached, 0u) << "blocks kept in the cache";
  }
}

TEST_F(ContextTest, CleanUpPopsOpenZonesWithOneLine) {
  createLog();
  ContextPtr context = makeContext();
  // The head of the stack is passed by address because a push replaces it. Two zones are opened so
  // that the log can show one line for the whole stack, not one per zone.
  ASSERT_EQ(zonePush(context.get(), &context->zoneStack, "a"), kStatusOk);
  ASSERT_EQ(zonePush(context.get(), &context->zoneStack, "b"), kStatusOk);
  EXPECT_EQ(xmlCbsCleanUp(context.get()), kStatusOk);
  EXPECT_EQ(context->zoneDepth, 0);
  EXPECT_EQ(context->zoneStack, nullptr);
  // The zones are already popped, so xmlCbsFree finds an empty stack and adds no line of its own
  // about it, unlike in the next test.
  context.reset();
  EXPECT_EQ(readLog(),
            "xmlCbsCreate(): logging starts...\nxmlCbsCleanUp(): imbalanced zone stack!"
            "\nxmlCbsFree(): ...logging ends!\n");
}

TEST_F(ContextTest, FreeingWithOpenZonesWritesBothLines) {
  createLog();
  ContextPtr context = makeContext();
  ASSERT_EQ(zonePush(context.get(), &context->zoneStack, "a"), kStatusOk);
  context.reset();
  // xmlCbsFree reports the open zone first and then runs the clean-up, which reports it again
  // while popping. The two messages are spelled differently, and the comparison is exact.
  EXPECT_EQ(readLog(),
            "xmlCbsCreate(): logging starts...\nxmlCbsFree(): imbalance zone stack!"
            "\nxmlCbsCleanUp(): imbalanced zone stack!\nxmlCbsFree(): ...logging ends!\n");
}

TEST_F(ContextTest, PlantedLinkIsNotFollowed) {
  std::ofstream("target") << "keep";
  std::error_code linkError;
  std::filesystem::create_symlink("target", msg::kLogFileName, linkError);
  // Windows makes links only with a privilege, and neither wine nor the
  // Windows runtime of the cross build makes them at all.
  if (linkError) GTEST_SKIP() << "no symbolic link can be made here: " << linkError.message();
  { ContextPtr context = makeContext(); }
  std::ifstream target("target");
  std::string kept;
  target >> kept;
  // Opening the log empties it, so a link that was followed would have cost the target its text.
  EXPECT_EQ(kept, "keep");
  // is_symlink is also false for a name that does not exist, so this holds whether the link was
  // replaced or just removed.
  EXPECT_FALSE(std::filesystem::is_symlink(msg::kLogFileName));
}

TEST_F(ContextTest, EmitTokenPlacesItsValuesByKindAndReleaseFreesWhatItPlaced) {
  ContextPtr context = makeContext();
  // Stand-ins for the texts of the two blocks handed over: `first` (Q) and
  // `second` (P); the token holds copies of them in its own slot.
  constexpr TstrWord kQ = -101;
  // Both marks are negative so that they cannot be mistaken for the small numbers the table
  // expects in the same words.
  constexpr TstrWord kP = -102;
  struct Case {
    int16_t kind;
    int16_t flag;
    TstrWord text, textLen, flags, dataA, dataB, dataC, dataD;
  };
  // In the TOK_TEXT row one copy of the second text is reached through both text and dataB, and
  // the length 3 stands in textLen and dataA. The flag passed in ends up in dataB for a zone,
  // while for a field 0 sets kFieldFlagNoOverride and 1 leaves the flags clear.
  const Case cases[] = {
      {TOK_TEXT, 0, kP, 3, 0, 3, kP, 0, 0},
      {TOK_PARA, 0, kP, 3, 0, 0, 0, 0, 0},
      {TOK_SENT, 0, kP, 3, 0, 0, 0, 0, 0},
      {TOK_MARKUP, 0, kP, 3, 0, 0, 0, 0, 0},
      {TOK_FIELD, 0, 0, 0, kFieldFlagNoOverride, kQ, 0, 0, kP},
      {TOK_FIELD, 1, 0, 0, 0, kQ, 0, 0, kP},
      {TOK_ZONE, 0, 0, 0, 0, kQ, 0, 0, 0},
      {TOK_ZONE, 1, 0, 0, 0, kQ, 1, 0, 0},
      {TOK_ZONEATTR, 0, 0, 0, 0, kQ, 0, 3, kP},
  };
  const int32_t start = context->allocCount;
  for (const Case& c : cases) {
    putTokens.clear();
    CountedBlock first = countedCopy(context.get(), "first");
    CountedBlock second = countedCopy(context.get(), "second");
    // The addresses are taken before the blocks are moved away. Afterwards they serve only for
    // comparison and must not be read, since emitToken may have released the blocks.
    const char* firstBlock = first.get();
    const char* secondBlock = second.get();
    // The length 3 is deliberately not that of "second", which has six characters: the token
    // reports the number it was given, while the comparison below finds the whole text copied.
    ASSERT_EQ(emitToken(context.get(), c.kind, std::move(first), std::move(second), 3, c.flag),
              kStatusOk);
    ASSERT_EQ(putTokens.size(), 1u);
    TstrToken* got = putTokens[0];
    auto expectWord = [&](TstrWord word, TstrWord expected, const char* name) {
      SCOPED_TRACE(std::string(name) + " of kind " + std::to_string(c.kind));
      if (expected != kQ && expected != kP) {
        EXPECT_EQ(word, expected);
        return;
      }
      const auto* text = reinterpret_cast<const char*>(word);
      ASSERT_NE(text, nullptr);
      EXPECT_STREQ(text, expected == kQ ? "first" : "second");
      EXPECT_NE(text, expected == kQ ? firstBlock : secondBlock) << "a copy in the token";
      EXPECT_GT(text, reinterpret_cast<const char*>(got)) << "behind the record";
    };
    EXPECT_EQ(got->owner, 77);
    expectWord(reinterpret_cast<TstrWord>(got->text), c.text, "text");
    EXPECT_EQ(got->textLen, static_cast<uint32_t>(c.textLen)) << c.kind;
    EXPECT_EQ(got->flags, c.flags) << c.kind;
    EXPECT_EQ(got->kind, c.kind);
    expectWord(got->dataA, c.dataA, "dataA");
    expectWord(got->dataB, c.dataB, "dataB");
    EXPECT_EQ(got->dataC, c.dataC) << c.kind;
    expectWord(got->dataD, c.dataD, "dataD");
    if (c.text == kP && c.dataB == kP) {
      EXPECT_EQ(got->text, reinterpret_cast<char*>(got->dataB)) << "one copy, two words";
    }
    // What a kind does not place is released at once; the release takes the rest.
    EXPECT_EQ(tokenRelease(context.get(), got), kStatusOk);
    EXPECT_EQ(context->allocCount, start) << c.kind;
  }
  // Kinds that emitToken does not make, among them 300, which no row above uses. It owns the two
  // blocks from the call on, so a refusal has to release them too.
  for (int16_t kind : {TOK_LINE, TOK_FILE, int16_t{300}}) {
    putTokens.clear();
    EXPECT_EQ(emitToken(context.get(), kind, countedCopy(context.get(), "first"),
                        countedCopy(context.get(), "second"), 3, 0),
              kStatusBadArg);
    EXPECT_TRUE(putTokens.empty());
    EXPECT_EQ(context->allocCount, start) << "the refused blocks are released";
  }
  osFaultHeap(1);
  EXPECT_EQ(emitToken(context.get(), TOK_PARA), kStatusNoMemory);
  EXPECT_EQ(emitToken(nullptr, TOK_PARA), kStatusBadArg);
}

// Texts copied into a token's block: the token and its texts are one counted
// block, placed by kind as owned blocks are, and released as one.
TEST_F(ContextTest, CopiedTextsLiveInTheTokensOwnBlock) {
  ContextPtr context = makeContext();
  const int32_t start = context->allocCount;
  struct CopyCase {
    int16_t kind;
    const char* first;
    const char* second;
    const char* firstWord;   // what dataA holds afterwards, or null
    const char* secondWord;  // what text or dataD holds afterwards, or null
  };
  // An empty text and an absent one differ: the row of empty strings expects addresses of empty
  // copies, while a null expects a null word. Markup has room for one text, so its first is
  // dropped.
  const CopyCase cases[] = {
      {TOK_ZONE, "zone", nullptr, "zone", nullptr},
      {TOK_ZONEATTR, "name", "value", "name", "value"},
      {TOK_ZONEATTR, "", "", "", ""},
      {TOK_MARKUP, "ignored", "<a>", nullptr, "<a>"},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.kind);
    // A std::string must not be built from null, so the length comes from an empty one; the null
    // pointer itself is still what tokenMakeCopy receives.
    const std::string first = c.first != nullptr ? c.first : "";
    const std::string second = c.second != nullptr ? c.second : "";
    // Starts as an error, so that kStatusOk afterwards proves the call wrote it.
    int16_t status = kStatusBadArg;
    TstrToken* token = tokenMakeCopy(context.get(), c.kind, {c.first, first.size()},
                                     {c.second, second.size()}, second.size(), 0, &status);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(status, kStatusOk);
    EXPECT_EQ(context->allocCount, start + 1);
    const auto* dataA = reinterpret_cast<const char*>(token->dataA);
    const char* secondText =
        c.kind == TOK_MARKUP ? token->text : reinterpret_cast<const char*>(token->dataD);
    if (c.firstWord != nullptr) {
      EXPECT_STREQ(dataA, c.firstWord);
      EXPECT_NE(dataA, c.first) << "a copy";
    } else {
      EXPECT_EQ(dataA, nullptr);
    }
    if (c.secondWord != nullptr) {
      EXPECT_STREQ(secondText, c.secondWord);
    } else {
      EXPECT_EQ(secondText, nullptr);
    }
    EXPECT_EQ(tokenRelease(context.get(), token), kStatusOk);
    EXPECT_EQ(context->allocCount, start);
  }
  char* room = nullptr;
  int16_t status = kStatusOk;
  TstrToken* tag = tokenMakeRoom(context.get(), TOK_MARKUP, 3, 3, &room, &status);
  ASSERT_NE(tag, nullptr);
  // Three bytes are copied without a terminator, yet the text compares as a C string:
  // tokenMakeRoom has already put the zero behind the room.
  std::memcpy(room, "<b>", 3);
  EXPECT_STREQ(tag->text, "<b>");
  EXPECT_EQ(tag->textLen, 3u);
  EXPECT_EQ(tokenRelease(context.get(), tag), kStatusOk);
  EXPECT_EQ(tokenMakeRoom(context.get(), TOK_ZONEATTR, 3, 3, &room, &status), nullptr);
  EXPECT_EQ(status, kStatusBadArg) << "an attribute has two texts";
  EXPECT_EQ(tokenMakeCopy(context.get(), TOK_LINE, {"a", 1}, {}, 0, 0, &status), nullptr);
  EXPECT_EQ(status, kStatusBadArg);
  osFaultHeap(1);
  EXPECT_EQ(emitTokenCopy(context.get(), TOK_ZONE, {"z", 1}, {}, 0, 0), kStatusNoMemory);
  EXPECT_EQ(context->allocCount, start);
}

// Whether `token` and its slot of `bytes` lie inside the carved part of one
// of the context's slabs.
bool insideASlab(const xmlCbs* context, const TstrToken* token, size_t bytes) {
  const char* at = reinterpret_cast<const char*>(token);
  for (const TokenSlab* slab = context->tokenSlabs.index.all; slab != nullptr; slab = slab->next) {
    // A slab is carved from slots up to bump, and the rest up to end is free. The token's whole
    // length has to lie below bump, or a later token could be carved over its tail.
    if (at >= slab->slots && at + bytes <= slab->bump && slab->bump <= slab->end) return true;
  }
  return false;
}

// A start tag's tokens made in a run are the tokens made one by one, whatever
// room was opened: all of it, none, too little for the last token, a slab
// nearly full, or faults in use (the run then takes nothing and each token is
// an allocation that can fail).
TEST_F(ContextTest, TokensOfARunAreTheTokensMadeOneByOne) {
  const TokenText zone{"zone", 4};
  const TokenText name{"id", 2};
  const TokenText value{"v1", 2};
  // Exactly the room for the four tokens made below: two zones, one attribute and one markup of
  // three bytes. The lengths here and in those calls must change together.
  const size_t allBytes = 2 * TokenRun::zoneBytes(zone.length) +
                          TokenRun::zoneAttrBytes(name.length, value.length) +
                          TokenRun::markupBytes(3);
  struct RunCase {
    const char* what;
    size_t below;   // small tokens carved first until the current slab has less room, or 0
    size_t opened;  // bytes asked for
    bool opens;
  };
  // `opens` is the answer expected from TokenRun::open alone. Where it is false, or the room is
  // too small, the four tokens must still be made and come out the same.
  const RunCase cases[] = {
      {"all opened", 0, allBytes, true},
      {"nothing opened", 0, 0, true},
      {"the markup does not fit", 0, allBytes - TokenRun::markupBytes(3), true},
      {"more than a large slot", 0, kLargeSlot + 1, false},
      {"a slab nearly full", allBytes, allBytes, false},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    ContextPtr context = makeContext();
    const int32_t start = context->allocCount;
    int16_t status = kStatusOk;
    // A token first, so that the stream has a slab to carve from.
    std::vector<TstrToken*> filler{
        tokenMakeCopy(context.get(), TOK_ZONE, zone, {}, 0, kZoneEnd, &status)};
    // Carves small tokens until the current slab has fewer than `below` free bytes, so that a run
    // of that size no longer fits. They stay alive until the end, which keeps the room taken.
    while (c.below != 0 && static_cast<size_t>(context->tokenSlabs.current->end -
                                               context->tokenSlabs.current->bump) >= c.below) {
      filler.push_back(tokenMakeCopy(context.get(), TOK_ZONE, zone, {}, 0, 0, &status));
      ASSERT_NE(filler.back(), nullptr);
    }
    TokenRun run(context.get());
    EXPECT_EQ(run.open(c.opened), c.opens && context->tokenSlabs.current != nullptr);
    // The elements of a braced list are evaluated from left to right, so the tokens are carved in
    // the order written, which the check of neighbours relies on.
    TstrToken* made[4] = {run.zone(zone, kZoneEnd, &status), run.zone(zone, kZoneBegin, &status),
                          run.zoneAttr(name, value, &status), nullptr};
    char* room = nullptr;
    made[3] = run.markup(3, &room, &status);
    ASSERT_NE(made[3], nullptr);
    // The room is filled before `room` is used again for the token made alone; after that call the
    // pointer leads elsewhere.
    std::memcpy(room, "<a>", 3);
    TstrToken* alone[4] = {tokenMakeCopy(context.get(), TOK_ZONE, zone, {}, 0, kZoneEnd, &status),
                           tokenMakeCopy(context.get(), TOK_ZONE, zone, {}, 0, kZoneBegin, &status),
                           tokenMakeCopy(context.get(), TOK_ZONEATTR, name, value,
                                         static_cast<TstrWord>(value.length), 0, &status),
                           tokenMakeRoom(context.get(), TOK_MARKUP, 3, 3, &room, &status)};
    ASSERT_NE(alone[3], nullptr);
    std::memcpy(room, "<a>", 3);
    const size_t bytes[4] = {TokenRun::zoneBytes(4), TokenRun::zoneBytes(4),
                             TokenRun::zoneAttrBytes(2, 2), TokenRun::markupBytes(3)};
    for (size_t i = 0; i < 4; ++i) {
      ASSERT_NE(made[i], nullptr);
      ASSERT_NE(alone[i], nullptr);
      EXPECT_TRUE(insideASlab(context.get(), made[i], bytes[i])) << i;
      EXPECT_EQ(made[i]->kind, alone[i]->kind);
      EXPECT_EQ(made[i]->owner, alone[i]->owner);
      EXPECT_EQ(made[i]->flags, alone[i]->flags);
      EXPECT_EQ(made[i]->textLen, alone[i]->textLen);
      EXPECT_EQ(made[i]->dataB, alone[i]->dataB);
      EXPECT_EQ(made[i]->dataC, alone[i]->dataC);
      EXPECT_EQ(made[i]->text == nullptr ? "" : std::string(made[i]->text),
                alone[i]->text == nullptr ? "" : std::string(alone[i]->text));
      // These two words hold addresses of copied texts, which differ between the two sets, so the
      // texts are compared. dataB and dataC hold plain values in these kinds and are compared
      // directly above.
      for (auto word : {&TstrToken::dataA, &TstrToken::dataD}) {
        const auto* mine = reinterpret_cast<const char*>(made[i]->*word);
        const auto* theirs = reinterpret_cast<const char*>(alone[i]->*word);
        EXPECT_EQ(mine == nullptr, theirs == nullptr);
        if (mine != nullptr && theirs != nullptr) {
          EXPECT_STREQ(mine, theirs);
        }
      }
    }
    // Only a run with room for all four promises neighbours: each token then starts where the one
    // before it ends, with no gap. Tokens that fall back to single making may lie elsewhere.
    if (c.opens && c.below == 0 && c.opened == allBytes) {
      for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(reinterpret_cast<char*>(made[i]),
                  reinterpret_cast<char*>(made[i - 1]) + bytes[i - 1])
            << "carved one after another";
      }
    }
    for (TstrToken* token : made) EXPECT_EQ(tokenRelease(context.get(), token), kStatusOk);
    for (TstrToken* token : alone) EXPECT_EQ(tokenRelease(context.get(), token), kStatusOk);
    for (TstrToken* token : filler) EXPECT_EQ(tokenRelease(context.get(), token), kStatusOk);
    EXPECT_EQ(context->allocCount, start);
  }
  // Under fault injection nothing is opened, and each token can fail as any other.
  ContextPtr context = makeContext();
  int16_t status = kStatusOk;
  // Gives the stream a slab with room, so that the refusal below is due to the armed failure and
  // not to a missing slab.
  TstrToken* first = tokenMakeCopy(context.get(), TOK_ZONE, zone, {}, 0, kZoneEnd, &status);
  ASSERT_NE(first, nullptr);
  TokenRun run(context.get());
  osFaultHeap(1);
  // The refused open must not use up the armed failure: the zone made next is the request that has
  // to fail with kStatusNoMemory.
  EXPECT_FALSE(run.open(allBytes));
  EXPECT_EQ(run.zone(zone, kZoneEnd, &status), nullptr);
  EXPECT_EQ(status, kStatusNoMemory);
  osFaultHeap(0);
  EXPECT_EQ(tokenRelease(context.get(), first), kStatusOk);
}

// A host stream object whose filter stream keeps made tokens.
struct HostStream {
  TstrWord words[TSTR_STREAM_WORDS] = {};
  HostStream() {
    // TstrNew reads the host's ops and handle from these words, so they are filled in first. The 5
    // is what the context must later show as hostHandle.
    words[TSTR_STREAM_OPS] = reinterpret_cast<TstrWord>(&kKeepOps);
    words[TSTR_STREAM_SELF] = 5;
    EXPECT_EQ(TstrNew(words), kStatusNewOk);
  }
  ~HostStream() { TstrFree(words); }
  xmlCbs* context() const {
    return reinterpret_cast<FilterStream*>(words[TSTR_STREAM_PRIVATE])->context;
  }
};

TEST_F(ContextTest, TokenFreeReleasesThePayloadByKind) {
  HostStream stream;
  xmlCbs* context = stream.context();
  const int32_t start = context->allocCount;
  auto block = [&] { return countedCopy(context, "v"); };
  putTokens.clear();
  ASSERT_EQ(emitToken(context, TOK_TEXT, {}, block(), 1, 0), kStatusOk);
  ASSERT_EQ(emitToken(context, TOK_MARKUP, {}, block(), 1, 0), kStatusOk);
  ASSERT_EQ(emitToken(context, TOK_PARA), kStatusOk);
  ASSERT_EQ(emitToken(context, TOK_FIELD, block(), block(), 1, 0), kStatusOk);
  ASSERT_EQ(emitToken(context, TOK_ZONE, block(), {}, 0, 0), kStatusOk);
  ASSERT_EQ(emitToken(context, TOK_ZONEATTR, block(), block(), 1, 0), kStatusOk);
  // Goes through the host's entry point, which finds the context from the stream words, where the
  // tests above call tokenRelease with the context directly.
  for (TstrToken* token : putTokens) EXPECT_EQ(TstrTokenFree(stream.words, token), kStatusOk);
  EXPECT_EQ(context->allocCount, start);

  EXPECT_EQ(TstrTokenFree(stream.words, nullptr), kStatusOk);
  TstrToken upstream{};
  // A token of a kind the filter never makes, lying on the stack: it must be refused, as releasing
  // it would free memory that is not from the heap.
  upstream.kind = TOK_LINE;
  EXPECT_EQ(TstrTokenFree(stream.words, &upstream), kStatusBadArg);
}

TEST_F(ContextTest, TokenOutlivingItsStreamIsReleasedWithTheHeap) {
  // Declared outside the stream because it has to outlive it: once TstrFree has run, the driver is
  // what still links the words to the token.
  FilterDriver driver{};
  TstrWord words[TSTR_STREAM_WORDS] = {};
  words[TSTR_STREAM_OPS] = reinterpret_cast<TstrWord>(&kKeepOps);
  words[TSTR_STREAM_DRIVER] = reinterpret_cast<TstrWord>(&driver);
  ASSERT_EQ(TstrNew(words), kStatusNewOk);
  putTokens.clear();
  xmlCbs* context = reinterpret_cast<FilterStream*>(words[TSTR_STREAM_PRIVATE])->context;
  ASSERT_EQ(emitToken(context, TOK_MARKUP, {}, countedCopy(context, "<a>"), 3, 0), kStatusOk);
  TstrToken* kept = putTokens.at(0);
  TstrFree(words);
  // The stream is gone (its private word is null); the leak check proves the release.
  EXPECT_EQ(TstrTokenFree(words, kept), kStatusOk);
  EXPECT_EQ(TstrTokenFree(words, kept), kStatusBadArg) << "taken back once";
  orphansFree(&driver);
}

TEST_F(ContextTest, NewStreamTakesTheHostWords) {
  HostStream stream;
  xmlCbs* context = stream.context();
  EXPECT_EQ(context->hostHandle, 5);
  EXPECT_EQ(context->hostOps, &kKeepOps);
  // The fixture's folder is empty, so there is no log file to open.
  EXPECT_EQ(context->logFile, kOsNoFile);
  EXPECT_EQ(context->stream, reinterpret_cast<FilterStream*>(stream.words[TSTR_STREAM_PRIVATE]));
  // HostStream's destructor calls TstrFree on the same words again. The private word set to zero
  // here is what makes that second call harmless.
  TstrFree(stream.words);
  EXPECT_EQ(stream.words[TSTR_STREAM_PRIVATE], 0);
}

TEST_F(ContextTest, MemoryRunningOutWhileAStreamIsMadeLeavesNothing) {
  // Moves the failure one allocation further each time, so that each stage of making a stream is
  // broken in turn. Once k exceeds the allocations TstrNew needs, it succeeds, and the stream is
  // freed.
  for (uint64_t k = 1; k <= 4; ++k) {
    TstrWord words[TSTR_STREAM_WORDS] = {};
    osFaultHeap(k);
    const int16_t made = TstrNew(words);
    // Disarmed at once, so that a failure TstrNew did not reach cannot hit a later allocation.
    osFaultHeap(0);
    if (made == kStatusNewOk) {
      TstrFree(words);
      continue;
    }
    EXPECT_EQ(made, kStatusNoMemory) << k;
    EXPECT_EQ(words[TSTR_STREAM_PRIVATE], 0) << k;
  }
}

}  // namespace
