// The style.xml loader on a context: which outcomes keep rules and stylePath,
// what is reported, the path limit, failures of files and memory, and the
// handlers of the loader's parser.
#include <expat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <vector>

#include "core/messages.h"
#include "core/zone_stack.h"
#include "style/loader.h"
#include "style/rules.h"
#include "sysenv/os.h"
#include "unit/support/rules_text.h"

namespace {

namespace fs = std::filesystem;

using rulestext::describe;

std::string readFile(const fs::path& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The view's length decides what is written. A view made from a C string ends before its NUL.
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Error reports as "LEVEL: MESSAGE" lines, a line feed inside the message written \n.
int recordError(void* arg, int32_t level, const char* message) {
  std::string& errors = *static_cast<std::string*>(arg);
  errors += std::to_string(level) + ": ";
  // Escaping keeps one report on one line: a message that itself ends in a line feed is recorded
  // with \n written out, then the real line feed that ends the report.
  for (const char* at = message; *at != '\0'; ++at) {
    if (*at == '\n') {
      errors += "\\n";
    } else {
      errors += *at;
    }
  }
  errors += "\n";
  return 0;
}

// A context whose current directory is a fresh temporary one holding the
// debug log, with a driver that records error reports.
class StyleLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/style_loader_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    oldDir_ = fs::current_path();
    // The log is opened by its bare name, so the current directory has to change before logOpen.
    // The tests of one process share that directory, hence oldDir_ for going back.
    fs::current_path(dir_);
    // The old contents let logTail show that opening the log replaced them: the file must begin
    // with kLogStarts, not with this text.
    writeFile(dir_ / msg::kLogFileName, "old contents");
    ASSERT_EQ(xmlCbsCreate(&context_), kStatusOk);
    ASSERT_TRUE(logOpen(context_));
    // Taken after logOpen, so that blocks held by the context and its log do not count as left
    // behind by a load.
    baseline_ = context_->allocCount;
    // The context stores a pointer to the driver, and the driver one to errors_, so both are
    // members that outlive each load.
    driver_ = FilterDriver{recordError, &errors_};
    context_->driver = &driver_;
  }
  void TearDown() override {
    // Faults go off first, since a test that ended early may have left one armed and the clean-up
    // below must not run into it.
    osFaultHeap(0);
    // The loop covers each file operation up to kCount, so a new one placed before kCount is reset
    // too.
    for (int op = 0; op < static_cast<int>(OsFileOp::kCount); ++op) {
      osFaultFile(static_cast<OsFileOp>(op), 0);
    }
    // The pointer is still null when SetUp stopped before the context was made.
    if (context_ != nullptr) {
      // These three are checked before anything is released: a load has to take its parser, its
      // stack entries and its status off the context by itself, on success and on failure.
      EXPECT_EQ(context_->parser, nullptr);
      EXPECT_EQ(context_->zoneStack, nullptr);
      EXPECT_EQ(context_->status, kStatusOk);
      // Rules and stylePath may rightly remain after a load. With them released, the count has to
      // be back at the baseline, and each block above it is a leak of the load.
      styleRulesFree(context_);
      xmlCbsMemFree(context_, context_->stylePath);
      context_->stylePath = nullptr;
      EXPECT_EQ(context_->allocCount, baseline_) << "the load left blocks behind";
      xmlCbsFree(context_);
    }
    // The process leaves the temporary directory before that is removed.
    fs::current_path(oldDir_);
    fs::remove_all(dir_);
  }

  void setStylePath(const std::string& path) {
    xmlCbsMemFree(context_, context_->stylePath);
    // The block comes from the context's counted allocator, because the loader releases stylePath
    // itself when a load fails. It has the full kStylePathSize whatever the path's length.
    context_->stylePath = static_cast<char*>(xmlCbsMalloc(context_, kStylePathSize));
    ASSERT_NE(context_->stylePath, nullptr);
    // Strictly less, so that the NUL copied below still fits.
    ASSERT_LT(path.size(), kStylePathSize);
    std::memcpy(context_->stylePath, path.c_str(), path.size() + 1);
  }
  // Writes style.xml (when given) into the style directory and points stylePath at it.
  void prepare(const char* style) {
    fs::create_directories(styleDir());
    // With null an existing style.xml stays as it is. In a fresh directory there is then none.
    if (style != nullptr) writeFile(styleDir() / "style.xml", style);
    setStylePath(styleDir().string());
  }
  fs::path styleDir() const { return dir_ / "styles"; }
  // What the log received after its first line.
  std::string logTail() const {
    const std::string log = readFile(dir_ / msg::kLogFileName);
    const std::string_view starts = msg::kLogStarts;
    // A log with another beginning gives a text that no case expects, so the comparison fails and
    // its output tells why.
    if (log.compare(0, starts.size(), starts) != 0) return "(log does not begin right)";
    return log.substr(starts.size());
  }

  fs::path dir_;
  fs::path oldDir_;
  xmlCbs* context_ = nullptr;
  int32_t baseline_ = 0;
  FilterDriver driver_{};
  std::string errors_;
};

struct LoadCase {
  const char* name;
  const char* style;  // contents of style.xml; null: no file
  int16_t result;
  // An empty string means an empty rule record, "(no rules)" that the context has no record at
  // all.
  const char* rules;  // describe() afterwards
  // In the table below the path is kept exactly where the result is 0. After a failed load both
  // the path and the rules are gone.
  bool pathKept;
  const char* errors;
  const char* log;  // after the log's first line
};

// The reported pos counts bytes from the start of the file, not columns. In UnclosedElement the
// two lines have 12 and 20 bytes, which makes 32. In MismatchedTag the c of the wrong end tag
// stands after 4 + 2 + 9 + 2 = 17 bytes. An empty file loads like a missing one, but two spaces
// are already a document without an element. In DeclaredEncoding the single byte e9 arrives in the
// rule as the UTF-8 pair c3 a9.
const LoadCase kLoadCases[] = {
    {"RulesRead",
     "<style.xml version=\"2\">\n<ignore xmltag=\"b\"/>\n<zone xmltag=\"title\" zonename=\"T\"/>\n"
     "</style.xml>\n",
     0, "version: 2; ignore: b; zone: title=T", true, "", ""},
    {"NoFile", nullptr, 0, "", true, "", ""},
    {"EmptyFile", "", 0, "", true, "", ""},
    {"OnlySpaces", "  ", -2, "(no rules)", false,
     "2: Style.xml parser callback() - no element found at line 1, pos 2\n",
     "\nStyle.xml parser callback() - no element found at line 1, pos 2"},
    {"UnclosedElement", "<style.xml>\n<ignore xmltag=\"b\">\n", -2, "(no rules)", false,
     "2: Style.xml parser callback() - no element found at line 3, pos 32\n",
     "\nStyle.xml parser callback() - no element found at line 3, pos 32"},
    {"MismatchedTag", "<a>\n  <b x=\"1\"></c>\n</a>\n", -2, "(no rules)", false,
     "2: Style.xml parser callback() - mismatched tag at line 2, pos 17\n",
     "\nStyle.xml parser callback() - mismatched tag at line 2, pos 17"},
    {"JunkAfterRoot", R"(<ignore xmltag="a"/><ignore xmltag="b"/>)", -2, "(no rules)", false,
     "2: Style.xml parser callback() - junk after document element at line 1, pos 20\n",
     "\nStyle.xml parser callback() - junk after document element at line 1, pos 20"},
    // A rule element without any attribute is invalid: it is passed over wherever
    // it stands, popped at its end tag, and the rules around it load.
    {"InvalidLastRuleIsPassedOver",
     R"(<style.xml><zone xmltag="t" zonename="T"/><ignore/></style.xml>)", 0, "zone: t=T", true, "",
     ""},
    {"InvalidRuleEnclosingARule",
     R"(<style.xml><ignore><zone xmltag="t" zonename="T"/></ignore></style.xml>)", 0, "zone: t=T",
     true, "", ""},
    {"InvalidRuleBeforeARule", R"(<style.xml><ignore/><zone xmltag="t" zonename="T"/></style.xml>)",
     0, "zone: t=T", true, "", ""},
    {"InvalidRuleAtRootBeforeItsChildren", R"(<ignore><zone xmltag="t"/></ignore>)", 0, "zone: t",
     true, "", ""},
    {"InvalidRulesBetweenRules",
     R"(<s><ignore/><ignore xmltag="a"/><sentence></sentence><paragraph xmltag="p"/>)"
     "<suppress/></s>",
     0, "ignore: a; paragraph: p", true, "", ""},
    {"OnlyInvalidRules", "<sentence><noindex/></sentence>", 0, "", true, "", ""},
    {"TextCommentsAndInstructionsCarryNoRules",
     R"(<!-- <ignore xmltag="c"/> --><r>text <?pi <ignore xmltag="p"/>?>)"
     R"(<![CDATA[<ignore xmltag="d"/>]]><ignore xmltag="b">inner</ignore></r>)",
     0, "ignore: b", true, "", ""},
    {"RulesAtAnyDepth",
     R"(<a><b><c><suppress xmltag="s"><noindex xmltag="n"/></suppress></c></b>)"
     R"(<sentence xmltag="/p"/></a>)",
     0, "suppress: s; noindex: n; sentence: /p", true, "", ""},
    {"DeclaredEncoding",
     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><zone xmltag=\"caf\xe9\" "
     "zonename=\"Z\"/></r>",
     0, "zone: caf\xc3\xa9=Z", true, "", ""},
};

// The base class is already a gtest fixture, so the parameter comes in through WithParamInterface
// and not through TestWithParam, which would bring in a second Test base.
class StyleLoadCaseTest : public StyleLoaderTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(StyleLoadCaseTest, Outcome) {
  const LoadCase& c = GetParam();
  prepare(c.style);
  EXPECT_EQ(styleLoad(context_), c.result);
  EXPECT_EQ(describe(context_->styleRules), c.rules);
  EXPECT_EQ(context_->stylePath != nullptr, c.pathKept);
  // The pointer is tested again because comparing a null char pointer with a std::string is
  // undefined. A wrong null has been reported by the line before.
  if (c.pathKept && context_->stylePath != nullptr) {
    EXPECT_EQ(context_->stylePath, styleDir().string());
  }
  EXPECT_EQ(errors_, c.errors);
  EXPECT_EQ(logTail(), c.log);
  EXPECT_STREQ(context_->msgBuf, "") << "msgBuf is empty between uses";
  // These hold after failed parses too: the loader resets the event and the depth even when
  // elements were still open at the error.
  EXPECT_EQ(context_->lastEvent, kEventNone);
  EXPECT_EQ(context_->zoneDepth, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, StyleLoadCaseTest, ::testing::ValuesIn(kLoadCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(StyleLoaderTest, ParseErrorWithoutErrorArgument) {
  // The driver and its function stay and only the argument is null. recordError would write
  // through it, so the load has to leave out the call.
  driver_.errArg = nullptr;
  prepare("<style.xml>");
  EXPECT_EQ(styleLoad(context_), kStatusBadArg);
  EXPECT_EQ(errors_, "");
  EXPECT_EQ(logTail(), "\n") << "no message was composed: the log gets a line feed";
  EXPECT_EQ(context_->styleRules, nullptr);
}

TEST_F(StyleLoaderTest, ReadErrorWithoutDriver) {
  context_->driver = nullptr;
  prepare("<r/>");
  // The 1 picks the first read. The status is the same as with a driver, so the outcome does not
  // depend on someone taking the report.
  osFaultFile(OsFileOp::kRead, 1);
  EXPECT_EQ(styleLoad(context_), kStatusFileError);
  EXPECT_EQ(errors_, "");
  // Here the log gets nothing at all, unlike a parse error without an error argument, which leaves
  // a line feed.
  EXPECT_EQ(logTail(), "");
}

// The directory path may be 1013 bytes: with "/style.xml" and the NUL it fills
// the 1024-byte path buffer. A missing directory of the accepted length loads
// nothing and keeps stylePath; one byte more is refused without a message.
TEST_F(StyleLoaderTest, DirectoryPathLimit) {
  struct Case {
    size_t length;
    char last;
    int16_t result;
    bool pathKept;
  };
  // The second case shows that a slash at the end counts like any other byte: the loader does not
  // save its own separator for it.
  for (const Case& c : {Case{1013, 'x', 0, true}, Case{1013, '/', 0, true},
                        Case{1014, 'x', -2, false}, Case{1023, 'x', -2, false}}) {
    // The text is made too long, cut to length - 1 and given its last character, so it has exactly
    // c.length bytes. For 1013 the 13-byte prefix and 1013 letters are cut to 1012, and the last
    // one makes 1013.
    std::string path = "/nonexistent-" + std::string(c.length, 'd');
    path.resize(c.length - 1);
    path += c.last;
    // Set in each pass, because a refused path has been released by the load.
    setStylePath(path);
    EXPECT_EQ(styleLoad(context_), c.result) << c.length << c.last;
    EXPECT_EQ(context_->stylePath != nullptr, c.pathKept) << c.length << c.last;
    EXPECT_EQ(describe(context_->styleRules), c.pathKept ? "" : "(no rules)");
  }
  EXPECT_EQ(errors_, "");
  EXPECT_EQ(logTail(), "");
}

TEST_F(StyleLoaderTest, TrailingSeparatorStillAddsOne) {
  prepare(R"(<ignore xmltag="b"/>)");
  // The file name is now joined with two slashes in a row, which the file system reads as one.
  // stylePath keeps the text as it was given.
  setStylePath(styleDir().string() + "/");
  EXPECT_EQ(styleLoad(context_), kStatusOk);
  EXPECT_EQ(describe(context_->styleRules), "ignore: b");
  EXPECT_EQ(std::string(context_->stylePath), styleDir().string() + "/");
}

TEST_F(StyleLoaderTest, DocumentParserPresent) {
  prepare(R"(<ignore xmltag="new"/>)");
  // This load puts rules in place first, so that the checks below show the refusal dropping them.
  ASSERT_EQ(styleLoad(context_), kStatusOk);
  // A zone and a parser together look like a document in progress. The load ends both, as TearDown
  // checks.
  ASSERT_EQ(zonePush(context_, &context_->zoneStack, "doc"), kStatusOk);
  xmlCbsTakeParser(context_, XML_ParserCreate(nullptr), XML_ParserFree);
  ASSERT_NE(context_->parser, nullptr);
  EXPECT_EQ(styleLoad(context_), kStatusBadArg);
  // The message carries its own line feed, which recordError writes as \n before ending the line.
  EXPECT_EQ(errors_, "2: wrong style.xml parser!\\n\n");
  EXPECT_EQ(context_->styleRules, nullptr);
  EXPECT_EQ(context_->stylePath, nullptr);
  EXPECT_EQ(logTail(), "") << "the document's stack is popped without a line";
}

TEST_F(StyleLoaderTest, WithoutStylePathDropsRules) {
  prepare(R"(<ignore xmltag="b"/>)");
  ASSERT_EQ(styleLoad(context_), kStatusOk);
  // Released through the context so that its allocation count stays right. The rules of the first
  // load are still there at this point.
  xmlCbsMemFree(context_, context_->stylePath);
  context_->stylePath = nullptr;
  EXPECT_EQ(styleLoad(context_), kStatusBadArg);
  EXPECT_EQ(context_->styleRules, nullptr);
  EXPECT_EQ(errors_, "");
  // Without a context there is nothing to set or release, so the returned status is the only sign
  // of the refusal.
  EXPECT_EQ(styleLoad(nullptr), kStatusBadArg);
}

TEST_F(StyleLoaderTest, EarlierRulesNeverSurvive) {
  prepare(R"(<ignore xmltag="first"/>)");
  ASSERT_EQ(styleLoad(context_), kStatusOk);
  // stylePath is still set after the successful load, so the file can change and be loaded again
  // without a new path.
  writeFile(styleDir() / "style.xml", R"(<ignore xmltag="second"/>)");
  ASSERT_EQ(styleLoad(context_), kStatusOk);
  EXPECT_EQ(describe(context_->styleRules), "ignore: second") << "replaced, not merged";
  // The element is not closed, so this load fails, and the rules of "second" must not come back in
  // its place.
  writeFile(styleDir() / "style.xml", R"(<ignore xmltag="third">)");
  EXPECT_EQ(styleLoad(context_), kStatusBadArg);
  EXPECT_EQ(context_->styleRules, nullptr);
  EXPECT_EQ(context_->stylePath, nullptr);
}

struct FileFaultCase {
  const char* name;
  OsFileOp op;
  int16_t result;
  const char* rules;
  bool pathKept;
  const char* errors;
};

// A failed open counts as a missing file, which gives an empty rule record and keeps the path.
// Once the file is open, a failure ends the load, and of the two the read failure alone is
// reported.
const FileFaultCase kFileFaultCases[] = {
    {"OpenFails", OsFileOp::kOpen, 0, "", true, ""},
    {"SizeQueryFails", OsFileOp::kSize, -22, "(no rules)", false, ""},
    {"ReadFails", OsFileOp::kRead, -145, "(no rules)", false, "2: style.xml read error!\\n\n"},
};

class StyleFileFaultTest : public StyleLoaderTest,
                           public ::testing::WithParamInterface<FileFaultCase> {};

TEST_P(StyleFileFaultTest, Outcome) {
  const FileFaultCase& c = GetParam();
  prepare(R"(<ignore xmltag="b"/>)");
  // Armed after prepare has written the file, so the first operation of this kind that fails is
  // one of the load.
  osFaultFile(c.op, 1);
  EXPECT_EQ(styleLoad(context_), c.result);
  EXPECT_EQ(describe(context_->styleRules), c.rules);
  EXPECT_EQ(context_->stylePath != nullptr, c.pathKept);
  EXPECT_EQ(errors_, c.errors);
}

INSTANTIATE_TEST_SUITE_P(Files, StyleFileFaultTest, ::testing::ValuesIn(kFileFaultCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Files whose size does not fit a signed 32-bit count. The size query reports
// the low 32 bits; the request for size + 1 bytes must not wrap into a small one.
TEST_F(StyleLoaderTest, SizesAtTheThirtyTwoBitLimit) {
  struct Case {
    uint64_t size;
    int16_t result;
  };
  // Only the directory is made here. The loop writes the file itself.
  prepare(nullptr);
  const fs::path file = styleDir() / "style.xml";
  // Seen as signed 32-bit numbers the sizes are -1, -2147483648 and -2. Adding 1 for the request
  // gives 0 for the first, so a check made after the addition alone would let it pass as an empty
  // request.
  for (const Case& c : {Case{0xFFFFFFFFu, -22}, Case{0x80000000u, -22}, Case{0xFFFFFFFEu, -22}}) {
    // Writing truncates the huge file of the pass before, so each pass grows a small file to its
    // own size.
    writeFile(file, "<r/>");
    fs::resize_file(file, c.size);  // sparse: nothing is written
    // The failed load of the pass before has released stylePath.
    setStylePath(styleDir().string());
    EXPECT_EQ(styleLoad(context_), c.result) << c.size;
    EXPECT_EQ(context_->styleRules, nullptr);
  }
  EXPECT_EQ(errors_, "");
}

TEST_F(StyleLoaderTest, LargestSignedSizeIsRequestedWhole) {
  if (sizeof(void*) < 8) GTEST_SKIP() << "a 2 GiB request cannot succeed here";
  // 2^31 bytes is INT32_MAX + 1, the size the loader will request. The probe separates a machine
  // that cannot give that much from a loader that asks for the wrong amount.
  void* probe = std::malloc(size_t{1} << 31);
  if (probe == nullptr) GTEST_SKIP() << "no 2 GiB of address space";
  std::free(probe);
  prepare("<r/>");
  // This is the largest size that is still positive as a signed 32-bit number. One more belongs to
  // the refused sizes of the test above.
  fs::resize_file(styleDir() / "style.xml", INT32_MAX);
  // The read fails before any byte is touched: reaching it proves that the
  // 2 GiB buffer was obtained, not a wrapped request.
  osFaultFile(OsFileOp::kRead, 1);
  EXPECT_EQ(styleLoad(context_), kStatusFileError);
  EXPECT_EQ(errors_, "2: style.xml read error!\\n\n");
}

// Memory running out at every counted allocation of a load in turn fails the
// load with -22, wherever it happens: nothing leaks, the context is left clean
// (checked in TearDown), and neither rules nor stylePath stay.
TEST_F(StyleLoaderTest, MemoryFailureAtEveryAllocation) {
  const char* style =
      R"(<style.xml version="1"><ignore xmltag="i"/><zone xmltag="z" zonename="Z"/>)"
      R"(<field xmltag="f" fieldname="F" index="override"/></style.xml>)";
  prepare(style);
  // The loop has no bound of its own and ends with the first pass in which the fault is not
  // reached. If a load makes 20 allocations, passes 1 to 20 fail and pass 21 succeeds and breaks
  // out.
  for (uint64_t failing = 1;; ++failing) {
    // Done before the counter is reset, so that the test's own allocation does not take up the
    // first ordinal.
    setStylePath(styleDir().string());
    osHeapAllocationsReset();
    osFaultHeap(failing);
    const int16_t result = styleLoad(context_);
    // True when the load got as far as the failing allocation. It is read before the clean-up
    // below and decides which result is expected.
    const bool fired = osHeapAllocations() >= failing;
    osFaultHeap(0);
    // Checked in each pass and not just in TearDown, so that a leftover is reported with the
    // allocation that caused it.
    EXPECT_EQ(context_->parser, nullptr);
    EXPECT_EQ(context_->zoneStack, nullptr);
    EXPECT_EQ(context_->status, kStatusOk);
    EXPECT_EQ(result, fired ? kStatusNoMemory : kStatusOk) << "allocation " << failing;
    if (result != kStatusOk) {
      EXPECT_EQ(context_->styleRules, nullptr) << failing;
      EXPECT_EQ(context_->stylePath, nullptr) << failing;
    }
    // Both outcomes end here with nothing held, which gives the next pass the same start and makes
    // the count comparable.
    styleRulesFree(context_);
    xmlCbsMemFree(context_, context_->stylePath);
    context_->stylePath = nullptr;
    // An assertion, since a leak would shift the count for all passes after it.
    ASSERT_EQ(context_->allocCount, baseline_) << "allocation " << failing;
    if (!fired) {
      EXPECT_EQ(result, kStatusOk);
      break;
    }
  }
}

// The heap allocations each start tag of a load makes, found by an observer
// that notes the allocation count after every tag: tag i made the ordinals
// from (its predecessor's count + 1) to its own count.
struct TagAllocations {
  std::vector<uint64_t> after;  // allocations made when each tag had been handled
};

void noteAllocations(void* arg, const char* /*element*/, const char** /*attributes*/,
                     unsigned long /*line*/, RuleSkip /*skip*/, int16_t /*result*/) {
  // The counter runs on from the last reset, so the entries are running totals and not amounts per
  // tag.
  static_cast<TagAllocations*>(arg)->after.push_back(osHeapAllocations());
}

// A rule whose blocks cannot all be obtained inside a well-formed file fails
// the load, also when good start tags follow: no rule set that lacks it is
// kept. Every allocation of the zone rule's start tag fails in turn.
TEST_F(StyleLoaderTest, MemoryFailureInARuleIsNotForgottenByLaterTags) {
  // Four start tags: r, zone, ignore and s. The last two come after the failing one and would load
  // without trouble, so they could hide the failure if the status were overwritten.
  const char* style = R"(<r><zone xmltag="z" zonename="Z"/><ignore xmltag="b"/><s/></r>)";
  prepare(style);
  TagAllocations tags;
  const StyleLoadObserver counter{&tags, noteAllocations};
  osHeapAllocationsReset();
  // A first run without a fault measures the counts. The same file makes the same allocations
  // again, so the ordinals hold for the failing runs below.
  ASSERT_EQ(styleLoad(context_, &counter), kStatusOk);
  ASSERT_EQ(tags.after.size(), 4u);
  // If the count stands at 5 after r and at 9 after zone, the zone tag made allocations 6 to 9.
  const uint64_t first = tags.after[0] + 1;  // the zone tag's allocations
  const uint64_t last = tags.after[1];
  // At least three allocations have to lie in the range. With fewer the loop would prove little,
  // and with an empty range it would pass without a single load.
  ASSERT_GE(last, first + 2) << "a stack entry, a rule entry, its names, the zone index's slots";
  // Only the rules need releasing here, as prepare replaces the stylePath of the measuring run.
  styleRulesFree(context_);
  for (uint64_t failing = first; failing <= last; ++failing) {
    SCOPED_TRACE("allocation " + std::to_string(failing) + " of the zone tag's " +
                 std::to_string(first) + " to " + std::to_string(last));
    // It allocates a new stylePath, so it has to come before the counter is reset. Otherwise each
    // ordinal would be off by one.
    prepare(style);
    osHeapAllocationsReset();
    osFaultHeap(failing);
    EXPECT_EQ(styleLoad(context_), kStatusNoMemory);
    osFaultHeap(0);
    EXPECT_EQ(context_->styleRules, nullptr);
    EXPECT_EQ(context_->stylePath, nullptr);
    // A shortage is told by the status alone: neither the driver nor the log hears of it.
    EXPECT_EQ(errors_, "");
    EXPECT_EQ(logTail(), "") << "the stack is popped without a line";
  }
}

// Observer: one report per start tag, with its line, the reason it was passed
// over and the handler's outcome; the load itself is the same with or without it.
struct Observed {
  std::string lines;
};

void observeElement(void* arg, const char* element, const char** /*attributes*/, unsigned long line,
                    RuleSkip skip, int16_t result) {
  // Indexed by the number of the RuleSkip value, so the names have to stand in the order of that
  // enumeration.
  static constexpr const char* kSkipNames[] = {"none",  "unknown",          "first-not-xmltag",
                                               "empty", "after-ignore-all", "no-attribute"};
  static_cast<Observed*>(arg)->lines += std::to_string(line) + " " + element + " " +
                                        kSkipNames[static_cast<int>(skip)] + " " +
                                        std::to_string(result) + "\n";
}

TEST_F(StyleLoaderTest, ObserverSeesEveryStartTagAndChangesNothing) {
  // One start tag to a line, so the reported line tells which tag is meant. Apart from the version
  // tag and the "*", each one is passed over for its own reason.
  const char* style =
      "<style.xml version=\"1\">\n"
      "<rules xmltag=\"a\"/>\n"
      "<ignore name=\"x\" xmltag=\"b\"/>\n"
      "<ignore/>\n"
      "<zone zonename=\"Z\"/>\n"
      "<ignore xmltag=\"*\"/>\n"
      "<ignore xmltag=\"c\"/>\n"
      "</style.xml>\n";
  prepare(style);
  Observed observed;
  const StyleLoadObserver observer{&observed, observeElement};
  EXPECT_EQ(styleLoad(context_, &observer), kStatusOk);
  // The result is 0 in each line: a tag that is passed over is no error. The "*" turns on
  // ignoreAll, and from then on the ignore for c has nothing to add.
  EXPECT_EQ(observed.lines,
            "1 style.xml none 0\n"
            "2 rules unknown 0\n"
            "3 ignore first-not-xmltag 0\n"
            "4 ignore no-attribute 0\n"
            "5 zone empty 0\n"
            "6 ignore none 0\n"
            "7 ignore after-ignore-all 0\n");
  const std::string withObserver = describe(context_->styleRules);
  const std::string logWithObserver = logTail();
  EXPECT_EQ(withObserver, "version: 1; ignoreAll");
  EXPECT_EQ(logWithObserver, "") << "the invalid element was popped at its end tag";

  setStylePath(styleDir().string());
  EXPECT_EQ(styleLoad(context_), kStatusOk);
  EXPECT_EQ(describe(context_->styleRules), withObserver);
  // Both loads write to the same open log, so after the second one the tail has to hold the first
  // one's text twice.
  EXPECT_EQ(logTail(), logWithObserver + logWithObserver);

  // An observer whose function is null has to behave like no observer at all.
  const StyleLoadObserver silent{nullptr, nullptr};
  setStylePath(styleDir().string());
  EXPECT_EQ(styleLoad(context_, &silent), kStatusOk);
  EXPECT_EQ(describe(context_->styleRules), withObserver);
}

TEST_F(StyleLoaderTest, ObserverSeesTheInvalidLastTag) {
  // The passed-over tag is the last one before the root ends. It must neither be missing from the
  // report nor turn the load into a failure.
  prepare("<r>\n<zone xmltag=\"z\"/>\n<sentence/>\n</r>");
  Observed observed;
  const StyleLoadObserver observer{&observed, observeElement};
  EXPECT_EQ(styleLoad(context_, &observer), kStatusOk);
  EXPECT_EQ(observed.lines, "1 r unknown 0\n2 zone none 0\n3 sentence no-attribute 0\n");
  EXPECT_EQ(describe(context_->styleRules), "zone: z");
}

// After a shortage the observer still hears of every start tag, with the status.
TEST_F(StyleLoaderTest, ObserverSeesTheShortage) {
  prepare("<r>\n<zone xmltag=\"z\"/>\n<s/>\n</r>");
  Observed observed;
  const StyleLoadObserver observer{&observed, observeElement};
  // The first allocation of the zone tag: its stack entry.
  TagAllocations tags;
  const StyleLoadObserver counter{&tags, noteAllocations};
  osHeapAllocationsReset();
  // A run without a fault finds out how many allocations come before the zone tag.
  ASSERT_EQ(styleLoad(context_, &counter), kStatusOk);
  ASSERT_EQ(tags.after.size(), 3u);
  // The measuring run succeeded and left rules. They are released so that the null check at the
  // end concerns the failing run.
  styleRulesFree(context_);
  setStylePath(styleDir().string());
  osHeapAllocationsReset();
  // One past the count after r is the first allocation of the zone tag.
  osFaultHeap(tags.after[0] + 1);
  EXPECT_EQ(styleLoad(context_, &observer), kStatusNoMemory);
  osFaultHeap(0);
  // The tag s would be harmless by itself. It carries -22 because the status of the shortage stays
  // set until the parse is over.
  EXPECT_EQ(observed.lines, "1 r unknown 0\n2 zone none -22\n3 s none -22\n");
  EXPECT_EQ(context_->styleRules, nullptr);
}

// The handlers on their own, as the loader's parser calls them.
class StyleHandlerTest : public StyleLoaderTest {
 protected:
  void SetUp() override {
    StyleLoaderTest::SetUp();
    // styleLoad makes the rule record before it parses. The handlers are called directly here, so
    // the fixture has to make it.
    ASSERT_NE(styleRulesMake(context_), nullptr);
  }
  void TearDown() override {
    // These tests leave open elements and error statuses behind on purpose. They are cleared
    // before the base class runs, since its TearDown expects an empty stack and kStatusOk.
    zonePopAll(context_, &context_->zoneStack);
    context_->zoneDepth = 0;
    context_->status = kStatusOk;
    StyleLoaderTest::TearDown();
  }
  // Expat passes attributes as an array that ends with a null pointer, so a lone null means an
  // element without attributes.
  const char* noAttributes_[1] = {nullptr};
};

TEST_F(StyleHandlerTest, StartTagPushesAndBuilds) {
  // Names and values alternate, and a null pointer ends the list.
  const char* attributes[] = {"xmltag", "b", nullptr};
  styleStartElement(context_, "ignore", attributes);
  EXPECT_EQ(context_->status, kStatusOk);
  EXPECT_EQ(context_->lastEvent, kEventStartTag);
  EXPECT_EQ(context_->zoneDepth, 1);
  ASSERT_NE(context_->zoneStack, nullptr);
  EXPECT_STREQ(context_->zoneStack->elementName, "ignore");
  EXPECT_EQ(describe(context_->styleRules), "ignore: b");
}

TEST_F(StyleHandlerTest, InvalidRuleIsPassedOverAndPopped) {
  styleStartElement(context_, "ignore", noAttributes_);
  EXPECT_EQ(context_->status, kStatusOk);
  // The passed-over element still gets a stack entry. Without one its end tag would pop the entry
  // of the enclosing element.
  EXPECT_EQ(context_->zoneDepth, 1);
  styleEndElement(context_, "ignore");
  EXPECT_EQ(context_->zoneDepth, 0);
  EXPECT_EQ(context_->zoneStack, nullptr);
}

TEST_F(StyleHandlerTest, NothingIsBuiltAfterAShortage) {
  // A status that is set works as a latch: the handler returns before it pushes or builds
  // anything, and the first error stays.
  context_->status = kStatusNoMemory;
  const char* attributes[] = {"xmltag", "b", nullptr};
  styleStartElement(context_, "ignore", attributes);
  EXPECT_EQ(context_->status, kStatusNoMemory);
  EXPECT_EQ(context_->zoneDepth, 0);
  EXPECT_EQ(describe(context_->styleRules), "");
}

TEST_F(StyleHandlerTest, StartTagRefusals) {
  styleStartElement(context_, nullptr, noAttributes_);
  EXPECT_EQ(context_->status, kStatusBadArg);
  // Reset before each further call, because with the old status set the handler would return at
  // once and the check would pass for the wrong reason.
  context_->status = kStatusOk;
  styleStartElement(context_, "ignore", nullptr);
  EXPECT_EQ(context_->status, kStatusBadArg);
  EXPECT_EQ(context_->zoneDepth, 0);
  // Missing arguments are refused before the event is noted. The failed push below comes after
  // that step and leaves kEventStartTag.
  EXPECT_EQ(context_->lastEvent, kEventNone);

  context_->status = kStatusOk;
  // The handler's first allocation is the stack entry, so the push fails before the rule is looked
  // at.
  osFaultHeap(1);
  styleStartElement(context_, "ignore", noAttributes_);
  osFaultHeap(0);
  EXPECT_EQ(context_->status, kStatusNoMemory) << "the push failed";
  EXPECT_EQ(context_->lastEvent, kEventStartTag);
  EXPECT_EQ(context_->zoneDepth, 0);

  // With the record gone even r, which is no rule element, is refused, and nothing is pushed.
  styleRulesFree(context_);
  context_->status = kStatusOk;
  styleStartElement(context_, "r", noAttributes_);
  EXPECT_EQ(context_->status, kStatusBadArg) << "no rule record";
  EXPECT_EQ(context_->zoneDepth, 0);

  // Without a context there is nowhere to leave a status. These calls have to return without
  // touching anything.
  styleStartElement(nullptr, "r", noAttributes_);
  styleEndElement(nullptr, "r");
  styleCharacterData(nullptr, "x", 1);
}

TEST_F(StyleHandlerTest, EndTagPopsUntilTheRootEnds) {
  for (const char* name : {"a", "b", "c"}) styleStartElement(context_, name, noAttributes_);
  styleEndElement(context_, "c");
  EXPECT_EQ(context_->lastEvent, kEventEndTag);
  EXPECT_EQ(context_->zoneDepth, 2);
  EXPECT_STREQ(context_->zoneStack->elementName, "b");
  // The end tag always pops the top entry, whatever its name.
  styleEndElement(context_, "other");
  EXPECT_EQ(context_->zoneDepth, 1);
  styleEndElement(context_, "a");
  EXPECT_EQ(context_->zoneDepth, 0);
  EXPECT_EQ(context_->zoneStack, nullptr);
  // The end tag that empties the stack sets the event back to none. The inner one above left
  // kEventEndTag.
  EXPECT_EQ(context_->lastEvent, kEventNone);
  EXPECT_EQ(context_->status, kStatusOk);
}

TEST_F(StyleHandlerTest, EndTagKeepsTheStackWhileStatusIsSet) {
  styleStartElement(context_, "ignore", noAttributes_);
  context_->status = kStatusNoMemory;
  styleEndElement(context_, "ignore");
  // The entry stays for whoever cleans up after the error, here TearDown. The unchanged event
  // shows that the handler returned at its start.
  EXPECT_EQ(context_->zoneDepth, 1);
  EXPECT_EQ(context_->lastEvent, kEventStartTag);
}

TEST_F(StyleHandlerTest, EndTagRefusals) {
  // An end tag without an open element is an error and must not take the depth below 0.
  styleEndElement(context_, "a");
  EXPECT_EQ(context_->status, kStatusBadArg) << "empty stack";
  context_->status = kStatusOk;
  styleStartElement(context_, "a", noAttributes_);
  styleEndElement(context_, nullptr);
  EXPECT_EQ(context_->status, kStatusBadArg);
  // A null name is refused before the pop, so the open element keeps its entry.
  EXPECT_EQ(context_->zoneDepth, 1);
}

TEST_F(StyleHandlerTest, CharacterData) {
  styleCharacterData(context_, "x", 1);
  EXPECT_EQ(context_->lastEvent, kEventText);
  EXPECT_EQ(context_->status, kStatusOk);
  // Cleared so that the check after the refused call can tell an untouched event from a new
  // kEventText.
  context_->lastEvent = kEventNone;
  styleCharacterData(context_, "x", -1);
  EXPECT_EQ(context_->status, kStatusBadArg);
  EXPECT_EQ(context_->lastEvent, kEventNone);
  // The arguments are good this time. The status left by the negative length is what stops the
  // call.
  styleCharacterData(context_, "x", 1);
  EXPECT_EQ(context_->lastEvent, kEventNone) << "not while status is set";
  context_->status = kStatusOk;
  // A null text is refused even with length 0, where no byte of it would be read.
  styleCharacterData(context_, nullptr, 0);
  EXPECT_EQ(context_->status, kStatusBadArg);
}

}  // namespace
