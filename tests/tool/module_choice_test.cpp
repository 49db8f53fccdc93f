// module_choice_test.cpp - which filter module fltxml loads (--module, then
// FLTXML_MODULE, then the one next to the tool) and what --version says
// about it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/tool_run.h"

namespace {

using tooltest::linesOf;
using tooltest::runTool;
using tooltest::shownPath;

constexpr const char kNoModule[] = "/nonexistent/flt_xml.so";
// Stands for the tool's own version (its first line) in the expected lines.
constexpr std::string_view kVersionMark = "@VERSION@";

// Sets FLTXML_MODULE for the life of the object (unset when `value` is null).
class ModuleEnvironment {
 public:
  explicit ModuleEnvironment(const char* value) {
    if (value != nullptr) ::setenv("FLTXML_MODULE", value, 1);
  }
  ~ModuleEnvironment() { ::unsetenv("FLTXML_MODULE"); }
};

struct VersionCase {
  const char* name;
  const char* environment;        // FLTXML_MODULE, or null
  std::vector<std::string> args;  // before --version
  int exitCode;
  std::vector<std::string> lines;  // the report's lines from the second on, as prefixes
};

class VersionTest : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionTest, NamesTheModuleItWouldLoad) {
  const VersionCase& c = GetParam();
  const ModuleEnvironment environment(c.environment);
  std::vector<std::string> args = c.args;
  args.push_back("--version");
  const tooltest::ToolResult run = runTool(args);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
  const std::vector<std::string> lines = linesOf(run.out);
  ASSERT_EQ(lines.size(), c.lines.size() + 1) << run.out;
  ASSERT_EQ(lines[0].rfind("fltxml ", 0), 0u) << lines[0];
  const std::string version = lines[0].substr(std::string("fltxml ").size());
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    std::string wanted = c.lines[i];
    if (const auto at = wanted.find(kVersionMark); at != std::string::npos) {
      wanted.replace(at, kVersionMark.size(), version);
    }
    EXPECT_EQ(lines[i + 1].rfind(wanted, 0), 0u) << lines[i + 1] << "\nwanted: " << wanted;
  }
}

const std::string kTable =
    "driver table: TstrIOFilter, Multithreading, 2; entries: DriverNew, DriverFree, TstrNew, "
    "TstrInit, TstrService, TstrTokenFree, TstrFree, TstrCapabilities";

INSTANTIATE_TEST_SUITE_P(
    Choices, VersionTest,
    testing::Values(VersionCase{"beside_the_tool",
                                nullptr,
                                {},
                                0,
                                {"module: " + shownPath(FLT_XML_MODULE) + " (next to fltxml)",
                                 tooltest::kOurModuleVersion, kTable, tooltest::kOurModuleExpat}},
                    VersionCase{
                        "environment",
                        ECHO_FILTER,
                        {},
                        0,
                        {"module: " + shownPath(ECHO_FILTER) + " (FLTXML_MODULE)",
                         "module version: not recorded in the module", kTable, tooltest::kNoExpat}},
                    VersionCase{"option_before_environment",
                                ECHO_FILTER,
                                {"--module", FLT_XML_MODULE},
                                0,
                                {"module: " + shownPath(FLT_XML_MODULE) + " (--module)",
                                 tooltest::kOurModuleVersion, kTable, tooltest::kOurModuleExpat}},
                    // A missing module named by the environment is an error, not a reason
                    // to look elsewhere.
                    VersionCase{"environment_names_no_file",
                                kNoModule,
                                {},
                                1,
                                {"module: " + shownPath(kNoModule) + " (FLTXML_MODULE)",
                                 "module unusable: cannot load " + shownPath(kNoModule)}}),
    [](const testing::TestParamInfo<VersionCase>& param) { return std::string(param.param.name); });

// A conversion loads the same module that --version names.
TEST(ModuleChoiceTest, ConversionUsesTheModuleFromTheEnvironment) {
  const ModuleEnvironment environment(kNoModule);
  const tooltest::ToolResult run = runTool({tooltest::example("book.xml")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("cannot load " + shownPath(kNoModule)), std::string::npos) << run.err;
}

}  // namespace
