// Outputs that reach a document through what only POSIX shells and file
// systems hand over easily: a symbolic link as the page's name, and standard
// output appended to the document being read.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "module/support/conversion.h"
#include "support/tool_run.h"

namespace {

constexpr std::string_view kDoc = "<doc>kept</doc>\n";

std::string shell(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string said;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) said += buffer;
  ::pclose(pipe);
  return said;
}

TEST(OverwritePosixTest, PageThatLinksToTheDocumentIsRefused) {
  convtest::TempDir dir;
  const std::string doc = dir.write("doc.xml", kDoc).string();
  const std::string link = (dir.path() / "page.html").string();
  std::filesystem::create_symlink(doc, link);
  const tooltest::ToolResult run = tooltest::runTool({"--html", link, "--force", doc});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "fltxml: " + link +
                         " is one of the documents to convert: name the page to write after "
                         "--html\n");
  EXPECT_EQ(tooltest::readFile(doc), kDoc);
}

TEST(OverwritePosixTest, StandardOutputThatIsTheDocumentIsRefused) {
  convtest::TempDir dir;
  const std::string doc = dir.write("doc.xml", kDoc).string();
  const std::string said =
      shell(std::string(FLTXML_TOOL) + " " + doc + " 2>&1 >> " + doc + "; echo \" exit $?\"");
  EXPECT_EQ(said, "fltxml: standard output is one of the documents to convert\n exit 1\n");
  EXPECT_EQ(tooltest::readFile(doc), kDoc);
  // Nothing is written with -q, so nothing is refused.
  EXPECT_EQ(
      shell(std::string(FLTXML_TOOL) + " -q " + doc + " 2>&1 >> " + doc + "; echo \" exit $?\""),
      " exit 0\n");
}

}  // namespace
