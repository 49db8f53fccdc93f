// -j N: many documents on N streams give the same output, in the same order,
// as one stream; the summary counts what was done.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "module/support/conversion.h"
#include "support/tool_run.h"

namespace {

using tooltest::example;
using tooltest::linesOf;
using tooltest::runTool;

// Builds one mixed set of documents and runs the tool over it through runTool, checking two
// things. ParallelTest runs the set with and without -j 3 in several output forms and compares
// output and reports. SummaryTest reads the figures in the summary and checks them against the set
// and the listing. Both rely on Collection counting its own failing documents, so a document added
// there must also keep that count right.
const std::string kStyle = example("style");
constexpr std::string_view kToolLine = "fltxml: ";

// Documents of different sizes and outcomes: the examples, written ones with
// many paragraphs, broken ones and a missing file.
struct Collection {
  convtest::TempDir dir;
  std::vector<std::string> paths;
  std::size_t failing = 0;

  // Ends with 19 paths, 5 of them failing: broken.xml, the written documents 3, 8 and 13, and the
  // missing file. SummaryTest names the 19 literally in its last case.
  Collection() {
    for (const char* name : {"article.xml", "book.xml", "cdata.xml", "broken.xml"}) {
      paths.push_back(example(name));
    }
    failing = 1;
    for (int i = 0; i < 14; ++i) {
      std::string doc = "<?xml version=\"1.0\"?>\n<article id=\"" + std::to_string(i) + "\">\n";
      doc += "<headline>Story " + std::to_string(i) + "</headline>\n";
      // Sizes jump about rather than grow: document 0 has no paragraphs, document 8 has 296 and
      // document 9 has 33. Neighbours therefore take different times, which puts the output order
      // to the test.
      for (int p = 0; p < (i * 37) % 300; ++p)
        doc += "<p>Paragraph " + std::to_string(p) + "</p>\n";
      // True for 3, 8 and 13. The open p meets the end tag of article, so the document is not well
      // formed.
      if (i % 5 == 3) {
        doc += "<p>unclosed\n";
        ++failing;
      }
      doc += "</article>\n";
      paths.push_back(dir.write("doc" + std::to_string(i) + ".xml", doc).string());
    }
    // Index 7 lies after the four examples and documents 0 to 2, so a document that cannot be read
    // sits in the middle of the run, not at its end.
    paths.insert(paths.begin() + 7, (dir.path() / "missing.xml").string());
    ++failing;
  }
};

// Standard error without the tool's own summary lines.
std::string reportsOnly(const std::string& err) {
  std::string out;
  for (const std::string& line : linesOf(err)) {
    // rfind with position 0 matches only at the start of the line, so a report that merely
    // contains the prefix further on is kept.
    if (line.rfind(kToolLine, 0) != 0) out += line + "\n";
  }
  return out;
}

struct FormCase {
  std::string name;
  std::vector<std::string> args;
};

class ParallelTest : public testing::TestWithParam<FormCase> {};

TEST_P(ParallelTest, GivesTheSerialOutputInInputOrder) {
  const Collection docs;
  std::vector<std::string> serialArgs = {"--style", kStyle};
  serialArgs.insert(serialArgs.end(), GetParam().args.begin(), GetParam().args.end());
  // Copied before the paths are added, because -j goes in front of them; otherwise the two command
  // lines are the same.
  std::vector<std::string> parallelArgs = serialArgs;
  parallelArgs.insert(parallelArgs.end(), {"-j", "3"});
  serialArgs.insert(serialArgs.end(), docs.paths.begin(), docs.paths.end());
  parallelArgs.insert(parallelArgs.end(), docs.paths.begin(), docs.paths.end());

  const tooltest::ToolResult serial = runTool(serialArgs);
  const tooltest::ToolResult parallel = runTool(parallelArgs);
  EXPECT_EQ(serial.exitCode, 1);
  EXPECT_EQ(parallel.exitCode, 1);
  EXPECT_EQ(parallel.out, serial.out);
  // The summary printed under -j is taken out first, as the serial run has none to match it.
  EXPECT_EQ(reportsOnly(parallel.err), reportsOnly(serial.err));
  EXPECT_EQ(serial.err, reportsOnly(serial.err)) << "a summary without -j or --summary";
  // Guards the comparison above: two empty report texts would be equal and prove nothing.
  EXPECT_NE(reportsOnly(serial.err), "");
}

INSTANTIATE_TEST_SUITE_P(Forms, ParallelTest,
                         testing::Values(FormCase{"listing", {}}, FormCase{"json", {"--json"}},
                                         FormCase{"outline", {"--outline"}},
                                         FormCase{"chunks", {"--chunks", "100"}}),
                         convtest::CaseName());

struct SummaryCase {
  std::string name;
  std::vector<std::string> args;
  std::string streams;
};

class SummaryTest : public testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryTest, CountsDocumentsAndTokens) {
  const Collection docs;
  std::vector<std::string> args = {"--style", kStyle};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  args.insert(args.end(), docs.paths.begin(), docs.paths.end());
  const tooltest::ToolResult run = runTool(args);

  std::size_t listed = 0;
  // The listing puts one token on a line, so the lines that are not "== " document headings give
  // the token count.
  for (const std::string& line : linesOf(run.out)) listed += line.rfind("== ", 0) == 0 ? 0 : 1;
  const std::string total = std::to_string(docs.paths.size());
  // For this set the line must begin "fltxml: 19 documents (14 converted, 5 failed)". Size and
  // time are matched by shape only, and the closing newline keeps "1 stream" from matching "1
  // streams".
  const std::regex head(
      "fltxml: " + total + " documents \\(" + std::to_string(docs.paths.size() - docs.failing) +
      " converted, " + std::to_string(docs.failing) + " failed\\), [0-9.]+ (B|KiB|MiB), " +
      std::to_string(listed) + " tokens, [0-9.]+ s on " + GetParam().streams + "\n");
  EXPECT_TRUE(std::regex_search(run.err, head)) << run.err;

  // The counts by kind add up to the tokens listed.
  std::smatch kinds;
  ASSERT_TRUE(std::regex_search(run.err, kinds, std::regex("tokens by kind:([^\n]*)\n")));
  std::size_t sum = 0;
  // A named copy, because the regex iterator below keeps pointing into the string it searches; the
  // pattern is a named object for the same reason.
  const std::string counts = kinds[1];
  const std::regex count(" [a-z]+ ([0-9]+)");
  for (auto it = std::sregex_iterator(counts.begin(), counts.end(), count);
       it != std::sregex_iterator(); ++it) {
    sum += std::stoul((*it)[1]);
  }
  EXPECT_EQ(sum, listed);
  EXPECT_NE(run.err.find("fltxml: throughput: "), std::string::npos);
}

// With -j 64 the streams are held to the number of documents, 19. The --summary case shows that
// the summary can be had without -j.
INSTANTIATE_TEST_SUITE_P(
    Runs, SummaryTest,
    testing::Values(SummaryCase{"jobs", {"-j", "3"}, "3 streams"},
                    SummaryCase{"one_job", {"-j", "1"}, "1 stream"},
                    SummaryCase{"serial_summary", {"--summary"}, "1 stream"},
                    SummaryCase{"more_jobs_than_documents", {"-j", "64"}, "19 streams"}),
    convtest::CaseName());

}  // namespace
