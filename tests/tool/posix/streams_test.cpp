// fltxml's standard streams as POSIX shells hand them over: /dev/full and a
// closed descriptor as standard output, standard input under its device
// names. Windows has none of these; its forms are in win32/streams_test.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/tool_run.h"

namespace {

using tooltest::example;
using tooltest::runTool;

TEST(StandardOutputTest, AFailedWriteStopsTheRun) {
  // /dev/full refuses every write with ENOSPC.
  const std::string command =
      std::string(FLTXML_TOOL) + " " + example("book.xml") + " 2>&1 > /dev/full; echo \" exit $?\"";
  FILE* shell = ::popen(command.c_str(), "r");
  ASSERT_NE(shell, nullptr);
  std::string said;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, shell) != nullptr) said += buffer;
  ::pclose(shell);
  EXPECT_EQ(said, "fltxml: standard output: No space left on device\n exit 1\n");
  // A closed standard output is a failed write too; the tool's files never take its place.
  const std::string closed =
      std::string(FLTXML_TOOL) + " " + example("book.xml") + " 2>&1 >&-; echo \" exit $?\"";
  shell = ::popen(closed.c_str(), "r");
  ASSERT_NE(shell, nullptr);
  said.clear();
  while (std::fgets(buffer, sizeof buffer, shell) != nullptr) said += buffer;
  ::pclose(shell);
  EXPECT_EQ(said, "fltxml: standard output: Bad file descriptor\n exit 1\n");
}

TEST(StandardInputTest, UnderAnyNameIsReadOnce) {
  const tooltest::ToolResult run = runTool({"/dev/stdin", "-"}, {}, "<a/>");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("can be read only once"), std::string::npos);
  const tooltest::ToolResult once = runTool({"--count", "/dev/stdin"}, {}, "<a/>");
  EXPECT_EQ(once.exitCode, 0) << once.err;
  EXPECT_EQ(once.out.rfind("/dev/stdin: converted", 0), 0u);
}

}  // namespace
