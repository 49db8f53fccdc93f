// manual_test.cpp - the manual page and the bash completion name every option
// that fltxml --help names, and no other.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;

const fs::path kTop = fs::path(FLTXML_EXAMPLES).parent_path();

// Every option word in `text` ("-j", "--log-dir"), as `pattern` finds them.
std::set<std::string> optionWords(const std::string& text, const std::regex& pattern) {
  std::set<std::string> words;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    words.insert((*it)[1].str());
  }
  return words;
}

std::set<std::string> helpOptions() {
  const tooltest::ToolResult run = tooltest::runTool({"--help"});
  std::set<std::string> options;
  for (const std::string& line : tooltest::linesOf(run.out)) {
    if (line.rfind("  -", 0) != 0) continue;
    // "  -j,--jobs N" names -j and --jobs.
    const std::string names = line.substr(2, line.find(' ', 2) - 2);
    const std::set<std::string> found = optionWords(names, std::regex("(--?[a-z][a-z-]*)"));
    options.insert(found.begin(), found.end());
  }
  return options;
}

TEST(ManualTest, NamesEveryOptionOfTheHelp) {
  const std::set<std::string> help = helpOptions();
  ASSERT_GT(help.size(), 10u);
  // Options stand in bold: *--style*, *-j*.
  const std::string page = tooltest::readFile((kTop / "docs" / "fltxml.1.scd").string());
  EXPECT_EQ(optionWords(page, std::regex(R"(\*(--?[a-z][a-z-]*)\*)")), help);
}

TEST(CompletionTest, CompletesEveryOptionOfTheHelp) {
  const std::set<std::string> help = helpOptions();
  const std::string script = tooltest::readFile((kTop / "packaging" / "fltxml.bash").string());
  // The words offered for "-...", between compgen -W ' and '.
  const std::size_t start = script.find("compgen -W '-");
  ASSERT_NE(start, std::string::npos);
  const std::size_t open = script.find('\'', start) + 1;
  const std::string words = script.substr(open, script.find('\'', open) - open);
  EXPECT_EQ(optionWords(words, std::regex(R"((?:^|\s)(--?[a-z][a-z-]*))")), help);
}

}  // namespace
