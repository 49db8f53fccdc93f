// style_reference_test.cpp - runs every example of docs/style-xml.md through
// the module, so that the reference cannot drift from the code.
//
// An example is a run of fenced blocks: an optional ```xml style.xml block,
// a ```xml document block, then a ```tokens block (the listing, without the
// closing "markup  " and "eof"; "..." stands for any tokens) and/or a ```log
// block (the whole debug log).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "module/support/conversion.h"
#include "module/support/elided_lines.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFence = "```";
constexpr std::string_view kStyleBlock = "xml style.xml";
constexpr std::string_view kDocumentBlock = "xml document";
constexpr std::string_view kTokensBlock = "tokens";
constexpr std::string_view kLogBlock = "log";
constexpr std::string_view kLogFile = "fx_260kq.log";
// Every document ends with the closing space passed on as markup, then eof.
const std::vector<std::string> kClosingTokens = {"markup  ", "eof"};

struct Example {
  std::string name;  // the section heading and the example's line
  std::string style;
  std::string document;
  bool hasTokens = false;
  std::vector<std::string> tokens;
  bool hasLog = false;
  std::string log;
  std::string problem;  // how the markdown is malformed, if it is
};

fs::path referencePath() {
  return fs::path(FLT_TEST_DATA).parent_path().parent_path() / "docs" / "style-xml.md";
}

using convtest::joined;
using convtest::linesOf;

std::vector<Example> loadExamples() {
  std::ifstream in(referencePath());
  std::stringstream whole;
  whole << in.rdbuf();
  const std::vector<std::string> lines = linesOf(whole.str());
  std::vector<Example> examples;
  std::string heading = "top";
  for (std::size_t at = 0; at < lines.size(); ++at) {
    const std::string& line = lines[at];
    if (line.rfind("#", 0) == 0) heading = line.substr(line.find(' ') + 1);
    if (line.rfind(kFence, 0) != 0) continue;
    const std::string info = line.substr(kFence.size());
    const std::size_t first = at + 1;
    do ++at;
    while (at < lines.size() && lines[at] != kFence);
    const std::vector<std::string> body(
        lines.begin() + static_cast<long>(first),
        lines.begin() + static_cast<long>(std::min(at, lines.size())));
    const std::string name = heading + ", line " + std::to_string(first);
    Example* open = examples.empty() ? nullptr : &examples.back();
    Example fresh;
    fresh.name = name;
    if (info == kStyleBlock) {
      fresh.style = joined(body);
      examples.push_back(fresh);
    } else if (info == kDocumentBlock) {
      if (open == nullptr || !open->document.empty() || open->style.empty()) {
        examples.push_back(fresh);
        open = &examples.back();
      }
      open->document = joined(body);
      open->document.pop_back();  // the block's last line end is not the document's
    } else if (info == kTokensBlock || info == kLogBlock) {
      if (open == nullptr || open->document.empty()) {
        examples.push_back(fresh);
        examples.back().problem = "a " + info + " block without a document before it";
        continue;
      }
      if (info == kTokensBlock) {
        open->hasTokens = true;
        open->tokens = body;
      } else {
        open->hasLog = true;
        open->log = joined(body);
      }
    }
  }
  for (Example& example : examples) {
    if (example.problem.empty() && !example.hasTokens && !example.hasLog) {
      example.problem = "no tokens or log block after the document";
    }
  }
  return examples;
}

// Converts one example and compares what it gives with what the reference shows.
void checkExample(const Example& example) {
  SCOPED_TRACE(example.name);
  ASSERT_EQ(example.problem, "");
  convtest::InTempDir here;
  if (example.hasLog) std::ofstream(here.dir().path() / kLogFile).put('x');
  std::vector<std::string> got;
  {
    convtest::Converter converter(example.style);
    EXPECT_EQ(converter.service(tstrhost::deliverWhole(example.document)), TSTR_STATUS_OK);
    got = linesOf(converter.listing());
  }
  if (example.hasTokens) {
    // The listing holds the tokens, then the error reports.
    std::size_t end = got.size();
    while (end > 0 && got[end - 1].rfind("error ", 0) == 0) --end;
    ASSERT_GE(end, kClosingTokens.size()) << joined(got);
    const auto closingStart = got.begin() + static_cast<long>(end - kClosingTokens.size());
    const auto closingEnd = got.begin() + static_cast<long>(end);
    EXPECT_EQ(std::vector<std::string>(closingStart, closingEnd), kClosingTokens) << joined(got);
    got.erase(closingStart, closingEnd);
    EXPECT_TRUE(convtest::elidedMatch(example.tokens, got)) << "shown:\n"
                                                            << joined(example.tokens) << "\ngot:\n"
                                                            << joined(got);
  }
  if (example.hasLog) {
    EXPECT_EQ(testsupport::readFile(here.dir().path() / kLogFile), example.log);
  }
}

// One test over all examples, read when it runs: its name stays the same
// however the reference is edited.
TEST(StyleReference, EveryExampleGivesTheTokensShown) {
  const std::vector<Example> examples = loadExamples();
  ASSERT_FALSE(examples.empty()) << "no examples in " << referencePath();
  for (const Example& example : examples) checkExample(example);
}

// The reference has a worked example for every rule element.
TEST(StyleReference, EveryRuleHasAWorkedExample) {
  const std::vector<Example> examples = loadExamples();
  for (const char* rule :
       {"ignore", "preserve", "suppress", "zone", "field", "noindex", "paragraph", "sentence"}) {
    bool used = false;
    for (const Example& example : examples) {
      used = used || example.style.find(std::string("<") + rule + " ") != std::string::npos;
    }
    EXPECT_TRUE(used) << "no example uses <" << rule << ">";
  }
}

}  // namespace
