// The HTML page of a document in a real browser: headless Chromium loads it
// with nothing from outside, logs no console error, its DOM holds one zone
// box per zone begin of the token stream, and a screenshot is left under the
// build directory for a person to look at.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "module/support/conversion.h"
#include "support/tool_run.h"

namespace {

using tooltest::example;
using tooltest::linesOf;
using tooltest::runTool;

constexpr std::string_view kZoneBox = "class=\"zone";

// Debian's headless Chromium, or the full browser.
std::string findChromium() {
  for (const char* path : {"/usr/bin/chromium-headless-shell", "/usr/lib/chromium/headless_shell",
                           "/usr/bin/chromium"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return {};
}

// Runs a shell command; its standard output and error together.
std::string shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  return out;
}

std::size_t occurrences(const std::string& text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

class HtmlBrowserTest : public testing::TestWithParam<std::string> {};

TEST_P(HtmlBrowserTest, LoadsInChromiumWithOneBoxPerZone) {
  const std::string chromium = findChromium();
  if (chromium.empty())
    GTEST_SKIP() << "no headless Chromium (scripts/install-deps.sh installs it)";
  const std::string doc = example(GetParam());
  const std::filesystem::path pages = std::filesystem::path(FLTXML_BUILD_DIR) / "html-pages";
  std::filesystem::create_directories(pages);
  const std::string page = (pages / (GetParam() + ".html")).string();
  const tooltest::ToolResult run = runTool({"--style", example("style"), "--html", page, doc});
  ASSERT_EQ(linesOf(run.out), std::vector<std::string>{page}) << run.err;

  // Zone begins of the same conversion.
  const tooltest::ToolResult listing = runTool({"--style", example("style"), doc});
  std::size_t begins = 0;
  for (const std::string& line : linesOf(listing.out))
    begins += line.rfind("zone+ ", 0) == 0 ? 1 : 0;
  ASSERT_GT(begins, 0u);

  // The sandbox needs a user namespace that root does not get.
  const std::string flags = std::string(::geteuid() == 0 ? "--no-sandbox " : "") +
                            "--headless --disable-gpu --enable-logging=stderr --v=0 "
                            "--window-size=1000,1600 ";
  const std::string dom = shell(chromium + " " + flags + "--dump-dom 'file://" + page + "'");
  EXPECT_EQ(occurrences(dom, kZoneBox), begins) << dom.substr(0, 2000);
  EXPECT_EQ(dom.find("CONSOLE"), std::string::npos) << dom.substr(0, 2000);
  EXPECT_EQ(dom.find("Refused to"), std::string::npos) << dom.substr(0, 2000);

  const std::string shot = (pages / (GetParam() + ".png")).string();
  std::filesystem::remove(shot);
  shell(chromium + " " + flags + "--screenshot='" + shot + "' 'file://" + page + "'");
  EXPECT_TRUE(std::filesystem::exists(shot));
  EXPECT_GT(std::filesystem::file_size(shot), 1000u);
}

INSTANTIATE_TEST_SUITE_P(Examples, HtmlBrowserTest,
                         testing::Values("book.xml", "cdata.xml", "broken.xml"),
                         [](const testing::TestParamInfo<std::string>& param) {
                           return param.param.substr(0, param.param.find('.'));
                         });

}  // namespace
