// TstrInit and the style.xml loader through the loaded module: which
// directory is read when, what a failing load leaves, what is reported to the
// host and the debug log, and conversions under real rules.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "module/support/conversion.h"

namespace {

using testsupport::readFile;

namespace fs = std::filesystem;
using convtest::module;
using tstrhost::Driver;
using tstrhost::ErrorMode;
using tstrhost::Stream;

constexpr const char kLogName[] = "fx_260kq.log";
// Has no line feed at its end, so a message logged next has to begin with one; that is the leading
// "\n" in the texts expected from newLog().
constexpr std::string_view kLogStarts = "xmlCbsCreate(): logging starts...";

// Rules that tell which style.xml was loaded: the element t opens a zone named `name`.
std::string renamesT(const std::string& name) {
  // The raw string ends just after the opening quote of zonename, so the name A gives
  // zonename="A". The name goes in unescaped and must be free of XML markup.
  return R"(<style.xml><zone xmltag="t" zonename=")" + name + "\"/></style.xml>";
}

// A stream made in a fresh current directory, with the debug log there unless
// asked otherwise.
class StyleInit : public ::testing::Test {
 protected:
  // Each test calls this first, in place of a SetUp, because tests differ in error mode and log.
  // The log file must exist before the driver and stream are made: the module writes to one it
  // finds and creates none.
  void open(ErrorMode mode = ErrorMode::kWithArg, bool log = true) {
    if (log) here_.dir().write(kLogName, "");
    driver_ = std::make_unique<Driver>(module(), mode);
    ASSERT_EQ(driver_->newStatus(), 0);
    stream_ = std::make_unique<Stream>(module(), *driver_);
    ASSERT_EQ(stream_->newStatus(), 1);
    // Counts the opening line as seen, so newLog() returns only what later calls add.
    logSeen_ = log ? readFile(kLogName).size() : 0;
  }
  void TearDown() override {
    stream_.reset();
    driver_.reset();
  }

  // A directory under the current one, made when missing; with `style`, its style.xml.
  std::string dir(const std::string& name, const std::string* style = nullptr) {
    const fs::path path = here_.dir().path() / name;
    fs::create_directories(path);
    // A null style writes nothing, so a new directory has no style.xml; an empty string writes an
    // empty file. Tests rely on the difference.
    if (style != nullptr) writeStyle(path.string(), *style);
    return path.string();
  }
  std::string dir(const std::string& name, const std::string& style) { return dir(name, &style); }
  static void writeStyle(const std::string& directory, std::string_view style) {
    // Binary mode keeps line feeds and bytes such as E9 as given, so the byte positions in the
    // expected parse errors hold on every platform.
    std::ofstream(fs::path(directory) / "style.xml", std::ios::binary | std::ios::trunc) << style;
  }

  int16_t init(const std::string& path) { return stream_->init(path.c_str()); }

  // The zone that the element t opens under the rules now loaded.
  std::string zoneOfT() {
    stream_->clearTokens();
    stream_->script(tstrhost::deliverWhole("<t/>"));
    EXPECT_EQ(stream_->service(), 0);
    // The first line is the answer: "zone+ A" after renamesT("A"), "zone+ t" without a rule. Rules
    // that put a break before t would make that the first line instead.
    const std::string listing = tstrhost::renderTokens(stream_->tokens());
    return listing.substr(0, listing.find('\n'));
  }

  // Error reports since the last call, one per line.
  std::string errors() {
    std::string text = tstrhost::renderErrors(driver_->errors());
    driver_->clearErrors();
    return text;
  }

  // What the debug log received since the last call.
  std::string newLog() {
    const std::string log = readFile(kLogName);
    const std::string fresh = log.substr(std::min(logSeen_, log.size()));
    logSeen_ = log.size();
    return fresh;
  }

  // Declared first, so the temporary directory is current before the driver and stream are made
  // and until both are gone.
  convtest::InTempDir here_;
  std::unique_ptr<Driver> driver_;
  std::unique_ptr<Stream> stream_;
  size_t logSeen_ = 0;
};

TEST_F(StyleInit, LogBeginsAsMade) {
  open();
  EXPECT_EQ(readFile(kLogName), kLogStarts);
}

// Finding no file still counts as a load of that path, so a style.xml written afterwards is not
// seen until the path string differs.
TEST_F(StyleInit, MissingFileIsNotLookedForAgain) {
  open();
  const std::string styles = dir("styles");
  EXPECT_EQ(init(styles), 0);
  EXPECT_EQ(errors(), "");
  EXPECT_EQ(newLog(), "");
  EXPECT_EQ(zoneOfT(), "zone+ t");
  writeStyle(styles, renamesT("A"));
  EXPECT_EQ(init(styles), 0);
  EXPECT_EQ(zoneOfT(), "zone+ t") << "the same directory is not read again";
  EXPECT_EQ(init(styles + "/"), 0);
  EXPECT_EQ(zoneOfT(), "zone+ A") << "another spelling of the path is";
}

TEST_F(StyleInit, EmptyFileLoadsNothing) {
  open();
  EXPECT_EQ(init(dir("styles", "")), 0);
  EXPECT_EQ(errors(), "");
  EXPECT_EQ(newLog(), "");
  EXPECT_EQ(zoneOfT(), "zone+ t");
}

TEST_F(StyleInit, SamePathNotReloadedOtherLetterCaseIs) {
  open();
  const std::string lower = dir("abc", renamesT("A"));
  const std::string upper = dir("ABC");
  // Where the file system ignores letter case, abc and ABC share one file, and loading the second
  // spelling finds the rewritten B; elsewhere ABC holds its own C. Paths are compared as strings,
  // so the file is read in both situations.
  const bool sameDirectory = fs::equivalent(lower, upper);
  if (!sameDirectory) writeStyle(upper, renamesT("C"));
  EXPECT_EQ(init(lower), 0);
  EXPECT_EQ(zoneOfT(), "zone+ A");
  writeStyle(lower, renamesT("B"));
  EXPECT_EQ(init(lower), 0);
  EXPECT_EQ(zoneOfT(), "zone+ A");
  EXPECT_EQ(init(upper), 0);
  EXPECT_EQ(zoneOfT(), sameDirectory ? "zone+ B" : "zone+ C");
  // Only the path loaded last is remembered, so returning to the first spelling reads the file
  // again.
  EXPECT_EQ(init(lower), 0);
  EXPECT_EQ(zoneOfT(), "zone+ B");
}

TEST_F(StyleInit, TrailingSeparatorReadsTheSameFile) {
  open();
  const std::string styles = dir("styles", renamesT("A"));
  EXPECT_EQ(init(styles + "/"), 0);
  EXPECT_EQ(zoneOfT(), "zone+ A");
  writeStyle(styles, renamesT("B"));
  EXPECT_EQ(init(styles), 0);
  EXPECT_EQ(zoneOfT(), "zone+ B");
  EXPECT_EQ(errors(), "");
}

// A real directory whose path is exactly `length` bytes, below the current one.
std::string nestedPath(const fs::path& base, size_t length) {
  std::string path = base.string();
  char letter = 'a';
  while (path.size() < length) {
    // Each round adds a slash and at most 200 letters, below the usual limit of 255 bytes for a
    // name. From a base of 40 bytes to 1013, 973 are missing: four pieces of 201, then one of 169.
    size_t piece = std::min<size_t>(length - path.size(), 201);
    // With 202 bytes missing, a piece of 201 would leave one byte, a slash without a name; 200
    // leaves two, as in "/b". The base itself must not be exactly one byte short of the length.
    if (length - path.size() - piece == 1) piece = 200;  // leave room for "/" and a letter
    path += "/" + std::string(piece - 1, letter++);
  }
  fs::create_directories(path);
  return path;
}

TEST_F(StyleInit, DirectoryPathLimitOfTheLoader) {
  open();
  const std::string longest = nestedPath(here_.dir().path(), 1013);
  const std::string tooLong = nestedPath(here_.dir().path() / "x", 1014);
  ASSERT_EQ(longest.size(), 1013u);
  ASSERT_EQ(tooLong.size(), 1014u);
  writeStyle(longest, renamesT("Longest"));
  writeStyle(tooLong, renamesT("TooLong"));

  EXPECT_EQ(init(dir("styles", renamesT("A"))), 0);
  EXPECT_EQ(zoneOfT(), "zone+ A");
  // Discards what the conversion mirrored, so the next newLog() shows the refusal alone.
  newLog();
  EXPECT_EQ(init(tooLong), -2);
  EXPECT_EQ(errors(), "");
  EXPECT_EQ(newLog(), "");
  EXPECT_EQ(zoneOfT(), "zone+ t") << "the refused load leaves no rules";
  EXPECT_EQ(init(longest), 0);
  EXPECT_EQ(zoneOfT(), "zone+ Longest") << "on Windows too, past MAX_PATH";
  EXPECT_EQ(init(tooLong), -2) << "refused again: nothing was kept of it";
}

// Paths that do not fit the 1024-byte stylePath are refused by TstrInit
// itself: the rules and the path loaded before stay.
TEST_F(StyleInit, PathTooLongForStylePathKeepsEverything) {
  open();
  const std::string styles = dir("styles", renamesT("A"));
  ASSERT_EQ(init(styles), 0);
  // At 1014 bytes the loader refuses and the old rules are lost; from 1024 TstrInit refuses before
  // that and they stay, which is checked after each length.
  for (size_t length : {1024, 1025, 4096, 70000}) {
    const std::string path = "/" + std::string(length - 1, 'p');
    EXPECT_EQ(init(path), -2) << length;
    EXPECT_EQ(zoneOfT(), "zone+ A") << length;
  }
  EXPECT_EQ(errors(), "");
  writeStyle(styles, renamesT("B"));
  // Had a refused path replaced the stored one, this path would count as new, the file would be
  // read and B would appear.
  EXPECT_EQ(init(styles), 0);
  EXPECT_EQ(zoneOfT(), "zone+ A") << "stylePath still names the directory: no reload";
}

TEST_F(StyleInit, ParseErrorReportedAndRulesGone) {
  open();
  ASSERT_EQ(init(dir("good", renamesT("A"))), 0);
  ASSERT_EQ(zoneOfT(), "zone+ A");
  newLog();
  const std::string bad = dir("bad", "<style.xml>\n<ignore xmltag=\"b\">\n");
  EXPECT_EQ(init(bad), -2);
  // The position is the whole length of the file, as the missing end tags show only at its end: 12
  // bytes in the first line and 20 in the second, line feeds included.
  EXPECT_EQ(errors(),
            "error 2: Style.xml parser callback() - no element found at line 3, pos 32\n");
  EXPECT_EQ(newLog(), "\nStyle.xml parser callback() - no element found at line 3, pos 32");
  EXPECT_EQ(zoneOfT(), "zone+ t") << "the earlier rules do not come back";
  writeStyle(bad, renamesT("Fixed"));
  EXPECT_EQ(init(bad), 0) << "after a failed load the same path is read again";
  EXPECT_EQ(zoneOfT(), "zone+ Fixed");
}

TEST_F(StyleInit, ParseErrorWithoutErrorArgument) {
  open(ErrorMode::kNullArg);
  // The count is kept outside the driver and may already be above zero, so it is compared with its
  // value before the load.
  const size_t nullCalls = tstrhost::nullArgErrorCalls();
  EXPECT_EQ(init(dir("bad", "<a><b></a>")), -2);
  EXPECT_EQ(tstrhost::nullArgErrorCalls(), nullCalls);
  EXPECT_EQ(errors(), "");
  EXPECT_EQ(newLog(), "\n") << "no message was composed: only the line feed";
}

TEST_F(StyleInit, ParseErrorWithoutLog) {
  open(ErrorMode::kWithArg, false);
  EXPECT_EQ(init(dir("bad", "<a>")), -2);
  EXPECT_EQ(errors(), "error 2: Style.xml parser callback() - no element found at line 1, pos 3\n");
  EXPECT_FALSE(fs::exists(kLogName));
}

TEST_F(StyleInit, InvalidLastRuleKeepsTheRulesAndTheDirectory) {
  open();
  const std::string styles =
      dir("styles", R"(<style.xml><zone xmltag="t" zonename="A"/><ignore/></style.xml>)");
  EXPECT_EQ(init(styles), 0);
  EXPECT_EQ(errors(), "");
  EXPECT_EQ(newLog(), "");
  EXPECT_EQ(zoneOfT(), "zone+ A");
  writeStyle(styles, renamesT("B"));
  EXPECT_EQ(init(styles), 0);
  EXPECT_EQ(zoneOfT(), "zone+ A") << "the loaded directory is not read again";
}

// A rule element without any attribute is passed over wherever it stands and
// popped at its end tag: the rules around it load, and the stack balances.
struct OverwrittenCase {
  const char* name;
  const char* style;
  // What newLog() must return after the load; an empty text means that passing over a rule leaves
  // no trace in the log.
  const char* log;
};

class StyleInitOverwritten : public StyleInit,
                             public ::testing::WithParamInterface<OverwrittenCase> {};

TEST_P(StyleInitOverwritten, RulesAroundItStay) {
  open();
  EXPECT_EQ(init(dir("styles", GetParam().style)), 0);
  EXPECT_EQ(errors(), "");
  EXPECT_EQ(newLog(), GetParam().log);
  EXPECT_EQ(zoneOfT(), "zone+ Z");
}

// In EnclosingTheRule the zone element starts and ends while the bare ignore is still open, so its
// rule must load although the element around it is passed over.
const OverwrittenCase kOverwrittenCases[] = {
    {"EndTagBeforeTheRule", R"(<s><ignore/><zone xmltag="t" zonename="Z"/></s>)", ""},
    {"LastInTheFile", R"(<s><zone xmltag="t" zonename="Z"/><sentence/></s>)", ""},
    {"EnclosingTheRule", R"(<s><ignore><zone xmltag="t" zonename="Z"/></ignore></s>)", ""},
};

INSTANTIATE_TEST_SUITE_P(Files, StyleInitOverwritten, ::testing::ValuesIn(kOverwrittenCases),
                         convtest::CaseName());

TEST_F(StyleInit, NullRecordAndEmptyPathKeepRules) {
  open();
  ASSERT_EQ(init(dir("styles", renamesT("A"))), 0);
  EXPECT_EQ(stream_->initNull(), 0);
  EXPECT_EQ(zoneOfT(), "zone+ A");
  EXPECT_EQ(stream_->init(""), 0);
  EXPECT_EQ(zoneOfT(), "zone+ A");
  EXPECT_EQ(stream_->init(nullptr), 0);
  EXPECT_EQ(zoneOfT(), "zone+ A");
}

TEST_F(StyleInit, StreamWithoutFilterRecord) {
  open();
  const std::string styles = dir("styles", renamesT("A"));
  // All zero, as for a stream that was never set up, and handed straight to the entry point. The
  // path names a real directory with rules, so it cannot be the reason for the -2. A null record
  // is refused here too, though initNull() on a proper stream returns 0. The record holds only the
  // address of styles, which has to outlive the calls.
  TstrWord words[TSTR_STREAM_WORDS] = {};
  TstrWord record[TSTR_INIT_WORDS] = {};
  record[TSTR_INIT_STYLE_PATH] = reinterpret_cast<TstrWord>(styles.c_str());
  EXPECT_EQ(module().entries().tstrInit(words, record), -2);
  EXPECT_EQ(module().entries().tstrInit(words, nullptr), -2);
  EXPECT_EQ(module().entries().tstrInit(nullptr, record), -2);
  EXPECT_EQ(errors(), "");
}

// Conversions under a style.xml that uses every kind of rule.
struct RuleCase {
  const char* name;
  const char* style;
  const char* doc;
  const char* expected;
};

class StyleInitConversion : public StyleInit, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(StyleInitConversion, GivesTheListing) {
  const RuleCase& c = GetParam();
  open();
  ASSERT_EQ(init(dir("styles", c.style)), 0);
  ASSERT_EQ(errors(), "");
  stream_->script(tstrhost::deliverWhole(c.doc));
  EXPECT_EQ(stream_->service(), 0);
  EXPECT_EQ(tstrhost::renderTokens(stream_->tokens()) + errors(), c.expected);
}

// In EveryKindOfRule wrapper stays ignored, because preserve counts only beside ignore "*", as
// IgnoreAllWithPreserve shows with keep. The rule for "/p" puts para after the zone's end, the one
// for "s" puts sent before its start. The field met last is listed first, creator before title.
const RuleCase kRuleCases[] = {
    {"EveryKindOfRule",
     "<?xml version=\"1.0\"?>\n"
     "<style.xml version=\"1.0\">\n"
     "  <!-- one rule of each kind -->\n"
     "  <ignore xmltag=\"wrapper\"/>\n"
     "  <preserve xmltag=\"wrapper\"/>\n"
     "  <suppress xmltag=\"secret\"/>\n"
     "  <zone xmltag=\"title\" zonename=\"T\"/>\n"
     "  <field xmltag=\"author\" fieldname=\"creator\" index=\"override\"/>\n"
     "  <field xmltag=\"title\"/>\n"
     "  <noindex xmltag=\"code\"/>\n"
     "  <paragraph xmltag=\"/p\"/>\n"
     "  <sentence xmltag=\"s\"/>\n"
     "</style.xml>\n",
     "<doc><wrapper><title>Hi</title></wrapper><author>Ann</author>"
     "<secret>x<b>y</b></secret><p>one</p><s>two</s><code>c</code></doc>",
     "zone+ doc\nmarkup <doc>\n"
     "zone+ T\nmarkup <title>\ntext \"Hi\"\nzone- T\nmarkup </title>\n"
     "zone+ author\nmarkup <author>\ntext \"Ann\"\nzone- author\nmarkup </author>\n"
     "zone+ p\nmarkup <p>\ntext \"one\"\nzone- p\nmarkup </p>\npara\n"
     "sent\nzone+ s\nmarkup <s>\ntext \"two\"\nzone- s\nmarkup </s>\n"
     "zone+ NoIndex\nzone+ code\nmarkup <code>\ntext \"c\"\nzone- code\nmarkup </code>\n"
     "zone- NoIndex\n"
     "zone- doc\nmarkup </doc>\n"
     "field creator=\"Ann\" override\nfield title=\"Hi\"\n"
     "markup  \neof\n"},
    {"IgnoreAllWithPreserve",
     "<style.xml>\n"
     "  <ignore xmltag=\"*\"/>\n"
     "  <ignore xmltag=\"keep\"/>\n"
     "  <preserve xmltag=\"keep\"/>\n"
     "  <zone xmltag=\"keep\" zonename=\"K\"/>\n"
     "</style.xml>\n",
     "<doc><a>x</a><keep>y</keep></doc>",
     "text \"x\"\nzone+ K\nmarkup <keep>\ntext \"y\"\nzone- K\nmarkup </keep>\nmarkup  \neof\n"},
    {"RuleNamesAndAttributesInCapitals",
     R"(<STYLE.XML><Zone XMLTAG="t" ZoneName="T"/><SUPPRESS xmltag="x"/>)"
     R"(<Paragraph XmlTag="t"/></STYLE.XML>)",
     "<d><T>a</T><X>b</X></d>",
     "zone+ d\nmarkup <d>\npara\nzone+ T\nmarkup <T>\ntext \"a\"\nzone- T\nmarkup </T>\n"
     "zone- d\nmarkup </d>\nmarkup  \neof\n"},
    {"StyleFileInLatin1",
     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
     "<style.xml><zone xmltag=\"t\" zonename=\"caf\xe9\"/></style.xml>\n",
     "<t/>", "zone+ caf\\xc3\\xa9\nmarkup <t>\nzone- caf\\xc3\\xa9\nmarkup </t>\nmarkup  \neof\n"},
};

// StyleFileInLatin1 expects the single byte E9 to come out as the UTF-8 pair C3 A9, which the
// listing shows escaped.
INSTANTIATE_TEST_SUITE_P(Rules, StyleInitConversion, ::testing::ValuesIn(kRuleCases),
                         convtest::CaseName());

}  // namespace
