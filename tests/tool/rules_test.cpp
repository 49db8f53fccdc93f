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

// The rule view goes to standard output and standard error must stay empty. A heading carries the
// number of its entries, so a lost or doubled rule fails on the count as well as on its name. One
// element may stand in several lists: title is preserved, a zone and a field at once. In the
// paragraph list a leading slash means the position after the end tag, so "/p" and "chapter" name
// opposite sides of their elements.
TEST(RuleViewTest, ShowsTheBundledRulesNewestFirst) {
  const tooltest::ToolResult run = runTool({"--rules", example("style")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The ordered comparison below shows that its lines are present but says nothing about extra
  // ones, so the absence of a warnings section needs this search of its own.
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

// One expected warning. The line counts from 1 within kTypos, the element keeps the case it has in
// the style, and the reason is a fragment looked for anywhere in the warning, not its full
// wording.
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
  // In the order of the style's lines, since the loop below pairs the two lists by index. A line
  // added to or removed from kTypos shifts the numbers here.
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
  for (const std::string& line : linesOf(run.out)) {
    // Attribute notes and rules by pattern open with the same "  line " prefix in the view. This
    // filter finds just the warnings because kTypos has no rule by pattern and no unread attribute
    // on an element that counts; adding one would change the number collected.
    if (line.rfind("  line ", 0) == 0) warnings.push_back(line);
  }
  // Must stop the test on a mismatch: the loop indexes warnings by the size of expected and would
  // read past the end of a shorter list.
  ASSERT_EQ(warnings.size(), expected.size()) << run.out;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string head =
        "  line " + std::to_string(expected[i].line) + ": <" + expected[i].element + "> ";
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
  EXPECT_EQ(run.out.find("attribute \"XMLTAG\""), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("attribute \"INDEX\""), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("line 5: <ignore> attribute"), std::string::npos) << run.out;
}

// What the view says is what a conversion under the same rules does.
TEST(RuleViewTest, AgreesWithTheConversion) {
  convtest::TempDir dir;
  dir.write("style.xml", kTypos);
  // The elements are picked to hit the doubtful lines of kTypos: title has two zone rules, b
  // stands in a misspelt ignore rule, head has a rule under an unknown element name, and author
  // gets its field from two elements. No date is present, so the field D must not appear in the
  // output.
  const std::string doc =
      dir.write("doc.xml", "<doc><title>A</title><b>x</b><head>h</head><author>Z</author></doc>")
          .string();
  const tooltest::ToolResult run = runTool({"--style", dir.path().string(), doc});
  // Passed-over rule elements produce a note on standard error but leave the conversion
  // successful, so the exit status and the note are checked separately.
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

// One state of the style directory and what --rules reports for it. The expected output is a
// selection of lines in order, so lines between them may differ without failing the case.
struct LoadCase {
  std::string name;
  bool write;  // false: no style.xml at all
  std::string style;
  // 1 when the load fails; 0 for the cases that still let documents be converted, including an
  // empty or absent style.xml.
  int exitCode;
  std::vector<std::string> out;  // lines in order
  std::string err;               // start of standard error after the file name, or empty
};

class LoadOutcomeTest : public testing::TestWithParam<LoadCase> {};

// The directory exists in each case; what varies is whether a style.xml is in it and what it
// holds.
TEST_P(LoadOutcomeTest, IsReported) {
  const LoadCase& c = GetParam();
  convtest::TempDir dir;
  // An empty style with write set creates an empty file, which the view reports differently from a
  // missing one. That is why the flag exists beside the text.
  if (c.write) dir.write("style.xml", c.style);
  const tooltest::ToolResult run = runTool({"--rules", dir.path().string()});
  EXPECT_EQ(run.exitCode, c.exitCode);
  EXPECT_TRUE(containsInOrder(linesOf(run.out), c.out)) << run.out;
  // An empty err is a demand for silence, not a check left out: an element passed over is reported
  // in the view on standard output, and standard error stays empty.
  if (c.err.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    // Compared as a prefix, so further lines may follow. The parse error case ends its text with a
    // newline and thereby fixes its whole first line.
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

// Rules by pattern of every priority, each with its line, its pattern, the
// priority of each alternative and what it says; a refused rule is named
// with its line and the loader's message.
constexpr const char kPatterns[] =
    "<style.xml xmlns:h=\"http://www.w3.org/1999/xhtml\">\n"                        // 1
    "  <zone xmltag=\"title\" zonename=\"Title\"/>\n"                               // 2
    "  <rule match=\"book/title\" zone=\"BookTitle\" sentence=\"end\"/>\n"          // 3
    "  <rule match=\"title | chapter/*\" field=\"heading\" index=\"override\"/>\n"  // 4
    "  <rule match=\"h:*\" suppress=\"yes\" noindex=\"yes\"/>\n"                    // 5
    "  <rule match=\"*\" zone=\"\" paragraph=\"both\"/>\n"                          // 6
    "  <rule match=\"entry\" field=\"code\" value=\"@id\" record=\"yes\"/>\n"       // 7
    "  <rule match=\"a/text()\" zone=\"x\"/>\n"                                     // 8 refused
    "  <rule match=\"//x[@k='v']\" ignore=\"yes\" preserve=\"no\"/>\n"              // 9
    "</style.xml>\n";

TEST(RuleViewTest, ShowsEveryRuleByPatternWithItsPriority) {
  convtest::TempDir dir;
  dir.write("style.xml", kPatterns);
  const tooltest::ToolResult run = runTool({"--rules", dir.path().string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(containsInOrder(
      linesOf(run.out),
      {"zone (1):", "  title -> zone \"Title\"", "rule (6, in the order of the file):",
       "  line 3: \"book/title\" (priority 0.5): zone \"BookTitle\", sentence after the end tag",
       "  line 4: \"title | chapter/*\" (priorities: title 0, chapter/* 0.5): field \"heading\", "
       "override",
       "  line 5: \"h:*\" (priority -0.25): suppress, noindex",
       "  line 6: \"*\" (priority -0.5): zone (the element's own name), paragraph before the "
       "start tag and after the end tag",
       "  line 7: \"entry\" (priority 0): field \"code\" from @id, record",
       "  line 9: \"//x[@k='v']\" (priority 0.5): ignore", "warnings (1):",
       std::string("  line 8: <rule> refused: its pattern or an attribute is not supported (the "
                   "loader's message below says which)"),
       "message (level 2): Style.xml rule at line 8: pattern \"a/text()\" refused: a node test "
       "or function as a step, at offset 2",
       "result: loaded (status 0)"}))
      << run.out;
}

// --explain: for each element of a document, its line and path, what it
// became and which rule decided it.
struct ExplainCase {
  // Used unchanged as the test's name by the generator below, so it has to be unique and made of
  // letters, digits and underscores.
  std::string name;
  std::string style;
  // The number that opens an expected entry counts lines in this text instead, so the two numbers
  // in one entry are independent of each other.
  std::string document;
  std::vector<std::string> lines;  // the explain's lines, all of them in order
};

class ExplainTest : public testing::TestWithParam<ExplainCase> {};

// A single run prints the rule view and then the explanation, so the element lines have to be cut
// out of the output before they are compared.
TEST_P(ExplainTest, NamesTheRuleThatDecidedEachElement) {
  const ExplainCase& c = GetParam();
  convtest::TempDir dir;
  dir.write("style.xml", c.style);
  const std::string doc = dir.write("doc.xml", c.document).string();
  const tooltest::ToolResult run = runTool({"--rules", dir.path().string(), "--explain", doc});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> explained;
  bool inside = false;
  // Collecting starts after the "explain of" heading and ends at the first line that is not
  // indented. The heading is tested first because it is not indented itself. The two leading
  // spaces are removed, so expected entries are written without them.
  for (const std::string& line : linesOf(run.out)) {
    if (line.rfind("explain of ", 0) == 0) {
      inside = true;
      continue;
    }
    if (inside && line.rfind("  ", 0) != 0) break;
    if (inside) explained.push_back(line.substr(2));
  }
  // The whole lists are compared: an element explained twice, left out or out of document order
  // fails the case.
  EXPECT_EQ(explained, c.lines) << run.out;
  // The newline in front makes the match begin at the start of a line, so the text cannot be found
  // inside another one.
  EXPECT_NE(run.out.find("\nresult: " + doc + " converted (status 0)\n"), std::string::npos)
      << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Documents, ExplainTest,
    testing::Values(
        ExplainCase{"priorities",
                    "<style.xml>\n"
                    "  <rule match=\"*\" zone=\"Other\"/>\n"
                    "  <zone xmltag=\"title\" zonename=\"Title\"/>\n"
                    "  <rule match=\"book/title\" zone=\"BookTitle\"/>\n"
                    "  <rule match=\"title\" zone=\"Late\"/>\n"
                    "</style.xml>\n",
                    "<book>\n<title>A</title>\n<chapter><title>B</title></chapter></book>",
                    {"line 1 /book: zone \"Other\" by rule line 2 \"*\" (priority -0.5)",
                     "line 2 /book/title: zone \"BookTitle\" by rule line 4 \"book/title\" "
                     "(priority 0.5)",
                     "line 3 /book/chapter: zone \"Other\" by rule line 2 \"*\" (priority -0.5)",
                     "line 3 /book/chapter/title: zone \"Title\" by <zone xmltag=\"title\"> line "
                     "3"}},
        ExplainCase{"no_rule_and_named_rules",
                    "<style.xml>\n"
                    "  <ignore xmltag=\"em\"/>\n"
                    "  <suppress xmltag=\"note\"/>\n"
                    "  <field xmltag=\"author\" fieldname=\"by\"/>\n"
                    "  <paragraph xmltag=\"/p\"/>\n"
                    "  <noindex xmltag=\"code\"/>\n"
                    "</style.xml>\n",
                    "<doc><p>a <em>b</em></p><note><i>x</i></note><author>Z</author>"
                    "<code>c</code></doc>",
                    {"line 1 /doc: no rule: zone \"doc\"",
                     "line 1 /doc/p: zone \"p\"; paragraph after the end tag by <paragraph "
                     "xmltag=\"/p\"> line 5",
                     "line 1 /doc/p/em: ignored by <ignore xmltag=\"em\"> line 2",
                     "line 1 /doc/note: suppressed by <suppress xmltag=\"note\"> line 3",
                     "line 1 /doc/note/i: inside suppressed content: no rule is asked",
                     "line 1 /doc/author: zone \"author\"; field \"by\" from its text by <field "
                     "xmltag=\"author\"> line 4",
                     "line 1 /doc/code: zone \"code\"; NoIndex by <noindex xmltag=\"code\"> line "
                     "6"}},
        ExplainCase{
            "patterns_of_every_kind",
            "<style.xml xmlns:h=\"http://www.w3.org/1999/xhtml\">\n"
            "  <rule match=\"//h:div[@class='nav']\" suppress=\"yes\"/>\n"
            "  <rule match=\"h:h1 | h:body/h:h2\" zone=\"heading\" paragraph=\"end\"/>\n"
            "  <rule match=\"item\" record=\"yes\" field=\"id\" value=\"@id\"/>\n"
            "  <rule match=\"channel/item\" field=\"key\" value=\"@id\"/>\n"
            "  <rule match=\"item/title\" field=\"title\" index=\"override\"/>\n"
            "</style.xml>\n",
            "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>"
            "<div class=\"nav\"><p>m</p></div>\n"
            "<x:h2 xmlns:x=\"http://www.w3.org/1999/xhtml\">W</x:h2><h1>V</h1>\n"
            "<channel><item id=\"7\"><title>T</title></item><item/></channel>"
            "</body></html>",
            {"line 1 /html: no rule: zone \"html\"", "line 1 /html/body: no rule: zone \"body\"",
             "line 1 /html/body/div: suppressed by rule line 2 \"//h:div[@class='nav']\" "
             "(priority 0.5)",
             "line 1 /html/body/div/p: inside suppressed content: no rule is asked",
             "line 2 /html/body/x:h2: zone \"heading\" by rule line 3 \"h:h1 | "
             "h:body/h:h2\" (priority 0.5); paragraph after the end tag by rule line 3 "
             "\"h:h1 | h:body/h:h2\" (priority 0.5)",
             "line 2 /html/body/h1: zone \"heading\" by rule line 3 \"h:h1 | "
             "h:body/h:h2\" (priority 0); paragraph after the end tag by rule line 3 "
             "\"h:h1 | h:body/h:h2\" (priority 0)",
             "line 3 /html/body/channel: no rule: zone \"channel\"",
             "line 3 /html/body/channel/item: zone \"item\"; field \"key\" from @id by "
             "rule line 5 \"channel/item\" (priority 0.5); record by rule line 4 "
             "\"item\" (priority 0)",
             "line 3 /html/body/channel/item/title: zone \"title\"; field \"title\" from "
             "its text by rule line 6 \"item/title\" (priority 0.5)",
             "line 3 /html/body/channel/item: zone \"item\"; field \"key\" from @id "
             "(absent: no value) by rule line 5 \"channel/item\" (priority 0.5); record "
             "by rule line 4 \"item\" (priority 0)"}},
        ExplainCase{"ignore_all_and_preserve",
                    "<style.xml>\n"
                    "  <ignore xmltag=\"*\"/>\n"
                    "  <preserve xmltag=\"title\"/>\n"
                    "  <rule match=\"sec/b\" preserve=\"yes\"/>\n"
                    "</style.xml>\n",
                    "<doc><sec><title>T</title><b>x</b></sec></doc>",
                    {"line 1 /doc: ignored by <ignore xmltag=\"*\"> line 2 (ignore-all)",
                     "line 1 /doc/sec: ignored by <ignore xmltag=\"*\"> line 2 (ignore-all)",
                     "line 1 /doc/sec/title: preserved by <preserve xmltag=\"title\"> line 3; "
                     "zone \"title\"",
                     "line 1 /doc/sec/b: preserved by rule line 4 \"sec/b\" (priority 0.5); "
                     "zone \"b\""}}),
    [](const testing::TestParamInfo<ExplainCase>& param) { return param.param.name; });

// A long path is cut in its middle, so that a deep document explains in
// linear time; a document that fails says so, and so does the exit status.
TEST(RuleViewTest, ExplainsADeepOrBrokenDocument) {
  convtest::TempDir dir;
  dir.write("style.xml", "<style.xml><rule match=\"a//e\" zone=\"E\"/></style.xml>");
  std::string deep;
  // Twelve nested elements and the e inside them make a path of 13 steps, long enough to be
  // shortened.
  for (int i = 0; i < 12; ++i) deep += "<a>";
  deep += "<e/>";
  for (int i = 0; i < 12; ++i) deep += "</a>";
  const std::string doc = dir.write("deep.xml", deep).string();
  tooltest::ToolResult run = runTool({"--rules", dir.path().string(), "--explain", doc});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The shortened path keeps the first three steps and the last five, so five of the 13 are
  // replaced by the dots. The rule still matches on the real ancestors, not on the shortened text.
  EXPECT_NE(run.out.find("\n  line 1 /a/a/a/.../a/a/a/a/e: zone \"E\" by rule line 1 \"a//e\" "
                         "(priority 0.5)\n"),
            std::string::npos)
      << run.out;

  const std::string broken = dir.write("broken.xml", "<a>\n<e>\n</a>").string();
  run = runTool({"--rules", dir.path().string(), "--explain", broken});
  // The style itself loads; the status 1 comes from the document.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(containsInOrder(linesOf(run.out),
                              {"explain of " + broken + ":", "  line 1 /a: no rule: zone \"a\"",
                               "  line 2 /a/e: zone \"E\" by rule line 1 \"a//e\" (priority 0.5)"}))
      << run.out;
  EXPECT_NE(run.out.find("\nmessage (level 2): "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nresult: " + broken +
                         " failed (status -2: bad argument, refused "
                         "request or parse error)\n"),
            std::string::npos)
      << run.out;
}

// A wrong combination of options ends with status 2, apart from the 1 used when a style or
// document fails.
TEST(RuleViewTest, ExplainNeedsTheRules) {
  convtest::TempDir dir;
  const std::string doc = dir.write("doc.xml", "<a/>").string();
  const tooltest::ToolResult run = runTool({"--explain", doc});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("--explain requires --rules"), std::string::npos) << run.err;
}

// The rule listings (```rules: the lines from "rule (" on, up to the result)
// and explains (```explain: the element lines) of the style.xml reference,
// each against the style.xml and document blocks before it.
TEST(RuleViewTest, AgreesWithTheReferenceExamples) {
  // Found relative to the examples directory: the docs directory is expected beside it.
  const std::string reference = tooltest::readFile(
      (std::filesystem::path(FLTXML_EXAMPLES).parent_path() / "docs" / "style-xml.md").string());
  const std::vector<std::string> lines = linesOf(reference);
  std::string style;
  std::string document;
  int checked = 0;
  for (std::size_t at = 0; at < lines.size(); ++at) {
    // Skips prose and bare fences. A bare fence has exactly three characters; closing fences are
    // consumed by the inner loop below, so one met here belongs to a block without an info string,
    // which is of no interest.
    if (lines[at].rfind("```", 0) != 0 || lines[at].size() == 3) continue;
    const std::string info = lines[at].substr(3);
    // Filled by the loop below, which moves the outer index on to the closing fence; the outer
    // loop then continues after the block.
    std::vector<std::string> body;
    while (++at < lines.size() && lines[at] != "```") body.push_back(lines[at]);
    std::string text;
    for (const std::string& line : body) text += line + "\n";
    // Style and document are kept until another block of their kind replaces them, so several
    // listings in a row can refer to the same pair.
    if (info == "xml style.xml") style = text;
    // Drops the newline added after the last line, so the document ends with its last visible
    // character, as the block shows it.
    if (info == "xml document") document = text.substr(0, text.size() - 1);
    if (info != "rules" && info != "explain") continue;
    // The index counts from 0, so adding 1 gives the line of the closing fence as an editor
    // numbers it.
    SCOPED_TRACE("the " + info + " block ending at line " + std::to_string(at + 1));
    convtest::TempDir dir;
    dir.write("style.xml", style);
    const std::string doc = dir.write("doc.xml", document).string();
    const tooltest::ToolResult run = runTool({"--rules", dir.path().string(), "--explain", doc});
    std::vector<std::string> shown;
    bool inside = false;
    for (const std::string& line : linesOf(run.out)) {
      // A "rules" block includes its "rule (" heading and keeps the indentation, along with
      // whatever the view prints before the result line. An "explain" block leaves its heading out
      // and loses the two leading spaces. The reference has to follow these two conventions.
      if (info == "rules") {
        if (line.rfind("rule (", 0) == 0) inside = true;
        if (line.rfind("result: ", 0) == 0) inside = false;
        if (inside) shown.push_back(line);
      } else if (line.rfind("explain of ", 0) == 0) {
        inside = true;
      } else if (inside && line.rfind("  ", 0) == 0) {
        shown.push_back(line.substr(2));
      } else {
        // An unindented line closes the explanation, so indented lines elsewhere in the view are
        // not collected.
        inside = false;
      }
    }
    EXPECT_EQ(shown, body) << run.out;
    ++checked;
  }
  // Guards against passing with nothing compared, for example after the info strings in the
  // reference were renamed and no block was recognised.
  EXPECT_GE(checked, 3);
}

TEST(RuleViewTest, WithTheDebugLogTheLoaderWritesItsMessage) {
  convtest::TempDir dir;
  // Kept apart from the style directory, so the log is looked for where --log-dir points and not
  // beside the style.
  convtest::TempDir logDir;
  dir.write("style.xml", "<style.xml>\n");
  const tooltest::ToolResult run =
      runTool({"--rules", dir.path().string(), "--log", "--log-dir", logDir.path().string()});
  EXPECT_EQ(run.exitCode, 1);
  const std::string log = tooltest::readFile((logDir.path() / "fx_260kq.log").string());
  // The leading newline requires the message to open a line of the log, without the "level 2:" put
  // before it on standard error.
  EXPECT_NE(log.find("\nStyle.xml parser callback() - no element found at line 2"),
            std::string::npos)
      << log;
}

}  // namespace
