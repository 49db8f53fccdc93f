// fltxml's standard streams on Windows: what it prints ends its lines in
// CR LF (text mode), what it reads is taken as bytes (binary mode), and
// standard input has no name but "-"; arguments reach it whole. Wine's runtime library does as
// Windows' msvcrt.dll does here; these tests check the bytes on the pipes.
#include <gtest/gtest.h>

#include <string>

#include "module/support/conversion.h"
#include "support/tool_run.h"

namespace {

using tooltest::example;
using tooltest::linesOf;
using tooltest::runTool;

// Every line feed of `text` comes after a carriage return, and there is one.
bool endsLinesInCrLf(const std::string& text) {
  if (text.find("\r\n") == std::string::npos) return false;
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    if (at == 0 || text[at - 1] != '\r') return false;
  }
  return true;
}

TEST(StandardOutputTest, EndsItsLinesInCrLf) {
  const tooltest::ToolResult run = runTool({"--count", example("book.xml"), "missing.xml"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(endsLinesInCrLf(run.rawOut)) << run.rawOut;
  EXPECT_EQ(linesOf(run.out).size(), 2u) << run.out;
}

TEST(StandardInputTest, IsReadAsBytesAndOnlyOnce) {
  // Text mode would drop the carriage return and end the input at the
  // Ctrl-Z; the stand-in filter echoes every byte it is given.
  const std::string doc = "a\r\nb\x1a c";
  convtest::TempDir dir;
  const std::string file = dir.write("doc.txt", doc).string();
  const tooltest::ToolResult fromFile = runTool({"--module", ECHO_FILTER, "--json", file});
  const tooltest::ToolResult fromStdin = runTool({"--module", ECHO_FILTER, "--json", "-"}, {}, doc);
  EXPECT_EQ(fromStdin.exitCode, 0) << fromStdin.err;
  const std::string echoed = R"("a\r\nb\u001a c")";
  EXPECT_NE(fromFile.out.find(echoed), std::string::npos) << fromFile.out;
  EXPECT_NE(fromStdin.out.find(echoed), std::string::npos) << fromStdin.out;

  const tooltest::ToolResult twice = runTool({"-", "-"}, {}, "<a/>");
  EXPECT_EQ(twice.exitCode, 2);
  EXPECT_NE(twice.err.find("can be read only once"), std::string::npos) << twice.err;
}

// The runner quotes arguments as the runtime library splits a command line:
// a space stays inside its argument, a backslash before the closing quote
// stays a backslash.
TEST(CommandLineTest, ArgumentsWithSpacesAndBackslashesArriveWhole) {
  convtest::TempDir dir;
  const std::string file = dir.write("sp ace/x y.xml", "<a/>").string();
  const std::string folder = (dir.path() / "sp ace").string() + "\\";
  const tooltest::ToolResult run = runTool({"--count", file});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind(file + ": converted", 0), 0u) << run.out;
  const tooltest::ToolResult walked = runTool({"--count", "-r", folder});
  EXPECT_EQ(walked.exitCode, 0) << walked.err;
  EXPECT_NE(walked.out.find("x y.xml: converted"), std::string::npos) << walked.out;
}

// "/dir/a.xml" is a path from the root of the current drive, not an option
// in the Windows style.
TEST(CommandLineTest, ARootedPathIsAPathNotAnOption) {
  const std::string book = example("book.xml");
  ASSERT_EQ(book.substr(1, 2), ":/") << book;
  const std::string rooted = book.substr(2);
  const tooltest::ToolResult run = runTool({"--count", rooted}, FLTXML_BUILD_DIR);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind(rooted + ": converted", 0), 0u) << run.out;
}

}  // namespace
