// The tool never writes over a document it reads, nor over a file it did not
// write: an HTML page that names an input (by name or as the same file under
// another name), an existing file that is no page of fltxml, and a debug log
// that is one of the inputs are refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "module/support/conversion.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using tooltest::readFile;
using tooltest::runTool;

constexpr std::string_view kDoc = "<doc><p>kept as it is</p></doc>\n";
constexpr std::string_view kOther = "<other>text</other>\n";

struct OverwriteCase {
  std::string name;
  std::vector<std::string> args;  // "A", "B", "LINK", "P1" stand for the files of the test
  std::string says;               // part of the one line on standard error
};

class OverwriteTest : public testing::TestWithParam<OverwriteCase> {};

TEST_P(OverwriteTest, RefusedBeforeAnythingIsWritten) {
  convtest::TempDir dir;
  const std::string a = dir.write("a.xml", kDoc).string();
  const std::string b = dir.write("b.xml", kOther).string();
  const std::string link = (dir.path() / "same.xml").string();
  fs::create_hard_link(a, link);
  const std::string numbered = dir.write("p-1.xml", kDoc).string();
  std::vector<std::string> args;
  for (const std::string& arg : GetParam().args) {
    args.push_back(arg == "A"      ? a
                   : arg == "B"    ? b
                   : arg == "LINK" ? link
                   : arg == "P1"   ? numbered
                                   : arg);
  }
  const tooltest::ToolResult run = runTool(args, dir.path().string());
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.out, "");
  const std::vector<std::string> lines = tooltest::linesOf(run.err);
  ASSERT_EQ(lines.size(), 1u) << run.err;
  EXPECT_NE(lines[0].find(GetParam().says), std::string::npos) << lines[0];
  EXPECT_EQ(readFile(a), kDoc);
  EXPECT_EQ(readFile(b), kOther);
  EXPECT_EQ(readFile(numbered), kDoc);
  EXPECT_FALSE(fs::exists(dir.path() / "p-2.xml"));
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, OverwriteTest,
    testing::Values(
        // The page's name forgotten: the first document became the page.
        OverwriteCase{"page_name_forgotten", {"--html", "A", "B"}, "not a page that fltxml wrote"},
        OverwriteCase{"page_is_the_input", {"--html", "A", "A"}, "is one of the documents"},
        OverwriteCase{
            "page_is_the_input_forced", {"--html", "A", "--force", "A"}, "is one of the documents"},
        // The same file under another name.
        OverwriteCase{
            "page_is_a_link_to_the_input", {"--html", "LINK", "A"}, "is one of the documents"},
        OverwriteCase{"page_is_relative", {"--html", "a.xml", "A"}, "is one of the documents"},
        // Numbered pages: b-1.xml is free, a page named after an input is not.
        OverwriteCase{"numbered_page_is_an_input",
                      {"--html", "p.xml", "B", "P1"},
                      "is one of the documents"}),
    convtest::CaseName());

TEST(OverwriteTest, LogThatIsAnInputIsLeftAlone) {
  convtest::TempDir dir;
  const std::string log = dir.write("fx_260kq.log", kDoc).string();
  const std::string other = dir.write("elsewhere/doc.xml", kDoc).string();
  // With --log the tool would empty it; without, the filter would write into it.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--log", log}, std::vector<std::string>{log},
        std::vector<std::string>{"--log", "--log-dir", dir.path().string(), log, other}}) {
    const tooltest::ToolResult run = runTool(args, dir.path().string());
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("is one of the documents"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(readFile(log), kDoc);
  }
}

// A page the tool wrote is replaced; any other file only with --force.
TEST(OverwriteTest, OwnPagesAreReplacedOthersNeedForce) {
  convtest::TempDir dir;
  const std::string doc = dir.write("doc.xml", kDoc).string();
  const std::string page = (dir.path() / "page.html").string();
  ASSERT_EQ(runTool({"--html", page, doc}).exitCode, 0);
  const std::string first = readFile(page);
  const tooltest::ToolResult again = runTool({"--html", page, doc});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(readFile(page), first);

  const std::string notes = dir.write("notes.html", "<p>my own notes</p>\n").string();
  const tooltest::ToolResult refused = runTool({"--html", notes, doc});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  EXPECT_EQ(readFile(notes), "<p>my own notes</p>\n");
  const tooltest::ToolResult forced = runTool({"--html", notes, "--force", doc});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_EQ(readFile(notes), first);
}

}  // namespace
