// Resolution of references inside CDATA sections: the entity table, numeric
// references, the reports sent for bad references, and counted memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert.h"
#include "convert/entity_table.h"
#include "core/status.h"
#include "core/core.h"
#include "sysenv/os.h"

namespace {

// The defaulted comparison covers both level and text, which lets whole vectors of reports be
// compared with one EXPECT_EQ, order included.
struct Report {
  int32_t level;
  std::string message;
  bool operator==(const Report&) const = default;
};

// Found by GoogleTest when a comparison fails, so the output shows the level and message instead
// of raw bytes.
std::ostream& operator<<(std::ostream& out, const Report& report) {
  return out << "{" << report.level << ", \"" << report.message << "\"}";
}

// Reports that reached a callback whose argument was null.
std::vector<Report> strayReports;

// Has the signature FilterDriver expects of its callback. The message is copied into a
// std::string, so a report stays valid after the sender reuses its buffer. A null argument is not
// an error here: the report goes to strayReports, where a test can see that the callback was
// called at all.
int recordReport(void* arg, int32_t level, const char* message) {
  auto* reports = arg != nullptr ? static_cast<std::vector<Report>*>(arg) : &strayReports;
  reports->push_back({level, message});
  return 0;
}

// What one call gave back, copied out of the context's memory so that a test can compare it after
// the result is released.
struct Resolved {
  int16_t status;
  std::string text;
  std::vector<Report> reports;
};

// Gives each test its own context whose driver sends reports into reports_. The tests rest on the
// count in allocCount: whatever a call allocates must be released before the count is compared
// with startCount_.
class EntityRef : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(xmlCbsCreate(&context_), kStatusOk);
    context_->driver = &driver_;
    // Taken after creation, so the context's own allocations are part of the baseline and only
    // those of the tested calls show up as a difference.
    startCount_ = context_->allocCount;
  }
  void TearDown() override { xmlCbsFree(context_); }

  /// Runs checkEntityRef on `run`, releases the result and checks the count.
  Resolved resolve(std::string_view run) {
    // The driver appends to the same vector for the whole test; without this a case would also see
    // the reports of the cases before it.
    reports_.clear();
    char* result = nullptr;
    size_t length = 0;
    Resolved resolved{checkEntityRef(context_, run.data(), run.size(), &result, &length), {}, {}};
    if (resolved.status == kStatusOk) {
      EXPECT_NE(result, nullptr);
      if (result != nullptr) {
        // The terminator must lie exactly at the returned length, so the result can be used both
        // as a counted run and as a C string.
        EXPECT_EQ(result[length], '\0');
        // Copies by length and not up to the first zero byte, so a stray zero inside the result
        // would make the comparison fail.
        resolved.text.assign(result, length);
      }
      // Ownership of the result passes to the caller. It has to go back through the same context
      // before the count is checked below.
      xmlCbsMemFree(context_, result);
    } else {
      // A failed call must leave no pointer behind, since callers release the result only after
      // kStatusOk.
      EXPECT_EQ(result, nullptr);
    }
    EXPECT_EQ(context_->allocCount, startCount_) << "leak for run: " << run;
    resolved.reports = reports_;
    return resolved;
  }

  std::vector<Report> reports_;
  // Holds the address of reports_, so that vector is cleared and copied but must stay the same
  // object while the context is in use.
  FilterDriver driver_{&recordReport, &reports_};
  xmlCbs* context_ = nullptr;
  int32_t startCount_ = 0;
};

// U+FFFD in UTF-8, expected wherever a number is a surrogate or lies outside the Unicode range.
const std::string kReplacementChar = "\xEF\xBF\xBD";

// The name is the text between "&" and ";", which may be empty or contain spaces and a further
// "&".
Report notFound(std::string_view name) {
  return {kLevelEntity, "Can not find entity reference for " + std::string(name) + "."};
}
// Quotes from the "&" that has no ";" after it to the end of the run.
Report invalidEntity(std::string_view rest) {
  return {kLevelEntity, "flt_xml checkEntityRef() - Invalid entity at " + std::string(rest) + "."};
}
// The name includes the "#", so the message shows the reference as it was written.
Report invalidCharRef(std::string_view name) {
  return {kLevelError, "Invalid char reference &" + std::string(name) + ";."};
}

struct RunCase {
  std::string run;
  int16_t status;
  std::string text;
  std::vector<Report> reports;
};

// Expected reports stand in the order they are sent. A "&" pairs with the next ";" whatever lies
// between, so "a & b &amp; c" holds one reference, named " b &amp", and stays as written. The
// prefix "0x" selects hex; "#x41" and "#0X41" read as decimal 0, which adds nothing. In
// "&#0xG4G1;" each G is reported and passed over, leaving 0x41, an A. The literal ending in \xA9
// is split before the 1 because a hex escape would otherwise take in that digit.
const std::vector<RunCase> kRunCases = {
    // Named references.
    {"caf&eacute;", kStatusOk, "caf\xC3\xA9", {}},
    {"&Ugrave;", kStatusOk, "\xC3\x99", {}},
    {"[&nbsp;]", kStatusOk, "[ ]", {}},
    {"co&shy;op", kStatusOk, "co-op", {}},
    {"&amp;", kStatusOk, "&", {}},
    {"&lt;b&gt; &quot;x&quot;", kStatusOk, R"(<b> "x")", {}},
    {"&copy;&reg;", kStatusOk, "\xC2\xA9\xC2\xAE", {}},
    {"&EACUTE;", kStatusOk, "&EACUTE;", {notFound("EACUTE")}},
    {"it&apos;s", kStatusOk, "it&apos;s", {notFound("apos")}},
    {"&;", kStatusOk, "&;", {notFound("")}},
    {"a & b &amp; c", kStatusOk, "a & b &amp; c", {notFound(" b &amp")}},
    {"&x;&eacute;&y;", kStatusOk, "&x;\xC3\xA9&y;", {notFound("x"), notFound("y")}},
    // No references.
    {"", kStatusOk, "", {}},
    {"no references; here", kStatusOk, "no references; here", {}},
    // Decimal references.
    {"&#65;", kStatusOk, "A", {}},
    {"&#233;", kStatusOk, "\xC3\xA9", {}},
    {"&#8364;", kStatusOk, "\xE2\x82\xAC", {}},
    {"&#2097151;", kStatusOk, kReplacementChar, {}},
    {"&#55296;", kStatusOk, kReplacementChar, {}},
    {"&# \t+65;", kStatusOk, "A", {}},
    {"&#65abc;", kStatusOk, "A", {}},
    {"a&#0;b", kStatusOk, "ab", {}},
    {"a&#x41;b", kStatusOk, "ab", {}},
    {"a&#0X41;b", kStatusOk, "ab", {}},
    {"a&#;b", kStatusOk, "ab", {}},
    {"a&#-0;b", kStatusOk, "ab", {}},
    // Decimal values without an encoding.
    {"&#-65;", kStatusOk, kReplacementChar, {}},
    {"&#2097152;", kStatusOk, kReplacementChar, {}},
    {"&#99999999999999999999999999999;", kStatusOk, kReplacementChar, {}},
    {"&#-99999999999999999999999999999;", kStatusOk, kReplacementChar, {}},
    // Hexadecimal references.
    {"&#0x41;", kStatusOk, "A", {}},
    {"&#0xE9;&#0xe9;", kStatusOk, "\xC3\xA9\xC3\xA9", {}},
    {"&#0x20AC;", kStatusOk, "\xE2\x82\xAC", {}},
    {"&#0x10FFFF;", kStatusOk, "\xF4\x8F\xBF\xBF", {}},
    {"&#0x1FFFFF;", kStatusOk, kReplacementChar, {}},
    {"a&#0x;b", kStatusOk, "ab", {}},
    {"&#0x200000;", kStatusOk, kReplacementChar, {}},
    {"&#0xFFFFFFFFFFFFFFFFFFFFFFFF;", kStatusOk, kReplacementChar, {}},
    // A character that is no hex digit is reported once and adds nothing.
    {"&#0xZ1;", kStatusOk, "\x01", {invalidCharRef("#0xZ1")}},
    {"&#0xG4G1;", kStatusOk, "A", {invalidCharRef("#0xG4G1"), invalidCharRef("#0xG4G1")}},
    {"&#0x4\xC3\xA9"
     "1;",
     kStatusOk,
     "A",
     {invalidCharRef("#0x4\xC3\xA9"
                     "1")}},
    // A "&" without a ";" after it starts no reference: it and the rest of
    // the run stay as written, the references before it are resolved.
    {"AT&T", kStatusOk, "AT&T", {invalidEntity("&T")}},
    {"&amp", kStatusOk, "&amp", {invalidEntity("&amp")}},
    {"x&", kStatusOk, "x&", {invalidEntity("&")}},
    {"./configure && make", kStatusOk, "./configure && make", {invalidEntity("&& make")}},
    {"&AE<\xC3\xA4", kStatusOk, "&AE<\xC3\xA4", {invalidEntity("&AE<\xC3\xA4")}},
    {"\t\t&a<<b<<<B", kStatusOk, "\t\t&a<<b<<<B", {invalidEntity("&a<<b<<<B")}},
    {"caf&eacute; &#65;&amp; AT&T", kStatusOk, "caf\xC3\xA9 A& AT&T", {invalidEntity("&T")}},
    {"&nope; then &x y", kStatusOk, "&nope; then &x y", {notFound("nope"), invalidEntity("&x y")}},
    {"&eacute; &amp &lt;", kStatusOk, "\xC3\xA9 &amp &lt;", {notFound("amp &lt")}},
    {"&x;&", kStatusOk, "&x;&", {notFound("x"), invalidEntity("&")}},
};

TEST_F(EntityRef, ResolvesRuns) {
  for (const RunCase& c : kRunCases) {
    SCOPED_TRACE(c.run);
    Resolved resolved = resolve(c.run);
    EXPECT_EQ(resolved.status, c.status);
    EXPECT_EQ(resolved.text, c.text);
    EXPECT_EQ(resolved.reports, c.reports);
  }
}

// Reports are optional: without an argument, a function or a driver, the status and text must be
// the same as with a receiver.
TEST_F(EntityRef, SameResultsWithoutAReceiver) {
  FilterDriver noArg{&recordReport, nullptr};
  FilterDriver noFunc{nullptr, &reports_};
  // The null driver comes last, so the context no longer points at the local drivers when TearDown
  // frees it.
  for (FilterDriver* driver : {&noArg, &noFunc, static_cast<FilterDriver*>(nullptr)}) {
    context_->driver = driver;
    for (const RunCase& c : kRunCases) {
      SCOPED_TRACE(c.run);
      Resolved resolved = resolve(c.run);
      EXPECT_EQ(resolved.status, c.status);
      EXPECT_EQ(resolved.text, c.text);
      EXPECT_TRUE(resolved.reports.empty());
    }
  }
  EXPECT_TRUE(strayReports.empty());
  // An empty buffer shows that no message text was left there when nobody could receive it.
  EXPECT_STREQ(context_->msgBuf, "");
}

TEST_F(EntityRef, ResolvesMoreReferencesThanTheFirstRoom) {
  std::string run;
  std::string expected;
  for (int i = 0; i < 25; ++i) {
    // Even steps give numeric references from "&#65;" (A) to "&#89;" (Y), odd ones a named
    // reference, so 25 references of both kinds alternate and the result must keep their order.
    run += i % 2 == 0 ? "&#" + std::to_string(65 + i) + ";" : "&eacute;";
    expected += i % 2 == 0 ? std::string(1, static_cast<char>(65 + i)) : "\xC3\xA9";
    run += "-";
    expected += "-";
  }
  Resolved resolved = resolve(run);
  EXPECT_EQ(resolved.status, kStatusOk);
  EXPECT_EQ(resolved.text, expected);
  EXPECT_TRUE(resolved.reports.empty());
}

// Longer than a 16-bit position can hold, with thousands of references.
TEST_F(EntityRef, ResolvesALongRunWhole) {
  // One piece is 44 bytes with four references. The loop stops after 2273 pieces, at 100012 bytes
  // and 9092 references, well past 65535.
  const std::string piece = "text &eacute; and &#65; then &lt;&#0x20AC;. ";
  const std::string resolvedPiece = "text \xC3\xA9 and A then <\xE2\x82\xAC. ";
  std::string run;
  std::string expected;
  while (run.size() < 100000) {
    run += piece;
    expected += resolvedPiece;
  }
  run += "end";
  expected += "end";
  Resolved resolved = resolve(run);
  EXPECT_EQ(resolved.status, kStatusOk);
  EXPECT_EQ(resolved.text.size(), expected.size());
  // Compared as a bool so that a mismatch does not print two texts of more than 50000 bytes.
  EXPECT_TRUE(resolved.text == expected);
  EXPECT_TRUE(resolved.reports.empty());
}

// Messages quoting long document text are cut to fit msgBuf and keep their ending.
struct LongQuoteCase {
  // The long run, then the start and the end its first message must have; the middle of the quote
  // is what gets cut.
  std::string run;
  std::string begins;
  std::string ends;
};

TEST_F(EntityRef, CutsLongQuotesToFit) {
  const std::string a5000(5000, 'a');
  std::string e2500;
  // Two bytes per character, so this text is as long as a5000 but has places where a cut would
  // split a character.
  for (int i = 0; i < 2500; ++i) e2500 += "\xC3\xA9";
  const std::vector<LongQuoteCase> cases = {
      {"&" + a5000, "flt_xml checkEntityRef() - Invalid entity at &aaaa", "aaaa."},
      {"&" + a5000 + ";", "Can not find entity reference for aaaa", "aaaa."},
      {"&#0xZ" + a5000 + ";", "Invalid char reference &#0xZaaaa", "aaaa;."},
      // A cut never splits a UTF-8 sequence.
      {"&x" + e2500 + ";", "Can not find entity reference for x\xC3\xA9", "\xC3\xA9."},
      {"&" + e2500, "flt_xml checkEntityRef() - Invalid entity at &\xC3\xA9", "\xC3\xA9."},
  };
  for (const LongQuoteCase& c : cases) {
    SCOPED_TRACE(c.begins);
    Resolved resolved = resolve(c.run);
    ASSERT_FALSE(resolved.reports.empty());
    const std::string& message = resolved.reports.front().message;
    // One byte of the buffer is kept for the terminator.
    EXPECT_LE(message.size(), kMsgBufSize - 1);
    // Backing up to the start of a UTF-8 sequence, at most four bytes long, costs up to three
    // bytes below the full kMsgBufSize - 1.
    EXPECT_GE(message.size(), kMsgBufSize - 4) << "cut further than needed";
    EXPECT_TRUE(message.starts_with(c.begins));
    EXPECT_TRUE(message.ends_with(c.ends)) << message.substr(message.size() - 8);
  }
}

// Each call leaves out one argument. The shared result must still be null at the end and the count
// unchanged, so the check has to come before any allocation is kept.
TEST_F(EntityRef, RejectsMissingArguments) {
  char* result = nullptr;
  size_t length = 0;
  EXPECT_EQ(checkEntityRef(nullptr, "a", 1, &result, &length), kStatusBadArg);
  EXPECT_EQ(checkEntityRef(context_, nullptr, 1, &result, &length), kStatusBadArg);
  EXPECT_EQ(checkEntityRef(context_, "a", 1, nullptr, &length), kStatusBadArg);
  EXPECT_EQ(checkEntityRef(context_, "a", 1, &result, nullptr), kStatusBadArg);
  EXPECT_EQ(entityLookup(nullptr, "amp", &result), kStatusBadArg);
  EXPECT_EQ(entityLookup(context_, nullptr, &result), kStatusBadArg);
  EXPECT_EQ(entityLookup(context_, "amp", nullptr), kStatusBadArg);
  EXPECT_EQ(utf8Encode(nullptr, 65, &result), kStatusBadArg);
  EXPECT_EQ(utf8Encode(context_, 65, nullptr), kStatusBadArg);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(context_->allocCount, startCount_);
}

// Every allocation a call makes is failed in turn: -22, nothing left behind.
TEST_F(EntityRef, ReleasesEverythingWhenMemoryRunsOut) {
  std::string manyRefs;
  // Each round adds a numeric reference, an unknown name and a known one, 75 references in all, so
  // failures are also tried while many results are already held.
  for (int i = 0; i < 25; ++i) manyRefs += "&#" + std::to_string(97 + i) + ";&nope;&amp;";
  const std::vector<std::string> runs = {
      "plain text",           "caf&eacute;", "&#0xE9;&#65;&#0;",
      "&EACUTE; and &#0xZ1;", manyRefs,      "&amp; &lt; AT&T",
  };
  for (const std::string& run : runs) {
    SCOPED_TRACE(run);
    // The first pass runs without a fault only to count the allocations; the loop below then fails
    // the first, the second and so on up to that number.
    osHeapAllocationsReset();
    const int16_t unfailed = resolve(run).status;
    const uint64_t allocations = osHeapAllocations();
    // With a count of zero the loop would not run and the test would pass without testing
    // anything.
    ASSERT_GT(allocations, 0u);
    for (uint64_t k = 1; k <= allocations; ++k) {
      SCOPED_TRACE("allocation " + std::to_string(k));
      osFaultHeap(k);
      const int16_t status = resolve(run).status;
      // Turned off before anything else runs, so that the fault hits only the call under test. The
      // leak check inside resolve has already compared the count by then.
      osFaultHeap(0);
      EXPECT_EQ(status, kStatusNoMemory);
      // A failure can stay recorded in the context; cleared here so the next round starts as a
      // fresh call would.
      context_->convert.status = kStatusOk;
    }
    // With nothing failing the call succeeds (or fails) as before.
    EXPECT_EQ(resolve(run).status, unfailed);
  }
}

struct EncodeCase {
  uint32_t codePoint;
  std::string bytes;
};

// The values sit on both sides of each change in length: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF
// and 0x10000, and around the surrogates and 0x10FFFF. For 0x20AC the bits split into 2, 2 and
// 0x2C, which gives E2 82 AC. Zero succeeds with an empty string, not a null pointer.
TEST_F(EntityRef, EncodesCodePoints) {
  const std::vector<EncodeCase> cases = {
      {0x0, ""},
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x20AC, "\xE2\x82\xAC"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xD800, kReplacementChar},
      {0xDFFF, kReplacementChar},
      {0xE000, "\xEE\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, kReplacementChar},
      {0x1FFFFF, kReplacementChar},
      {0x200000, kReplacementChar},
      {0xFFFFFFFF, kReplacementChar},
  };
  for (const EncodeCase& c : cases) {
    // Printed in decimal, so a failure at 0xD800 is traced as 55296.
    SCOPED_TRACE(c.codePoint);
    char* result = nullptr;
    // Must stop the test on failure, because a std::string cannot be built from a null result.
    ASSERT_EQ(utf8Encode(context_, c.codePoint, &result), kStatusOk);
    EXPECT_EQ(std::string(result), c.bytes);
    xmlCbsMemFree(context_, result);
    EXPECT_EQ(context_->allocCount, startCount_);
  }
}

// The error is both returned and stored in the conversion's status, so it is still known after a
// caller has dropped the return value.
TEST_F(EntityRef, EncodeFailureSetsStatus) {
  char* result = nullptr;
  osFaultHeap(1);
  EXPECT_EQ(utf8Encode(context_, 0xE9, &result), kStatusNoMemory);
  osFaultHeap(0);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(context_->convert.status, kStatusNoMemory);
  EXPECT_EQ(context_->allocCount, startCount_);
}

// Names match by exact case and length: "Eacute" and "eacute" are two rows, "EACUTE" and "amp "
// are none. An unknown name gives the same status as a missing argument, with the result left
// null.
TEST_F(EntityRef, LookupFindsExactNamesOnly) {
  struct LookupCase {
    const char* name;
    int16_t status;
    std::string replacement;
  };
  const std::vector<LookupCase> cases = {
      {"eacute", kStatusOk, "\xC3\xA9"}, {"Eacute", kStatusOk, "\xC3\x89"},
      {"EACUTE", kStatusBadArg, ""},     {"apos", kStatusBadArg, ""},
      {"times", kStatusBadArg, ""},      {"cent", kStatusBadArg, ""},
      {"", kStatusBadArg, ""},           {"amp ", kStatusBadArg, ""},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.name);
    char* result = nullptr;
    EXPECT_EQ(entityLookup(context_, c.name, &result), c.status);
    if (c.status == kStatusOk) {
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(std::string(result), c.replacement);
      xmlCbsMemFree(context_, result);
    } else {
      EXPECT_EQ(result, nullptr);
    }
    EXPECT_EQ(context_->allocCount, startCount_);
  }
  char* result = nullptr;
  // A known name allocates its replacement, so running out of memory must be told apart from a
  // name that is not found.
  osFaultHeap(1);
  EXPECT_EQ(entityLookup(context_, "amp", &result), kStatusNoMemory);
  osFaultHeap(0);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(context_->allocCount, startCount_);
}

// The HTML 4 code point of every name, in table order.
struct HtmlEntity {
  std::string_view name;
  uint32_t codePoint;
};

// The order matters, as the test compares row by row with entityTable; a name added there needs
// its row at the same place here.
constexpr HtmlEntity kHtmlEntities[] = {
    {"amp", 0x26},    {"lt", 0x3C},     {"gt", 0x3E},     {"nbsp", 0xA0},   {"shy", 0xAD},
    {"quot", 0x22},   {"copy", 0xA9},   {"reg", 0xAE},    {"AElig", 0xC6},  {"Aacute", 0xC1},
    {"Acirc", 0xC2},  {"Agrave", 0xC0}, {"Aring", 0xC5},  {"Atilde", 0xC3}, {"Auml", 0xC4},
    {"Ccedil", 0xC7}, {"ETH", 0xD0},    {"Eacute", 0xC9}, {"Ecirc", 0xCA},  {"Egrave", 0xC8},
    {"Euml", 0xCB},   {"Iacute", 0xCD}, {"Icirc", 0xCE},  {"Igrave", 0xCC}, {"Iuml", 0xCF},
    {"Ntilde", 0xD1}, {"Oacute", 0xD3}, {"Ocirc", 0xD4},  {"Ograve", 0xD2}, {"Oslash", 0xD8},
    {"Otilde", 0xD5}, {"Ouml", 0xD6},   {"THORN", 0xDE},  {"Uacute", 0xDA}, {"Ucirc", 0xDB},
    {"Ugrave", 0xD9}, {"Uuml", 0xDC},   {"Yacute", 0xDD}, {"aacute", 0xE1}, {"acirc", 0xE2},
    {"aelig", 0xE6},  {"agrave", 0xE0}, {"aring", 0xE5},  {"atilde", 0xE3}, {"auml", 0xE4},
    {"ccedil", 0xE7}, {"eacute", 0xE9}, {"ecirc", 0xEA},  {"egrave", 0xE8}, {"eth", 0xF0},
    {"euml", 0xEB},   {"iacute", 0xED}, {"icirc", 0xEE},  {"igrave", 0xEC}, {"iuml", 0xEF},
    {"ntilde", 0xF1}, {"oacute", 0xF3}, {"ocirc", 0xF4},  {"ograve", 0xF2}, {"oslash", 0xF8},
    {"otilde", 0xF5}, {"ouml", 0xF6},   {"szlig", 0xDF},  {"thorn", 0xFE},  {"uacute", 0xFA},
    {"ucirc", 0xFB},  {"ugrave", 0xF9}, {"uuml", 0xFC},   {"yacute", 0xFD}, {"yuml", 0xFF},
};

// The six rows that are not the encoding of their code point.
std::string expectedReplacement(const HtmlEntity& entity) {
  // The no-break space and the soft hyphen become plain ASCII, a space and a hyphen, and so must
  // be caught before the encoding below.
  if (entity.name == "nbsp") return " ";
  if (entity.name == "shy") return "-";
  if (entity.codePoint < 0x80) return std::string(1, static_cast<char>(entity.codePoint));
  // The two-byte UTF-8 form, enough for code points up to 0x7FF. For 0xE9 the upper bits are 3 and
  // the lower six 0x29, giving C3 A9.
  return {static_cast<char>(0xC0 | (entity.codePoint >> 6)),
          static_cast<char>(0x80 | (entity.codePoint & 0x3F))};
}

TEST(EntityTable, RowsFollowTheHtmlRule) {
  // Must stop the test on a mismatch, since the loop indexes both tables by the same i.
  ASSERT_EQ(std::size(kHtmlEntities), kEntityCount);
  std::vector<uint32_t> letters;
  for (size_t i = 0; i < kEntityCount; ++i) {
    const HtmlEntity& entity = kHtmlEntities[i];
    SCOPED_TRACE(entity.name);
    ASSERT_NE(entityTable[i].entityName, nullptr);
    EXPECT_EQ(std::string_view(entityTable[i].entityName), entity.name);
    EXPECT_EQ(std::string(entityTable[i].replacement), expectedReplacement(entity));
    // Leaves out the four ASCII signs and nbsp, shy, copy and reg, which all lie below 0xC0.
    if (entity.codePoint >= 0xC0) letters.push_back(entity.codePoint);
  }
  // The array has one row more than kEntityCount, and its null name marks the end for code that
  // walks the table without the count.
  EXPECT_EQ(entityTable[kEntityCount].entityName, nullptr);
  EXPECT_EQ(entityTable[kEntityCount].replacement, nullptr);

  // Besides the six, copy and reg: every Latin-1 letter once, without times and divide.
  std::sort(letters.begin(), letters.end());
  std::vector<uint32_t> expected;
  // 64 values less 0xD7 and 0xF7 leave 62. Since the letters were sorted first, a missing, doubled
  // or foreign one makes the two lists differ.
  for (uint32_t c = 0xC0; c <= 0xFF; ++c) {
    if (c != 0xD7 && c != 0xF7) expected.push_back(c);
  }
  EXPECT_EQ(letters, expected);
}

}  // namespace
