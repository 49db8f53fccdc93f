// What standard error says about a document: every report of the filter, at
// any level, as a warning line, with or without -q; a parse error as the one
// error line; and a search that found nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/support/conversion.h"
#include "support/tool_run.h"

namespace {

using tooltest::runTool;

struct ReportCase {
  std::string name;
  std::string doc;
  std::vector<std::string> args;
  std::string err;  // standard error, "DOC" standing for the document's path
  int exitCode;
};

class ReportTest : public testing::TestWithParam<ReportCase> {};

TEST_P(ReportTest, EveryReportIsALine) {
  const ReportCase& c = GetParam();
  convtest::TempDir dir;
  const std::string doc = dir.write("doc.xml", c.doc).string();
  std::vector<std::string> args = c.args;
  args.push_back(doc);
  const tooltest::ToolResult run = runTool(args);
  std::string expected = c.err;
  for (std::size_t at; (at = expected.find("DOC")) != std::string::npos;) {
    expected.replace(at, 3, doc);
  }
  EXPECT_EQ(run.err, expected);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Reports, ReportTest,
    testing::Values(
        // A stray "&" in CDATA: shown whatever level the filter sends it at.
        ReportCase{"stray_ampersand",
                   "<d><![CDATA[a && b]]> tail</d>\n",
                   {},
                   "DOC: warning: flt_xml checkEntityRef() - Invalid entity at && b.\n",
                   0},
        ReportCase{"stray_ampersand_quiet",
                   "<d><![CDATA[a && b]]> tail</d>\n",
                   {"-q"},
                   "DOC: warning: flt_xml checkEntityRef() - Invalid entity at && b.\n",
                   0},
        ReportCase{"stray_ampersand_count",
                   "<d><![CDATA[a && b]]> tail</d>\n",
                   {"--count"},
                   "DOC: warning: flt_xml checkEntityRef() - Invalid entity at && b.\n",
                   0},
        ReportCase{"unknown_entity",
                   "<d><![CDATA[&nosuch;]]></d>\n",
                   {"-q"},
                   "DOC: warning: Can not find entity reference for nosuch.\n",
                   0},
        ReportCase{"two_reports_in_order",
                   "<d><a><![CDATA[&nosuch;]]></a><b><![CDATA[x && y]]></b></d>\n",
                   {"-q"},
                   "DOC: warning: Can not find entity reference for nosuch.\n"
                   "DOC: warning: flt_xml checkEntityRef() - Invalid entity at && y.\n",
                   0},
        // The parse error is the document's error line, never a warning too;
        // what came before it still shows.
        ReportCase{
            "parse_error_only", "<d>\n<e></d>\n", {"-q"}, "DOC:2:5: error: mismatched tag\n", 1},
        ReportCase{"report_then_parse_error",
                   "<d><![CDATA[a && b]]>\n<e></d>\n",
                   {"-q"},
                   "DOC: warning: flt_xml checkEntityRef() - Invalid entity at && b.\n"
                   "DOC:2:5: error: mismatched tag\n",
                   1},
        // -v shows the same reports with their levels instead.
        ReportCase{"verbose_has_levels",
                   "<d><![CDATA[&nosuch;]]></d>\n",
                   {"-v", "-q"},
                   "DOC: level 4: Can not find entity reference for nosuch.\n",
                   0}),
    convtest::CaseName());

// A document with more reports than the tool keeps still shows its first
// reports, says how many more there were, and ends with its error.
TEST(ReportTest, ManyReportsAreCountedNotHeld) {
  convtest::TempDir dir;
  std::string doc = "<d>";
  constexpr int kReports = 5000;
  for (int i = 0; i < kReports; ++i) doc += "<![CDATA[&nosuch;]]>";
  doc += "\n<e></d>\n";
  const std::string path = dir.write("many.xml", doc).string();
  const tooltest::ToolResult run = runTool({"-q", path});
  EXPECT_EQ(run.exitCode, 1);
  const std::vector<std::string> lines = tooltest::linesOf(run.err);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), path + ": warning: Can not find entity reference for nosuch.");
  EXPECT_EQ(lines.back(), path + ":2:5: error: mismatched tag");
  const std::string& counted = lines[lines.size() - 2];
  EXPECT_EQ(counted.rfind(path + ": warning: ", 0), 0u) << counted;
  const std::size_t shown = lines.size() - 2;
  EXPECT_NE(counted.find(std::to_string(kReports - shown) + " more reports"), std::string::npos)
      << counted;
}

// -r over folders that hold no matching file says where it looked and for
// what, and fails; the files it did find are still converted.
TEST(RecursiveSearchTest, NothingFoundIsAFailure) {
  convtest::TempDir dir;
  dir.write("empty/notes.txt", "<skip/>");
  dir.write("full/one.xml", "<one/>");
  const std::string empty = (dir.path() / "empty").string();
  const std::string full = (dir.path() / "full").string();

  const tooltest::ToolResult none = runTool({"-r", empty});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "fltxml: " + empty + ": no file under it matches *.xml\n");

  const tooltest::ToolResult pattern = runTool({"-r", "--include", "*.xhtml", empty});
  EXPECT_EQ(pattern.exitCode, 1);
  EXPECT_EQ(pattern.err, "fltxml: " + empty + ": no file under it matches *.xhtml\n");

  const tooltest::ToolResult some = runTool({"--count", "-r", empty, full});
  EXPECT_EQ(some.exitCode, 1);
  EXPECT_EQ(some.out.rfind((dir.path() / "full" / "one.xml").string() + ": converted", 0), 0u)
      << some.out;
  EXPECT_EQ(some.err, "fltxml: " + empty + ": no file under it matches *.xml\n");
}

}  // namespace
