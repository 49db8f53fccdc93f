// Tests of the host library itself: module loading and table checks, the
// upstream scripts and the ledger of a stream, and the text rendering that
// every other test compares against.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tstr_host.h"

namespace tstrhost {
namespace {

// ---------------------------------------------------------------- loading

TEST(FilterModuleLoad, MissingFileNamesThePath) {
  // Only the start of the message is compared, because the reason that the system's loader gives
  // differs between platforms.
  const std::string path = "/nonexistent/dir/flt_xml.so";
  std::string error;
  EXPECT_EQ(FilterModule::load(path, &error), nullptr);
  EXPECT_NE(error.find("cannot load " + path), std::string::npos) << error;
}

TEST(FilterModuleLoad, LibraryWithoutTableFunctionIsRefused) {
  // A library that every process of the system can load.
#ifdef _WIN32
  const std::string library = "kernel32.dll";
#else
  // The library itself loads, so the refusal has to come from the search for the exported
  // function. That message has no text from the system in it and can be compared whole.
  const std::string library = "libm.so.6";
#endif
  std::string error;
  EXPECT_EQ(FilterModule::load(library, &error), nullptr);
  EXPECT_EQ(error, library + " does not export flt_xml");
}

TEST(FilterModuleLoad, NullErrorPointerIsAllowed) {
  // The load must fail here, since only a failure has a message to write through the pointer.
  EXPECT_EQ(FilterModule::load("/nonexistent/flt_xml.so", nullptr), nullptr);
}

// A well-formed driver table whose functions are the numbers 0x100 + entry.
using Table = std::array<TstrWord, TSTR_TABLE_WORDS>;

// The position in this list sets the function number in goodTable(): DriverNew is 0x100,
// TstrService 0x104 and TstrCapabilities 0x107. The checks on the entries below rely on this
// order.
constexpr std::array<const char*, TSTR_TABLE_ENTRIES> kNames = {
    "DriverNew",   "DriverFree",    "TstrNew",  "TstrInit",
    "TstrService", "TstrTokenFree", "TstrFree", "TstrCapabilities"};

// The word holds the address and not a copy, so the text has to outlive the table. String literals
// do.
TstrWord word(const char* text) { return reinterpret_cast<TstrWord>(text); }

// Words 0 to 2 are the header. Entry i has its name at word 3 + 2i and its function at 4 + 2i, so
// eight entries fill words 3 to 18. Word 19 stays zero from the initialisation and is the null
// name that ends the table.
Table goodTable() {
  Table table = {};
  table[0] = word("TstrIOFilter");
  table[1] = word("Multithreading");
  table[2] = 2;
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    table[3 + 2 * i] = word(kNames[i]);
    table[4 + 2 * i] = static_cast<TstrWord>(0x100 + i);
  }
  return table;
}

struct TableCase {
  const char* what;
  // Gets a new well-formed table each time, so a row states only what differs and cannot affect
  // the next row.
  std::function<void(Table&)> change;
  const char* error;  // empty: the table is accepted
};

TEST(ReadDriverTable, ChecksHeaderPairsAndEnd) {
  // The word numbers follow from the layout: 9 is the name of TstrInit (3 + 2 * 3), 12 the
  // function of TstrService (4 + 2 * 4), 15 the name of TstrFree and 17 that of TstrCapabilities.
  // Writing DriverNew into word 15 also removes TstrFree, yet the expected message is the one
  // about the duplicate, so that has to be reported ahead of a missing entry.
  const std::vector<TableCase> cases = {
      {"well formed", [](Table&) {}, ""},
      {"pairs in another order",
       [](Table& t) {
         // Name and function move together. With the names alone swapped, DriverNew would carry
         // 0x107 and the check for 0x100 below would fail.
         std::swap(t[3], t[17]);
         std::swap(t[4], t[18]);
       },
       ""},
      {"early end drops an entry", [](Table& t) { t[17] = 0; },
       "entry TstrCapabilities missing from driver table of test.so"},
      {"unknown name instead of TstrInit", [](Table& t) { t[9] = word("TstrInitialise"); },
       "entry TstrInit missing from driver table of test.so"},
      {"lower-case entry name", [](Table& t) { t[3] = word("drivernew"); },
       "entry DriverNew missing from driver table of test.so"},
      {"wrong driver kind", [](Table& t) { t[0] = word("TstrOutFilter"); },
       "driver table of test.so: word 0 is \"TstrOutFilter\", expected \"TstrIOFilter\""},
      {"null driver kind", [](Table& t) { t[0] = 0; },
       "driver table of test.so: word 0 is (null), expected \"TstrIOFilter\""},
      {"wrong threading keyword", [](Table& t) { t[1] = word("Singlethreading"); },
       "driver table of test.so: word 1 is \"Singlethreading\", expected \"Multithreading\""},
      {"wrong version", [](Table& t) { t[2] = 3; },
       "driver table of test.so: word 2 is 3, expected 2"},
      {"entry twice", [](Table& t) { t[15] = word("DriverNew"); },
       "entry DriverNew appears twice in driver table of test.so"},
      {"entry without function", [](Table& t) { t[12] = 0; },
       "entry TstrService has a null function in driver table of test.so"},
      {"no null name at word 19", [](Table& t) { t[19] = word("Extra"); },
       "driver table of test.so is not ended by a null name at word 19"},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.what);
    Table table = goodTable();
    c.change(table);
    DriverEntries entries;
    std::vector<std::string> names;
    std::string error;
    const bool accepted = readDriverTable(table.data(), "test.so", &entries, &names, &error);
    // An empty expected message stands for acceptance, so this and the next line also require that
    // an accepted table leaves the error string empty.
    EXPECT_EQ(accepted, std::string(c.error).empty());
    EXPECT_EQ(error, c.error);
    if (!accepted) continue;
    // Each entry is found by its name, wherever its pair stands.
    for (std::size_t pair = 0; pair < names.size(); ++pair) {
      // The names are reported in table order, not in a fixed one: for the swapped table the first
      // must be TstrCapabilities.
      EXPECT_STREQ(names[pair].c_str(), reinterpret_cast<const char*>(table[3 + 2 * pair]));
    }
    // The functions are numbers and must not be called; they are only compared. They stay the same
    // for the swapped table, which shows that lookup goes by name and not by position.
    EXPECT_EQ(reinterpret_cast<TstrWord>(entries.driverNew), 0x100);
    EXPECT_EQ(reinterpret_cast<TstrWord>(entries.tstrService), 0x104);
    EXPECT_EQ(reinterpret_cast<TstrWord>(entries.tstrCapabilities), 0x107);
  }
}

TEST(ReadDriverTable, NullTableIsRefused) {
  std::string error;
  // The two output pointers are null as well, so the table has to be refused before anything is
  // written through them.
  EXPECT_FALSE(readDriverTable(nullptr, "test.so", nullptr, nullptr, &error));
  EXPECT_EQ(error, "null driver table from test.so");
}

// ---------------------------------------------------------------- scripts

// A script as one line, e.g. `text "ab"|line "c"|eof`.
std::string describe(const std::vector<Upstream>& steps) {
  std::string out;
  for (const Upstream& step : steps) {
    if (!out.empty()) out += "|";
    // Null and failing steps are told apart by their action first; the kind is read only for steps
    // that deliver a token.
    if (step.action == UpstreamAction::kNullToken) {
      out += "null";
    } else if (step.action == UpstreamAction::kFail) {
      out += "fail " + std::to_string(step.status);
    } else if (step.kind == TSTR_TOK_TEXT) {
      out += "text \"" + escapeBytes(step.bytes) + "\"";
    } else if (step.kind == TSTR_TOK_LINE) {
      // line0 marks a line whose token is to carry no measured length, so that scripts differing
      // only in this do not look alike.
      out += (step.measured ? "line \"" : "line0 \"") + escapeBytes(step.bytes) + "\"";
    } else if (step.kind == TSTR_TOK_FILE) {
      out += "file " + step.bytes + " " + std::to_string(step.dataB) + " " +
             std::to_string(step.dataC);
    } else if (step.kind == TSTR_TOK_EOF) {
      out += "eof";
    } else if (step.kind == TSTR_TOK_EOD) {
      out += "eod";
    } else {
      out += "pass " + std::to_string(step.kind);
    }
  }
  return out;
}

TEST(UpstreamScripts, CutDocumentsAsAsked) {
  struct Case {
    std::vector<Upstream> steps;
    const char* expected;
  };
  // Chunks of 3 cut "abcdefg" into abc, def and g, and a chunk size of 0 counts as 1. deliverBytes
  // takes offsets in any order: {4, 2} cuts "abcdef" into ab, cd and ef. A repeated offset, or one
  // past the end, gives an empty text token. In deliverLines the final line feed makes no extra
  // line, an empty line in the middle is kept, and a carriage return stays part of its line.
  const std::vector<Case> cases = {
      {deliverWhole("<a/>"), "text \"<a/>\"|eof"},
      {deliverWhole("<a/>", End::kNull), "text \"<a/>\"|null"},
      {deliverWhole("<a/>", End::kEod), "text \"<a/>\"|eod"},
      {deliverChunks("abcdefg", 3), "text \"abc\"|text \"def\"|text \"g\"|eof"},
      {deliverChunks("abc", 0), "text \"a\"|text \"b\"|text \"c\"|eof"},
      {deliverChunks("", 4), "eof"},
      {deliverBytes("abcdef", {4, 2}), "text \"ab\"|text \"cd\"|text \"ef\"|eof"},
      {deliverBytes("abc", {1, 1}), "text \"a\"|text \"\"|text \"bc\"|eof"},
      {deliverBytes("abc", {9}), "text \"abc\"|text \"\"|eof"},
      {deliverBytes("abc", {}), "text \"abc\"|eof"},
      {deliverLines("<a>\n x\n</a>\n"), "line \"<a>\"|line \" x\"|line \"</a>\"|eof"},
      {deliverLines("a\n\nb"), "line \"a\"|line \"\"|line \"b\"|eof"},
      {deliverLines("a\r\nb", End::kNull, false), "line0 \"a\\r\"|line0 \"b\"|null"},
      {deliverFile("/d/x.xml", 5, 7, End::kEod), "file /d/x.xml 5 7|eod"},
      {{Upstream::passThrough(300), Upstream::fail(-9)}, "pass 300|fail -9"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(c.steps), c.expected);
}

// ---------------------------------------------------------------- made tally

// Every made kind has a count of its own; kinds outside the table's range
// (an end kind, a negative or a large one) are counted together as others.
TEST(MadeTallyCounts, EachKindInRangeAndTheRestTogether) {
  MadeTally tally;
  // Twelve kinds are added. TSTR_TOK_EOF, 255, 384, -32768 and 32767 lie outside the range 256 to
  // 383 and make up the 5 others; 256 and 383 are its two edges and are counted on their own.
  const std::vector<int16_t> added = {
      TSTR_TOK_ZONE,     TSTR_TOK_ZONE, TSTR_TOK_TEXT, TSTR_TOK_FIELD, TSTR_TOK_EOF, 255, 384,
      TSTR_TOK_ZONEATTR, 256,           383,           -32768,         32767};
  for (int16_t kind : added) tally.add(kind);
  struct Case {
    int16_t kind;
    uint64_t count;
  };
  // Asking for a kind outside the range gives the shared count: TSTR_TOK_EOF and 384 were added
  // once each, yet both answer 5.
  const std::vector<Case> cases = {{TSTR_TOK_ZONE, 2},
                                   {TSTR_TOK_TEXT, 1},
                                   {TSTR_TOK_FIELD, 1},
                                   {TSTR_TOK_ZONEATTR, 1},
                                   {TSTR_TOK_MARKUP, 0},
                                   {256, 1},
                                   {383, 1},
                                   {TSTR_TOK_EOF, 5},
                                   {384, 5}};
  for (const Case& c : cases) EXPECT_EQ(tally.of(c.kind), c.count) << c.kind;
  EXPECT_EQ(tally.others(), 5u);
  std::vector<std::pair<int16_t, uint64_t>> visited;
  tally.forEach([&visited](int16_t kind, uint64_t count) { visited.emplace_back(kind, count); });
  // The visit goes up by kind and leaves out kinds with a zero count, such as TSTR_TOK_MARKUP. The
  // others come last, under the number just below the first kind, which no counted kind can have.
  const std::vector<std::pair<int16_t, uint64_t>> expected = {{256, 1},
                                                              {TSTR_TOK_TEXT, 1},
                                                              {TSTR_TOK_FIELD, 1},
                                                              {TSTR_TOK_ZONE, 2},
                                                              {TSTR_TOK_ZONEATTR, 1},
                                                              {383, 1},
                                                              {MadeTally::kFirstKind - 1, 5}};
  EXPECT_EQ(visited, expected);
  tally.clear();
  visited.clear();
  tally.forEach([&visited](int16_t kind, uint64_t count) { visited.emplace_back(kind, count); });
  EXPECT_TRUE(visited.empty());
}

// ---------------------------------------------------------------- ledger

// The stream's ops are driven by hand here, playing the filter, to check what
// the stream ahead delivers and how the ledger counts hand-backs.
class StreamLedger : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module_ = FilterModule::load(FLT_XML_MODULE, &error);
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the members
    // below without checking them.
    ASSERT_NE(module_, nullptr) << error;
    driver_ = std::make_unique<Driver>(*module_);
    stream_ = std::make_unique<Stream>(*module_, *driver_);
    // The operations are taken from the stream object's own word, so the calls in these tests go
    // through the table that the stream offers.
    ops_ = reinterpret_cast<const TstrStreamOps*>(stream_->object()[TSTR_STREAM_OPS]);
  }

  TstrToken* pull(int16_t expectStatus = TSTR_STATUS_OK) {
    // Starts from a pointer that is neither null nor valid: a null result then proves that
    // getToken wrote it, also when it returns a failure.
    TstrToken* token = reinterpret_cast<TstrToken*>(1);
    EXPECT_EQ(ops_->getToken(stream_->self(), &token), expectStatus);
    return token;
  }

  // Members are destroyed in reverse order, so the stream goes first, then its driver, and the
  // module last. Moving these declarations would change that. ops_ owns nothing.
  std::unique_ptr<FilterModule> module_;
  std::unique_ptr<Driver> driver_;
  std::unique_ptr<Stream> stream_;
  const TstrStreamOps* ops_ = nullptr;
};

TEST_F(StreamLedger, DeliversScriptedTokensAndCountsHandBacks) {
  // Seven steps, but only five deliver a token; the failure and the null are left out of the
  // delivered count checked below.
  stream_->script({Upstream::text("ab"), Upstream::line("cd", false), Upstream::file("/p/q", 3, 4),
                   Upstream::passThrough(300, 1, 2, 3, 4), Upstream::fail(-7), Upstream::endNull(),
                   Upstream::eof()});

  TstrToken* text = pull();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->kind, TSTR_TOK_TEXT);
  // A text token has its length in dataA and the address of its bytes in dataB, with no text
  // pointer. The comparison takes exactly two bytes and does not rely on a terminator.
  EXPECT_EQ(text->dataA, 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text->dataB), 2), "ab");
  EXPECT_EQ(text->text, nullptr);
  EXPECT_EQ(text->owner, stream_->upstreamOwner());
  EXPECT_NE(text->owner, stream_->self());

  TstrToken* line = pull();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->kind, TSTR_TOK_LINE);
  // The script asked for an unmeasured line, so the length is 0 although the text is there, ended
  // by a null.
  EXPECT_EQ(line->textLen, 0u);
  EXPECT_STREQ(line->text, "cd");

  TstrToken* file = pull();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->kind, TSTR_TOK_FILE);
  EXPECT_STREQ(reinterpret_cast<const char*>(file->dataA), "/p/q");
  EXPECT_EQ(file->dataB, 3);
  EXPECT_EQ(file->dataC, 4);

  TstrToken* other = pull();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->kind, 300);
  EXPECT_EQ(other->dataD, 4);

  EXPECT_EQ(pull(-7), nullptr);
  EXPECT_EQ(pull(), nullptr);
  TstrToken* eof = pull();
  ASSERT_NE(eof, nullptr);
  EXPECT_EQ(eof->kind, TSTR_TOK_EOF);
  // The script is used up after eof. One more pull still gives status OK with a null token, and is
  // counted as a pull past the end.
  EXPECT_EQ(pull(), nullptr);
  EXPECT_EQ(stream_->pullsPastEnd(), 1u);

  ops_->freeToken(line);
  ops_->freeToken(text);
  ops_->putToken(stream_->self(), other);
  // Three of the five are back at this point; the file and eof tokens are still out.
  EXPECT_EQ(stream_->unreturnedCount(), 2u);
  ops_->freeToken(file);
  ops_->putToken(stream_->self(), eof);
  // Putting a null is recorded in the token list but is no hand-back, so the expected ledger has
  // five entries while the listing ends with a null line.
  ops_->putToken(stream_->self(), nullptr);

  EXPECT_EQ(stream_->deliveredCount(), 5u);
  const std::vector<HandBack> expected = {{1, HandBackRoute::kFreeToken},
                                          {0, HandBackRoute::kFreeToken},
                                          {3, HandBackRoute::kPutToken},
                                          {2, HandBackRoute::kFreeToken},
                                          {4, HandBackRoute::kPutToken}};
  EXPECT_EQ(stream_->handBacks(), expected);
  EXPECT_EQ(stream_->ledgerProblems(), "");
  // Only tokens given to putToken are listed; the three that were freed do not appear. The
  // pass-through token is therefore the first, and its dataC is the 3 from the script.
  EXPECT_EQ(renderTokens(stream_->tokens()), "pass 300\neof\nnull\n");
  EXPECT_EQ(stream_->tokens()[0].dataC, 3);
}

TEST_F(StreamLedger, ReportsTokensNotReturnedOrReturnedTwice) {
  // Gives "ab", "cd" and eof, of which two are pulled. The first is freed twice and the second
  // kept, so one token is missing. The second free counts as a stray operation and not as a double
  // hand-back, hence the 0 in the message.
  stream_->script(deliverChunks("abcd", 2));
  TstrToken* first = pull();
  pull();
  ops_->freeToken(first);
  ops_->freeToken(first);
  EXPECT_EQ(stream_->strayCount(), 1u);
  EXPECT_EQ(stream_->ledgerProblems(),
            "upstream tokens never handed back: 1; "
            "upstream tokens handed back more than once: 0; 1 stray token operations");
}

TEST_F(StreamLedger, ForeignTokensAndUnknownStreamsAreCounted) {
  TstrToken foreign{};
  foreign.kind = 300;
  ops_->putToken(stream_->self(), &foreign);
  EXPECT_EQ(stream_->strayCount(), 1u);

  // The count belongs to the class and not to this stream, so the test compares the growth and not
  // the total.
  const std::size_t unknownBefore = Stream::unknownOpsCalls();
  TstrToken* next = nullptr;
  EXPECT_EQ(ops_->getToken(stream_->self() + 3, &next), TSTR_STATUS_BAD_ARG);
  EXPECT_EQ(next, nullptr);
  // freeToken takes no stream, so a token that no stream delivered can only go to the shared
  // count. Together with the getToken call on an unknown stream this makes the 2 expected below.
  ops_->freeToken(&foreign);
  EXPECT_EQ(Stream::unknownOpsCalls(), unknownBefore + 2);
}

// One driver shared by streams on two threads: the error log and the ledgers
// stay whole.
TEST_F(StreamLedger, StreamsOnSeveralThreadsShareOneDriver) {
  constexpr int kDocuments = 20;
  const auto serve = [this](std::size_t* problems) {
    // Each call makes its own stream and works on that alone; what the threads share is the module
    // and the driver with its error log.
    Stream stream(*module_, *driver_);
    for (int doc = 0; doc < kDocuments; ++doc) {
      // The element a is never closed, so each document gives at least one error. That is what
      // lets the test expect no fewer than 20 for a run.
      stream.script(deliverChunks("<doc><a>text</doc>", 3));
      stream.service();
    }
    *problems = stream.ledgerProblems().size() + stream.unreturnedCount();
  };
  // Starts at 1, as do the two below, so a run that never stored its result would not pass for one
  // without problems.
  std::size_t single = 1;
  serve(&single);
  EXPECT_EQ(single, 0u);
  // The errors of one run on a single thread are the measure: two threads must together record
  // exactly twice as many, so a lost or doubled report shows. The log is cleared before the
  // threads start to keep this run out of the sum.
  const std::size_t perRun = driver_->errors().size();
  EXPECT_GE(perRun, static_cast<std::size_t>(kDocuments));
  driver_->clearErrors();

  std::size_t problemsA = 1;
  std::size_t problemsB = 1;
  std::thread a(serve, &problemsA);
  std::thread b(serve, &problemsB);
  // Both threads must have ended before their results and the error log are read.
  a.join();
  b.join();
  EXPECT_EQ(problemsA, 0u);
  EXPECT_EQ(problemsB, 0u);
  EXPECT_EQ(driver_->errors().size(), 2 * perRun);
}

TEST(ErrorCallback, RecordsReportsAndCountsNullArguments) {
  ErrorLog log;
  recordErrorCallback(&log, TSTR_LEVEL_ERROR, "bad\tthing");
  recordErrorCallback(&log, TSTR_LEVEL_ENTITY, nullptr);
  EXPECT_EQ(renderErrors(log.records()), "error 2: bad\\tthing\nerror 4: (null)\n");
  // This count is shared by the whole process, so only its growth is compared. A report without a
  // log has nowhere to be recorded and is merely counted.
  const std::size_t before = nullArgErrorCalls();
  recordErrorCallback(nullptr, TSTR_LEVEL_ERROR, "lost");
  EXPECT_EQ(nullArgErrorCalls(), before + 1);
  log.clear();
  EXPECT_TRUE(log.records().empty());
}

// ---------------------------------------------------------------- rendering

TEST(EscapeBytes, MakesEveryByteVisible) {
  struct Case {
    std::string in;
    const char* out;
  };
  const std::vector<Case> cases = {
      {"plain text <a b='1'>", "plain text <a b='1'>"},
      {"back\\slash", "back\\\\slash"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {std::string("\0\x01\x1f", 3), "\\x00\\x01\\x1f"},
      {"\x7f\x80\xff", "\\x7f\\x80\\xff"},
      {"caf\xc3\xa9", "caf\\xc3\\xa9"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(escapeBytes(c.in), c.out) << c.out;
}

// Builders of recorded tokens, as putToken would record them.
RecordedToken made(int16_t kind) {
  RecordedToken token;
  token.kind = kind;
  // Sets apart a token made by the filter from one passed on: the same kind, TSTR_TOK_TEXT, is
  // listed as text when made and as "pass 258" when passed.
  token.made = true;
  return token;
}

RecordedToken zone(const char* name, TstrWord dataB) {
  RecordedToken token = made(TSTR_TOK_ZONE);
  token.name = name;
  token.dataB = dataB;
  return token;
}

RecordedToken withValue(int16_t kind, const char* name, const char* value, TstrWord dataC,
                        uint8_t flags) {
  // dataC matters for attributes, where it is the value's length, and flags for fields, where the
  // bit of value 4 decides: 4 and 5 list a plain field, 0 and 1 an override.
  RecordedToken token = made(kind);
  token.name = name;
  token.value = value;
  token.dataC = dataC;
  token.flags = flags;
  return token;
}

RecordedToken text(int16_t kind, std::string bytes, bool textIsDataB) {
  RecordedToken token = made(kind);
  token.text = std::move(bytes);
  // Says whether the text pointer and dataB agree; when they do not, a text token's line ends in
  // "!dataB".
  token.textIsDataB = textIsDataB;
  return token;
}

RecordedToken passed(int16_t kind) {
  RecordedToken token;
  token.kind = kind;
  return token;
}

TEST(RenderToken, OneLinePerKind) {
  RecordedToken nullToken;
  nullToken.isNull = true;
  RecordedToken nullName = zone("", 0);
  // A string member cannot be null, so a separate flag tells a null name, listed as (null), from
  // an empty one. The value has a flag of its own for the same purpose.
  nullName.nameNull = true;
  RecordedToken nullValue = withValue(TSTR_TOK_FIELD, "f", "", 0, 4);
  nullValue.valueNull = true;

  struct Case {
    RecordedToken token;
    const char* line;
  };
  // In a zone's dataB the low 16 bits give the direction, 0 for begin and 1 for end, and the whole
  // word is added when anything else is set: 0x10001 is still an end, but 2 is neither and gives
  // "zone?". An attribute's length is shown only when it differs from its value: 5 for the
  // one-byte "7" adds len=5, while 4 for the four bytes x, quote, y and line feed adds nothing.
  const std::vector<Case> cases = {
      {zone("doc", 0), "zone+ doc"},
      {zone("doc", 1), "zone- doc"},
      {zone("doc", 0x10001), "zone- doc dataB=0x10001"},
      {zone("doc", 0x20000), "zone+ doc dataB=0x20000"},
      {zone("doc", 2), "zone? doc dataB=0x2"},
      {zone("a\"b", 0), "zone+ a\\\"b"},
      {nullName, "zone+ (null)"},
      {withValue(TSTR_TOK_ZONEATTR, "id", "7", 1, 0), "attr id=\"7\""},
      {withValue(TSTR_TOK_ZONEATTR, "id", "7", 5, 0), "attr id=\"7\" len=5"},
      {withValue(TSTR_TOK_ZONEATTR, "t", "", 0, 0), "attr t=\"\""},
      {withValue(TSTR_TOK_ZONEATTR, "q", "x\"y\n", 4, 0), "attr q=\"x\\\"y\\n\""},
      {text(TSTR_TOK_MARKUP, R"(<a b="1">)", false), "markup <a b=\\\"1\\\">"},
      {text(TSTR_TOK_MARKUP, "<!-- \n -->", false), "markup <!-- \\n -->"},
      {text(TSTR_TOK_TEXT, "A", true), "text \"A\""},
      {text(TSTR_TOK_TEXT, "A", false), "text \"A\" !dataB"},
      {text(TSTR_TOK_TEXT, std::string("\t\0", 2), true), "text \"\\t\\x00\""},
      {made(TSTR_TOK_PARA), "para"},
      {made(TSTR_TOK_SENT), "sent"},
      {withValue(TSTR_TOK_FIELD, "title", "A B", 0, 4), "field title=\"A B\""},
      {withValue(TSTR_TOK_FIELD, "title", "A", 0, 5), "field title=\"A\""},
      {withValue(TSTR_TOK_FIELD, "title", "A", 0, 0), "field title=\"A\" override"},
      {withValue(TSTR_TOK_FIELD, "title", "A", 0, 1), "field title=\"A\" override"},
      {nullValue, "field f=(null)"},
      {nullToken, "null"},
      {passed(TSTR_TOK_EOF), "eof"},
      {passed(TSTR_TOK_EOD), "eod"},
      {passed(300), "pass 300"},
      {passed(TSTR_TOK_TEXT), "pass 258"},
      {made(TSTR_TOK_EOF), "made -1"},
      {made(999), "made 999"},
  };
  for (const Case& c : cases) EXPECT_EQ(renderToken(c.token), c.line);
}

TEST(RenderTokens, EndsEveryLineWithALineFeed) {
  // No tokens give an empty string, not a lone line feed.
  EXPECT_EQ(renderTokens({}), "");
  EXPECT_EQ(renderTokens(
                {zone("a", 0), text(TSTR_TOK_TEXT, "x", true), zone("a", 1), passed(TSTR_TOK_EOF)}),
            "zone+ a\ntext \"x\"\nzone- a\neof\n");
}

}  // namespace
}  // namespace tstrhost
