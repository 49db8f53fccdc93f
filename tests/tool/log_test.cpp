// --log: the tool creates fx_260kq.log in the log directory, runs there with
// the input paths resolved first, and says where the log went.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "module/support/conversion.h"
#include "support/tool_run.h"

namespace {

using tooltest::runTool;

constexpr const char kLogName[] = "fx_260kq.log";

struct LogCase {
  std::string name;
  bool logDirGiven;  // false: the log goes to the directory the tool runs in
};

class DebugLogTest : public testing::TestWithParam<LogCase> {};

TEST_P(DebugLogTest, IsWrittenWhereTheToolSays) {
  convtest::TempDir work;
  convtest::TempDir logs;
  work.write("doc.xml", "<doc><p>Tom &amp; Jerry</p></doc>\n");
  std::filesystem::create_directory(work.path() / "style");
  work.write("style/style.xml", "<style.xml><zone xmltag=\"p\" zonename=\"Para\"/></style.xml>");

  // Relative paths, resolved before the tool moves to the log directory.
  std::vector<std::string> args = {"--style", "style", "doc.xml"};
  // This reference run without --log has to come first: a log left in the folder by the other run
  // would make the filter write to it without being asked.
  const tooltest::ToolResult plain = runTool(args, work.path().string());
  args.push_back("--log");
  if (GetParam().logDirGiven) {
    args.push_back("--log-dir");
    args.push_back(logs.path().string());
  }
  const tooltest::ToolResult run = runTool(args, work.path().string());
  const std::filesystem::path where = GetParam().logDirGiven ? logs.path() : work.path();
  const std::string logPath = (where / kLogName).string();

  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Equal listings show that the move to the log directory changed neither input nor style. The
  // "Para" check is needed beside it, since two runs that both missed the style would be equal as
  // well.
  EXPECT_EQ(run.out, plain.out);
  EXPECT_NE(plain.out.find("zone+ Para"), std::string::npos) << plain.out;
  EXPECT_EQ(run.err.rfind("fltxml: debug log written to " + logPath + " (", 0), 0u) << run.err;
  const std::string log = tooltest::readFile(logPath);
  EXPECT_EQ(log.rfind("xmlCbsCreate(): logging starts...", 0), 0u) << log;
  EXPECT_NE(log.find("<doc>"), std::string::npos) << log;
  EXPECT_NE(log.find("Tom"), std::string::npos) << log;
  // The closing line has to be the last one, so a log cut short before the filter finished fails
  // here.
  EXPECT_TRUE(log.ends_with("...logging ends!\n")) << log;
  if (GetParam().logDirGiven) {
    // With --log-dir, no log may be left in the folder the tool was started from.
    EXPECT_FALSE(std::filesystem::exists(work.path() / kLogName));
  }
}

INSTANTIATE_TEST_SUITE_P(Places, DebugLogTest,
                         testing::Values(LogCase{"log_dir", true}, LogCase{"current_dir", false}),
                         convtest::CaseName());

TEST(DebugLogTest, IsNotMadeWithoutTheOption) {
  convtest::TempDir work;
  work.write("doc.xml", "<doc/>");
  const tooltest::ToolResult run = runTool({"doc.xml"}, work.path().string());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Standard error is wholly empty: without --log there is no word about a log either.
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(std::filesystem::exists(work.path() / kLogName));
}

TEST(DebugLogTest, ParseErrorsGoIntoTheLog) {
  convtest::TempDir work;
  work.write("bad.xml", "<doc><p></doc>");
  const tooltest::ToolResult run = runTool({"bad.xml", "--log"}, work.path().string());
  EXPECT_EQ(run.exitCode, 1);
  const std::string log = tooltest::readFile((work.path() / kLogName).string());
  // The leading line break asks that the message starts a line of its own in the log, not in the
  // middle of other output.
  EXPECT_NE(log.find("\nXML parser callback() - mismatched tag at line 1"), std::string::npos)
      << log;
}

}  // namespace
