// Delivery modes and ends: every way of handing a document to the filter
// gives the same tokens, up to how white-space markup is cut where the input
// pieces end; a file token reads exactly its byte range; each end shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/support/conversion.h"
#include "support/tool_run.h"

namespace {

using tooltest::example;
using tooltest::joinBlankMarkup;
using tooltest::linesOf;
using tooltest::runTool;

// Runs the tool as a user would and judges it by its output, messages and exit status. Most tests
// take no stored listing as the truth: they run the tool a second time in its default mode and
// demand the same result, so a change to the listing format leaves them valid. Where a run cuts
// its input into pieces, both listings pass through joinBlankMarkup before they are compared. The
// case structs carry the options, and the test bodies add the document path last.
const std::string kStyle = example("style");

// Documents beyond the examples, each ending in a line feed.
const std::vector<std::pair<std::string, std::string>> kWrittenDocs = {
    {"crlf.xml", "<?xml version=\"1.0\"?>\r\n<d a=\"1\">\r\n  <p>x y</p>\r\n</d>\r\n"},
    {"multibyte.xml",
     "<d><p>\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\x8a</p><p>caf\xc3\xa9</p></d>\n"},
    {"comments.xml",
     "<!-- a --><d><!-- b --><p>t<?pi x?>u</p><![CDATA[ &amp; ]]></d>\n<!-- c -->\n"},
};

// One way of delivery: `args` goes between the style options and the document path.
struct DeliveryCase {
  std::string name;
  std::vector<std::string> args;
};

class DeliveryTest : public testing::TestWithParam<DeliveryCase> {};

// The listing without the end token when the document failed: expat finds
// some errors only at the final parse, after which the end token is passed on.
std::string comparable(const tooltest::ToolResult& run) {
  // Blank markup is joined first, because the cut points differ between modes and would show up as
  // differences that mean nothing.
  std::string listing = joinBlankMarkup(run.out);
  constexpr std::string_view kEof = "eof\n";
  // The end token is dropped for failed runs alone. A successful run that lost its "eof" line
  // therefore still differs from the reference.
  if (run.exitCode != 0 && listing.ends_with(kEof)) listing.resize(listing.size() - kEof.size());
  return listing;
}

TEST_P(DeliveryTest, GivesTheTokensOfTheWholeText) {
  // Has to outlive the loop below, since the tool reads the written documents from here.
  convtest::TempDir dir;
  // broken.xml brings in a document that fails, so messages and exit status are compared for a
  // failure too.
  std::vector<std::string> docs = {example("article.xml"), example("book.xml"),
                                   example("cdata.xml"), example("broken.xml")};
  for (const auto& [name, bytes] : kWrittenDocs) docs.push_back(dir.write(name, bytes).string());

  for (const std::string& doc : docs) {
    // The reference run names no delivery option. It uses the same path as the other run, which
    // lets the messages, which start with that path, be compared exactly.
    const tooltest::ToolResult whole = runTool({"--style", kStyle, doc});
    std::vector<std::string> args = {"--style", kStyle};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    args.push_back(doc);
    const tooltest::ToolResult other = runTool(args);
    EXPECT_EQ(comparable(other), comparable(whole)) << doc;
    EXPECT_EQ(other.err, whole.err) << doc;
    // Compared separately because comparable() trims by exit status and must not hide that one
    // mode failed and the other did not.
    EXPECT_EQ(other.exitCode, whole.exitCode) << doc;
  }
}

// Small pieces cut inside characters and tags. With pieces of 7, multibyte.xml is cut after the
// six bytes of "<d><p>" and the first byte of the two-byte letter that follows. A piece of 4096
// holds any of the written documents whole. The zero count must give the full document, so it
// means no limit rather than no bytes.
INSTANTIATE_TEST_SUITE_P(Modes, DeliveryTest,
                         testing::Values(DeliveryCase{"whole", {"--whole"}},
                                         DeliveryCase{"chunks_of_1", {"--chunks", "1"}},
                                         DeliveryCase{"chunks_of_7", {"--chunks", "7"}},
                                         DeliveryCase{"chunks_of_4096", {"--chunks", "4096"}},
                                         DeliveryCase{"lines", {"--lines"}},
                                         DeliveryCase{"file", {"--file"}},
                                         DeliveryCase{"file_range_zero_count",
                                                      {"--file", "--offset", "0", "--bytes", "0"}}),
                         convtest::CaseName());

// The document has no final line feed, so the one that --lines adds shows as "\n" in the last
// markup before the end token. This is why the documents compared across modes must end in a line
// feed.
TEST(LinesTest, AddALineFeedAfterTheLastLine) {
  convtest::TempDir dir;
  const std::string doc = dir.write("doc.xml", "<d>x</d>").string();
  const std::vector<std::string> whole = linesOf(runTool({doc}).out);
  const std::vector<std::string> lines = linesOf(joinBlankMarkup(runTool({"--lines", doc}).out));
  // The sizes are unsigned: with fewer than two lines, size() - 2 would wrap round and index far
  // outside the vector.
  ASSERT_GE(whole.size(), 2u);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(whole[whole.size() - 2], "markup \" \"");
  EXPECT_EQ(lines[lines.size() - 2], "markup \"\\n \"");
}

// The bytes put around the document. Without a count the tool reads to the end of the file, so
// `after` must be empty when `withCount` is false.
struct RangeCase {
  std::string name;
  std::string before;
  std::string after;
  bool withCount;
};

class FileRangeTest : public testing::TestWithParam<RangeCase> {};

// --offset and --count pick the document out of the bytes around it.
TEST_P(FileRangeTest, ReadsExactlyTheRange) {
  const RangeCase& c = GetParam();
  const std::string doc = tooltest::readFile(example("article.xml"));
  convtest::TempDir dir;
  const std::string alone = dir.write("alone.xml", doc).string();
  const std::string framed = dir.write("framed.bin", c.before + doc + c.after).string();
  // The offset counts bytes and equals the length of what comes before: 9 for "offset_and_count",
  // 10 for "offset_to_the_end" and 0 for "count_only".
  std::vector<std::string> args = {"--style", kStyle, "--file", "--offset",
                                   std::to_string(c.before.size())};
  if (c.withCount) {
    args.push_back("--bytes");
    args.push_back(std::to_string(doc.size()));
  }
  args.push_back(framed);
  const tooltest::ToolResult range = runTool(args);
  // The same bytes in a file of their own give the expected listing. A range one byte too long or
  // too short would bring in junk or cut the root's markup.
  const tooltest::ToolResult whole = runTool({"--style", kStyle, alone});
  EXPECT_EQ(range.exitCode, 0) << range.err;
  EXPECT_EQ(range.out, whole.out);
}

INSTANTIATE_TEST_SUITE_P(Ranges, FileRangeTest,
                         testing::Values(RangeCase{"offset_and_count", "JUNK\x01\xff<x>",
                                                   "</unclosed> trailing junk", true},
                                         RangeCase{"offset_to_the_end", "0123456789", "", false},
                                         RangeCase{"count_only", "", "<<<junk", true}),
                         convtest::CaseName());

struct EndCase {
  std::string name;
  std::string end;
  std::string lastLine;
};

class EndTest : public testing::TestWithParam<EndCase> {};

TEST_P(EndTest, IsPassedBackLast) {
  const tooltest::ToolResult run = runTool({"--end", GetParam().end, example("book.xml")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // back() on an empty vector is undefined, so the test stops here when nothing was printed.
  ASSERT_FALSE(run.out.empty());
  EXPECT_EQ(linesOf(run.out).back(), GetParam().lastLine);
}

INSTANTIATE_TEST_SUITE_P(Ends, EndTest,
                         testing::Values(EndCase{"eof", "eof", "eof"}, EndCase{"eod", "eod", "eod"},
                                         EndCase{"null", "null", "null"}),
                         convtest::CaseName());

struct UnfinishedCase {
  std::string name;
  std::vector<std::string> args;
  int exitCode;
  bool reported;
};

class UnfinishedTest : public testing::TestWithParam<UnfinishedCase> {};

// Only an end of input makes the final parse that finds the open root element.
TEST_P(UnfinishedTest, FailsOnlyWithTheFinalParse) {
  convtest::TempDir dir;
  const std::string doc = dir.write("open.xml", "<doc><p>text</p>\n").string();
  std::vector<std::string> args = GetParam().args;
  args.push_back(doc);
  const tooltest::ToolResult run = runTool(args);
  EXPECT_EQ(run.exitCode, GetParam().exitCode);
  if (GetParam().reported) {
    // One line, as xmlwf prints it: the open root is found at the end, line 2.
    EXPECT_EQ(run.err, doc + ":2:0: error: no element found\n");
  } else {
    EXPECT_EQ(run.err, "");
  }
  // The text was passed on before the end was reached, so it is listed whether or not the final
  // parse fails.
  EXPECT_NE(run.out.find("text \"text\"\n"), std::string::npos);
}

// "eof" and "null" both bring on the final parse, while "eod" leaves the root open without
// complaint. "eod_chunks" feeds the 17 bytes in six pieces, to show that the end of a piece is not
// taken for the end of the document.
INSTANTIATE_TEST_SUITE_P(
    Ends, UnfinishedTest,
    testing::Values(UnfinishedCase{"eof", {"--end", "eof"}, 1, true},
                    UnfinishedCase{"null", {"--end", "null"}, 1, true},
                    UnfinishedCase{"eod", {"--end", "eod"}, 0, false},
                    UnfinishedCase{"eod_chunks", {"--chunks", "3", "--end", "eod"}, 0, false}),
    convtest::CaseName());

TEST(StdinTest, ReadsTheDocumentFromStandardInput) {
  const std::string path = example("book.xml");
  const tooltest::ToolResult fromFile = runTool({"--style", kStyle, path});
  // The "-" stands for standard input, which is filled from the third argument of runTool. Pieces
  // of 5 may cut white space, hence the joining on both sides below.
  const tooltest::ToolResult fromStdin =
      runTool({"--style", kStyle, "--chunks", "5", "-"}, {}, tooltest::readFile(path));
  EXPECT_EQ(fromStdin.exitCode, 0) << fromStdin.err;
  EXPECT_EQ(joinBlankMarkup(fromStdin.out), joinBlankMarkup(fromFile.out));
}

}  // namespace
