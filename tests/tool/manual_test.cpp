// manual_test.cpp - the manual page and the bash completion name every option
// that fltxml --help names, and no other.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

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

// The options that `fltxml [COMMAND] --help` lists.
std::set<std::string> helpOptions(const std::string& command = {}) {
  std::vector<std::string> args;
  if (!command.empty()) args.push_back(command);
  args.push_back("--help");
  const tooltest::ToolResult run = tooltest::runTool(args);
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

// fltxml index and fltxml search, where the build has them.
const std::vector<std::string> kCommands = {"index", "search"};
bool commandsBuilt() { return tooltest::runTool({"index", "--help"}).exitCode == 0; }

TEST(ManualTest, NamesEveryOptionOfTheHelp) {
  std::set<std::string> help = helpOptions();
  ASSERT_GT(help.size(), 10u);
  std::string page = tooltest::readFile((kTop / "docs" / "fltxml.1.scd").string());
  // The page names the options of every command; where index and search
  // are not built, the rest of the page names those of the listing.
  if (commandsBuilt()) {
    for (const std::string& command : kCommands) {
      const std::set<std::string> more = helpOptions(command);
      ASSERT_GT(more.size(), 3u) << command;
      help.insert(more.begin(), more.end());
    }
  } else {
    const std::size_t section = page.find("\n# INDEX AND SEARCH\n");
    ASSERT_NE(section, std::string::npos);
    page.erase(section, page.find("\n# ", section + 1) - section);
    for (const char* synopsis : {"\n*fltxml index*", "\n*fltxml search*"}) {
      const std::size_t line = page.find(synopsis);
      ASSERT_NE(line, std::string::npos) << synopsis;
      page.erase(line, page.find('\n', line + 1) - line);
    }
  }
  // Options stand in bold: *--style*, *-j*.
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
  // Those of index and search, in the case of each command.
  if (!commandsBuilt()) return;
  for (const std::string& command : kCommands) {
    const std::string label = command + ") options='";
    const std::size_t at = script.find(label);
    ASSERT_NE(at, std::string::npos) << command;
    const std::size_t from = at + label.size();
    const std::string listed = script.substr(from, script.find('\'', from) - from);
    EXPECT_EQ(optionWords(listed, std::regex(R"((?:^|\s)(--?[a-z][a-z-]*))")), helpOptions(command))
        << command;
  }
}

}  // namespace
