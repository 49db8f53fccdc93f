// The HTML pages of a run: one self-contained page per document, numbered
// when there are several. How they look in a real browser is checked in
// posix/html_browser_test.cpp (Debian's headless Chromium).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "module/support/conversion.h"
#include "support/tool_run.h"

namespace {

using tooltest::example;
using tooltest::linesOf;
using tooltest::runTool;

TEST(HtmlPageTest, SeveralDocumentsGiveNumberedPages) {
  convtest::TempDir dir;
  const std::string page = (dir.path() / "out.html").string();
  const tooltest::ToolResult run =
      runTool({"--html", page, example("book.xml"), example("article.xml")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(linesOf(run.out), (std::vector<std::string>{(dir.path() / "out-1.html").string(),
                                                        (dir.path() / "out-2.html").string()}));
  const std::string html = tooltest::readFile((dir.path() / "out-1.html").string());
  // Self-contained: no script and nothing fetched from elsewhere.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("://"), std::string::npos);
  EXPECT_EQ(html.find(" src="), std::string::npos);
  EXPECT_NE(html.find("<table class=\"fields\">"), std::string::npos);
}

}  // namespace
