// Exit statuses and messages: wrong usage gives 2 and one line, documents
// that fail give 1 with the filter's reports, and --help explains every
// option with an example whose commands work.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "module/support/conversion.h"
#include "support/tool_run.h"

namespace {

using tooltest::example;
using tooltest::linesOf;
using tooltest::runTool;

// This is the directory of the example style: most tests hand it to --style, and one adds
// "/style.xml" to name a file that exists but is no module.
const std::string kStyle = example("style");
// The usage test matches this with ends_with, so nothing may follow the hint on the error line.
constexpr std::string_view kUsageEnd = "(see fltxml --help)";

struct UsageCase {
  std::string name;
  // An argument that is exactly "DOC" is replaced by the path of the book.xml example when the
  // test runs; the rest go to the tool as written.
  std::vector<std::string> args;
  std::string says;  // part of the reason
};

class UsageTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageTest, ExitsWithTwoAndOneLine) {
  std::vector<std::string> args;
  for (const std::string& arg : GetParam().args) {
    // A real document takes the place of "DOC", so the option named in the case is what gets
    // refused. For example {"--chunks", "0", "DOC"} becomes --chunks 0 and the path of book.xml.
    args.push_back(arg == "DOC" ? example("book.xml") : arg);
  }
  const tooltest::ToolResult run = runTool(args);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  const std::vector<std::string> lines = linesOf(run.err);
  // This has to be an ASSERT, because the checks below index lines[0], which does not exist when
  // stderr is empty.
  ASSERT_EQ(lines.size(), 1u) << run.err;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(lines[0].rfind("fltxml: ", 0), 0u) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(kUsageEnd)) << lines[0];
  EXPECT_NE(lines[0].find(GetParam().says), std::string::npos) << lines[0];
}

// The last field is what the message must mention, which is not always the option as typed:
// --offset alone must bring up the --file it needs, -j must be reported as --jobs, and of two
// options that clash the later one is expected.
INSTANTIATE_TEST_SUITE_P(
    BadOptions, UsageTest,
    testing::Values(UsageCase{"no_documents", {}, "no documents"},
                    UsageCase{"unknown_option", {"--bogus", "DOC"}, "--bogus"},
                    UsageCase{"chunks_zero", {"--chunks", "0", "DOC"}, "--chunks"},
                    UsageCase{"chunks_not_a_number", {"--chunks", "7x", "DOC"}, "--chunks"},
                    UsageCase{"two_forms", {"--json", "--outline", "DOC"}, "--outline"},
                    UsageCase{"two_deliveries", {"--lines", "--file", "DOC"}, "--file"},
                    UsageCase{"offset_without_file", {"--offset", "5", "DOC"}, "--file"},
                    UsageCase{"negative_count", {"--file", "--bytes", "-1", "DOC"}, "--bytes"},
                    UsageCase{"unknown_end", {"--end", "maybe", "DOC"}, "--end"},
                    UsageCase{"jobs_zero", {"-j", "0", "DOC"}, "--jobs"},
                    UsageCase{"log_with_jobs", {"--log", "-j", "2", "DOC"}, "--log"},
                    UsageCase{"log_dir_without_log", {"--log-dir", ".", "DOC"}, "--log"},
                    UsageCase{
                        "missing_style_dir", {"--style", "/nonexistent/style", "DOC"}, "--style"},
                    UsageCase{"missing_module", {"--module", "/nonexistent.so", "DOC"}, "--module"},
                    UsageCase{"rules_with_documents", {"--rules", kStyle, "DOC"}, "--rules"},
                    UsageCase{"stdin_twice", {"-", "-"}, "standard input"},
                    UsageCase{"stdin_as_file", {"--file", "-"}, "standard input"}),
    convtest::CaseName());

TEST(FailureTest, ParseErrorGivesTheReportAndWhatCameBefore) {
  const std::string doc = example("broken.xml");
  const tooltest::ToolResult run = runTool({"--style", kStyle, doc});
  EXPECT_EQ(run.exitCode, 1);
  // The whole of stderr is compared, position included, so an edit to broken.xml that moves the
  // bad tag changes the expected 6:2.
  EXPECT_EQ(run.err, doc + ":6:2: error: mismatched tag\n");
  const std::vector<std::string> lines = linesOf(run.out);
  // Calling back() on an empty vector is undefined, so the test must stop here if nothing was
  // printed.
  ASSERT_FALSE(lines.empty());
  // What was open at the error ends, and the fields gathered go out.
  EXPECT_EQ(lines.back(), "field title=\"Ferry timetable changes\" override");
  EXPECT_TRUE(tooltest::containsInOrder(
      lines,
      {"zone+ Title", "text \"The last one leaves at 22:15.\"", "zone- p", "zone- article"}));
}

struct MissingCase {
  std::string name;
  // These options go in front of the three documents; the empty list runs the tool with its
  // default delivery.
  std::vector<std::string> args;
  std::string says;
};

class MissingFileTest : public testing::TestWithParam<MissingCase> {};

TEST_P(MissingFileTest, FailsThatDocumentOnly) {
  convtest::TempDir dir;
  // The folder is fresh and nothing is written to it, so this name cannot exist.
  const std::string missing = (dir.path() / "missing.xml").string();
  std::vector<std::string> args = GetParam().args;
  // The missing file stands between two good ones, which shows both that earlier output is kept
  // and that the run goes on after the failure.
  args.insert(args.end(), {example("book.xml"), missing, example("article.xml")});
  const tooltest::ToolResult run = runTool(args);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, missing + ": " + GetParam().says + "\n");
  // The documents on either side are converted and printed in order.
  EXPECT_TRUE(tooltest::containsInOrder(
      linesOf(run.out), {"== " + example("book.xml"), "zone+ book", "eof", "== " + missing,
                         "== " + example("article.xml"), "zone+ article", "eof"}))
      << run.out;
}

// Both deliveries must word the failure alike, although the file is named to the filter in
// different ways.
INSTANTIATE_TEST_SUITE_P(
    Deliveries, MissingFileTest,
    testing::Values(MissingCase{"whole", {}, "cannot open: No such file or directory"},
                    MissingCase{
                        "file_token", {"--file"}, "cannot open: No such file or directory"}),
    convtest::CaseName());

TEST(FailureTest, ModuleThatIsNoModule) {
  // The file given as a module exists, so this gets past the usage check that refuses
  // /nonexistent.so with status 2, and fails with 1 when the module is loaded.
  const tooltest::ToolResult run =
      runTool({"--module", kStyle + "/style.xml", example("book.xml")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind("fltxml: cannot use the filter module: ", 0), 0u) << run.err;
}

TEST(FailureTest, BrokenStyleStopsBeforeAnyDocument) {
  convtest::TempDir dir;
  dir.write("style.xml", "<style.xml>\n<zone xmltag=\"a\">\n");
  const std::string styleFile = (dir.path() / "style.xml").string();
  const tooltest::ToolResult run = runTool({"--style", dir.path().string(), example("book.xml")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  const std::vector<std::string> lines = linesOf(run.err);
  ASSERT_EQ(lines.size(), 2u) << run.err;
  EXPECT_EQ(lines[0].rfind(styleFile + ": level 2: Style.xml parser callback() - no element "
                                       "found at line 3",
                           0),
            0u)
      << lines[0];
  EXPECT_NE(lines[1].find("TstrInit fails, so fltxml converts no document with this style"),
            std::string::npos)
      << lines[1];
  EXPECT_NE(lines[1].find("status -2"), std::string::npos);
}

TEST(FailureTest, StyleDirectoryWithoutStyleXmlConvertsWithoutRules) {
  convtest::TempDir dir;
  // The run without --style is the baseline: an empty style directory must give the same output,
  // adding only a warning on stderr and keeping status 0. A directory that does not exist is a
  // usage error instead.
  const tooltest::ToolResult plain = runTool({example("article.xml")});
  const tooltest::ToolResult run =
      runTool({"--style", dir.path().string(), example("article.xml")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, plain.out);
  EXPECT_EQ(run.err, "fltxml: warning: " + (dir.path() / "style.xml").string() +
                         " does not exist: converting without rules\n");
}

// The help text: the block of every option, from its line to the next.
std::vector<std::pair<std::string, std::string>> optionBlocks(const std::string& help) {
  std::vector<std::pair<std::string, std::string>> blocks;
  for (const std::string& line : linesOf(help)) {
    // An option starts after exactly two spaces. A deeper line has a space in the third column, so
    // it cannot be taken for a new option.
    if (line.rfind("  -", 0) == 0 || line.rfind("  FILE", 0) == 0) {
      // The name runs from column 2 to the next space: in "  -h,--help  text" that space is at 11,
      // so nine characters are taken. The rest of the line is dropped, so an example counts only
      // if it stands on a line below.
      blocks.emplace_back(line.substr(2, line.find(' ', 2) - 2), "");
    } else if (!blocks.empty() && line.rfind("      ", 0) == 0) {
      // Text before the first option is skipped, since there is no block to add it to.
      blocks.back().second += line + "\n";
    }
  }
  return blocks;
}

TEST(HelpTest, ExplainsEveryOptionWithAnExample) {
  const tooltest::ToolResult run = runTool({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  std::vector<std::string> names;
  for (const auto& [name, text] : optionBlocks(run.out)) {
    names.push_back(name);
    EXPECT_NE(text.find("Example: "), std::string::npos) << name << " has no example";
  }
  // The comparison covers order as well as names, so a new option must be added here at the place
  // where the help lists it.
  const std::vector<std::string> expected = {
      "FILE...",   "-h,--help",  "--version", "--style",        "--module",  "--json",
      "--outline", "-q,--quiet", "--count",   "--text",         "--fields",  "--json-docs",
      "--html",    "--force",    "--ascii",   "-v,--verbose",   "--whole",   "--chunks",
      "--lines",   "--file",     "--offset",  "--bytes",        "--end",     "--rules",
      "--explain", "--log",      "--log-dir", "-r,--recursive", "--include", "-j,--jobs",
      "--summary"};
  EXPECT_EQ(names, expected);
}

// The commands under EXAMPLES run as written from the source tree.
TEST(HelpTest, ExamplesRunAsWritten) {
  const tooltest::ToolResult help = runTool({"--help"});
  // The parent of the examples folder is where the commands run, so that arguments such as
  // examples/book.xml resolve.
  const std::filesystem::path top = std::filesystem::path(FLTXML_EXAMPLES).parent_path();
  bool inExamples = false;
  std::size_t commands = 0;
  for (const std::string& line : linesOf(help.out)) {
    if (line == "EXAMPLES") inExamples = true;
    // Lines before the EXAMPLES heading are passed over, even when they begin with the program's
    // name.
    if (!inExamples || line.rfind("  fltxml ", 0) != 0) continue;
    // "  fltxml " is nine characters long, so the words that remain are the arguments. They are
    // split at white space only; quotes would reach the tool unchanged.
    std::istringstream words(line.substr(9));
    std::vector<std::string> args;
    for (std::string word; words >> word;) {
      if (word == "page.html") {
        // The page goes to the temporary folder, so that the test does not write into the source
        // tree.
        args.push_back((std::filesystem::temp_directory_path() / "fltxml-help-page.html").string());
      } else if (word == "examples/*.xml") {
        // No shell expands the pattern here, so its files are listed by hand.
        for (const char* doc : {"article.xml", "book.xml", "broken.xml", "cdata.xml"}) {
          args.push_back(std::string("examples/") + doc);
        }
      } else {
        args.push_back(word);
      }
    }
    // A command that reaches broken.xml by name, by pattern or by recursion must end with 1,
    // because that document does not parse.
    const bool broken = line.find("broken.xml") != std::string::npos ||
                        line.find("*.xml") != std::string::npos ||
                        line.find("-r examples") != std::string::npos;
    const tooltest::ToolResult run = runTool(args, top.string());
    EXPECT_EQ(run.exitCode, broken ? 1 : 0) << line << "\n" << run.err;
    // A command with -q may rightly print nothing, so only the others must show output.
    if (line.find(" -q ") == std::string::npos) {
      EXPECT_FALSE(run.out.empty()) << line;
    }
    ++commands;
  }
  // Without this bound the test would pass with no command run at all, for instance if the heading
  // were reworded.
  EXPECT_GE(commands, 5u);
}

}  // namespace
