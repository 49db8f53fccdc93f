// The rule view: the lists as the loader builds them, newest first; a warning
// with its line for every rule element that is passed over; the outcome of
// the load; and rules that convert documents as the view says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/support/conversion.h"
#include "support/tool_run.h"

namespace {

using tooltest::containsInOrder;
using tooltest::example;
using tooltest::linesOf;
using tooltest::runTool;

// Runs the tool with --rules on the bundled style and on small style.xml files written to
// temporary directories, then checks the printed view, the exit code and standard error. The style
// with typos serves two tests: one reads its warnings and lists, the other converts a document
// under it, so the view and the real effect are held to the same rules. The remaining tests cover
// how a load ends, from a parse error to no file at all. Expected line numbers are those of the
// elements in the written styles, so moving an element means changing them too.
TEST(RuleViewTest, ShowsTheBundledRulesNewestFirst) {
  const tooltest::ToolResult run = runTool({"--rules", example("style")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The bundled style must load without a single rule passed over, so even the heading of the
  // warnings may not appear.
  EXPECT_EQ(run.out.find("warnings"), std::string::npos) << run.out;
  EXPECT_TRUE(containsInOrder(linesOf(run.out),
                              {"version: \"1.0\"",
                               "ignore-all: no",
                               "ignore (2, newest first):",
                               "  span",
                               "  em",
                               "preserve (2, newest first), consulted only with ignore-all:",
                               "  chapter",
                               "  title",
                               "suppress (2, newest first):",
                               "  generator",
                               "  note",
                               "zone (3, newest first):",
                               "  chapter -> zone \"Chapter\"",
                               "  title -> zone \"Title\"",
                               "  headline -> zone \"Title\"",
                               "field (4, newest first):",
                               "  date -> field \"published\"",
                               "  author (no field name: the element's own name)",
                               "  title -> field \"title\", override",
                               "  headline -> field \"title\", override",
                               "noindex (1):",
                               "  code",
                               "paragraph (2, newest first):",
                               "  /p (after the end tag of p)",
                               "  chapter (before the start tag)",
                               "sentence (2, newest first):",
                               "  /headline (after the end tag of headline)",
                               "  /title (after the end tag of title)",
                               "result: loaded (status 0)"}))
      << run.out;
}

// A style.xml with typos; each line number below is the line of the element.
constexpr const char kTypos[] =
    "<style.xml version=\"2\">\n"                        // 1
    "  <ignore xmltg=\"b\"/>\n"                          // 2 first attribute misspelt
    "  <ignore name=\"x\" xmltag=\"i\"/>\n"              // 3 xmltag not first
    "  <zone xmltag=\"title\" zonename=\"T1\"/>\n"       // 4
    "  <ZONE xmltag=\"TITLE\" zonename=\"T2\"/>\n"       // 5 second name for title
    "  <zonee xmltag=\"head\" zonename=\"H\"/>\n"        // 6 unknown element
    "  <field fieldname=\"x\"/>\n"                       // 7 no xmltag
    "  <suppress xmltag=\"\"/>\n"                        // 8 empty value
    "  <ignore xmltag=\"*\"/>\n"                         // 9
    "  <ignore xmltag=\"c\"/>\n"                         // 10 after ignore-all
    "  <style.xml version=\"3\"/>\n"                     // 11 second version
    "  <preserve xmltag=\"title\"/>\n"                   // 12
    "  <field xmltag=\"author\" index=\"OVERRIDE\"/>\n"  // 13
    "  <field xmltag=\"author\" fieldname=\"A\"/>\n"     // 14 names the marked entry
    "  <field xmltag=\"author\" index=\"override\"/>\n"  // 15 marked and named already
    "  <field xmltag=\"date\" fieldname=\"D\"/>\n"       // 16
    "  <field xmltag=\"date\" index=\"override\"/>\n"    // 17 marks the named entry
    "</style.xml>\n";

// One expected warning. The element is spelled as in the style, capitals included, and the reason
// is only a part of the printed text.
struct WarningCase {
  unsigned long line;
  std::string element;
  std::string reason;
};

TEST(RuleViewTest, WarnsOfEveryRuleElementPassedOver) {
  convtest::TempDir dir;
  dir.write("style.xml", kTypos);
  const tooltest::ToolResult run = runTool({"--rules", dir.path().string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::vector<WarningCase> expected = {
      {2, "ignore", "its first attribute is not \"xmltag\""},
      {3, "ignore", "its first attribute is not \"xmltag\""},
      {5, "ZONE", "changed nothing"},
      {6, "zonee", "not a rule element"},
      {7, "field", "\"xmltag\" is missing or empty"},
      {8, "suppress", "\"xmltag\" is missing or empty"},
      {10, "ignore", "an ignore rule after ignore \"*\" changes nothing"},
      {11, "style.xml", "the version is already set"},
      {15, "field", "changed nothing"},
  };
  std::vector<std::string> warnings;
  // The view starts its notes on unread attributes with "  line " as well, so this filter would
  // pick them up too. The style with typos must therefore have no such attribute on an element
  // that is accepted, or the count below goes wrong.
  for (const std::string& line : linesOf(run.out)) {
    if (line.rfind("  line ", 0) == 0) warnings.push_back(line);
  }
  // Stops the test on a different count, since the loop reads both vectors by the same index.
  ASSERT_EQ(warnings.size(), expected.size()) << run.out;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string head =
        "  line " + std::to_string(expected[i].line) + ": <" + expected[i].element + "> ";
    // The line number and element must open the warning, while the reason may stand anywhere in
    // it. This also checks that warnings come in the order of the file.
    EXPECT_EQ(warnings[i].rfind(head, 0), 0u) << warnings[i];
    EXPECT_NE(warnings[i].find(expected[i].reason), std::string::npos) << warnings[i];
  }
  EXPECT_TRUE(containsInOrder(
      linesOf(run.out),
      {"version: \"2\"", "ignore-all: yes (every element is ignored unless preserved)",
       "preserve (1):", "  title", "zone (1):", "  title -> zone \"T1\"",
       "field (2, newest first):", "  date -> field \"D\", override",
       "  author -> field \"A\", override", "warnings (9):", "result: loaded (status 0)"}))
      << run.out;
}

// Attributes of a rule element that count but that no rule reads (a typo, a
// second attribute of a positional element) are named with their line.
TEST(RuleViewTest, NamesAttributesThatNoRuleReads) {
  convtest::TempDir dir;
  dir.write("style.xml",
            "<style.xml version=\"1\" lang=\"en\">\n"                      // 1 lang
            "  <zone XMLTAG=\"t\" zonename=\"T\" ZoneName=\"U\"/>\n"       // 2 the second name
            "  <field xmltag=\"f\" fieldnam=\"x\" INDEX=\"override\"/>\n"  // 3 fieldnam
            "  <ignore xmltag=\"b\" zonename=\"B\"/>\n"  // 4 only the first counts
            "  <ignore name=\"x\"/>\n"                   // 5 passed over: not named
            "</style.xml>\n");
  const tooltest::ToolResult run = runTool({"--rules", dir.path().string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(containsInOrder(linesOf(run.out),
                              {"attributes no rule reads (4):",
                               "  line 1: <style.xml> attribute \"lang\" is read by no rule",
                               "  line 2: <zone> attribute \"ZoneName\" is read by no rule",
                               "  line 3: <field> attribute \"fieldnam\" is read by no rule",
                               "  line 4: <ignore> attribute \"zonename\" is read by no rule",
                               "result: loaded (status 0)"}))
      << run.out;
  // The ordered check above shows only that lines are present. These three show that attributes
  // read in capitals, and those of an element passed over, are not named.
  EXPECT_EQ(run.out.find("attribute \"XMLTAG\""), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("attribute \"INDEX\""), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("line 5: <ignore> attribute"), std::string::npos) << run.out;
}

// What the view says is what a conversion under the same rules does.
TEST(RuleViewTest, AgreesWithTheConversion) {
  convtest::TempDir dir;
  dir.write("style.xml", kTypos);
  const std::string doc =
      dir.write("doc.xml", "<doc><title>A</title><b>x</b><head>h</head><author>Z</author></doc>")
          .string();
  const tooltest::ToolResult run = runTool({"--style", dir.path().string(), doc});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // ignore-all with title preserved: only title is a zone, named T1 (not T2 or
  // H); author's field took its name after its override mark.
  EXPECT_EQ(run.out,
            "zone+ T1\nmarkup \"<title>\"\ntext \"A\"\nzone- T1\nmarkup \"</title>\"\n"
            "text \"x\"\ntext \"h\"\ntext \"Z\"\nfield A=\"Z\" override\nmarkup \" \"\neof\n");
  // The conversion says once that the style passed rule elements over.
  EXPECT_NE(run.err.find(" rule elements passed over; fltxml --rules "), std::string::npos)
      << run.err;
}

// An empty file and a missing file both have an empty style text, so a separate flag tells them
// apart.
struct LoadCase {
  std::string name;
  bool write;  // false: no style.xml at all
  std::string style;
  int exitCode;
  std::vector<std::string> out;  // lines in order
  std::string err;               // start of standard error after the file name, or empty
};

class LoadOutcomeTest : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadOutcomeTest, IsReported) {
  const LoadCase& c = GetParam();
  convtest::TempDir dir;
  // The directory exists either way; without the write it is a valid style directory that holds no
  // style.xml.
  if (c.write) dir.write("style.xml", c.style);
  const tooltest::ToolResult run = runTool({"--rules", dir.path().string()});
  EXPECT_EQ(run.exitCode, c.exitCode);
  EXPECT_TRUE(containsInOrder(linesOf(run.out), c.out)) << run.out;
  // An empty expectation means standard error must be wholly empty. Otherwise only its beginning
  // is compared, starting with the full path of the style file.
  if (c.err.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_EQ(run.err.rfind((dir.path() / "style.xml").string() + ": " + c.err, 0), 0u) << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, LoadOutcomeTest,
    testing::Values(
        LoadCase{"parse_error",
                 true,
                 "<style.xml>\n  <zone xmltag=\"a\">\n",
                 1,
                 {"no rules",
                  "message (level 2): Style.xml parser callback() - no element found at line 3, "
                  "pos 32",
                  "result: load failed with status -2 (bad argument, refused request or parse "
                  "error): TstrInit fails, so fltxml converts no document with this style"},
                 "level 2: Style.xml parser callback() - no element found at line 3, pos 32\n"},
        LoadCase{"invalid_last_rule_passed_over",
                 true,
                 "<style.xml><zone xmltag=\"a\"/>\n<ignore/></style.xml>",
                 0,
                 {"zone (1):", "  a (no zone name: the element's own name)",
                  "  line 2: <ignore> passed over: a rule element without any attribute is "
                  "invalid",
                  "result: loaded (status 0)"},
                 ""},
        LoadCase{"invalid_first_rule_passed_over",
                 true,
                 "<style.xml><ignore/>\n<zone xmltag=\"a\"/></style.xml>",
                 0,
                 {"zone (1):", "  a (no zone name: the element's own name)",
                  "  line 1: <ignore> passed over: a rule element without any attribute is "
                  "invalid",
                  "result: loaded (status 0)"},
                 ""},
        LoadCase{"empty_file",
                 true,
                 "",
                 0,
                 {"result: style.xml is empty: documents are converted without rules"},
                 ""},
        LoadCase{"no_file",
                 false,
                 "",
                 0,
                 {"ignore (0)",
                  "result: no style.xml in the directory: documents are converted without rules"},
                 ""}),
    convtest::CaseName());

TEST(RuleViewTest, WithTheDebugLogTheLoaderWritesItsMessage) {
  convtest::TempDir dir;
  convtest::TempDir logDir;
  dir.write("style.xml", "<style.xml>\n");
  const tooltest::ToolResult run =
      runTool({"--rules", dir.path().string(), "--log", "--log-dir", logDir.path().string()});
  EXPECT_EQ(run.exitCode, 1);
  const std::string log = tooltest::readFile((logDir.path() / "fx_260kq.log").string());
  // The leading newline in the search text requires the message to start a line of the log, with
  // at least one line before it.
  EXPECT_NE(log.find("\nStyle.xml parser callback() - no element found at line 2"),
            std::string::npos)
      << log;
}

}  // namespace
