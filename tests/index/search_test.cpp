// search_test.cpp - what queries find in a database that fltxml index wrote
// from a small corpus with zones, fields, NoIndex, breaks and records.
#include <gtest/gtest.h>

#include <algorithm>

#include "index_support.h"

namespace indextest {
namespace {

// Builds two databases once for the suite from one corpus, one with a document for each file and
// one with a document for each "entry" record, then compares what searches return with the
// expected file names. A static pointer holds the directory they share, and both database paths
// derive from it, so they hold only between suite setup and teardown. The tests only search these
// databases and can run in any order. Tables of QueryCase rows go through searchFiles, while the
// tests of errors and printed results run the tool directly. The test outside the fixture indexes
// a sample feed into a directory of its own.
class SearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    writeCorpus(*dir_);
    const tooltest::ToolResult run =
        index({"--db", db(), "--style", dir_->path() + "/style", "-r", dir_->path() + "/docs"});
    // ASSERT_EQ returns from this function on failure, so the record database is not written when
    // the first run fails.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const tooltest::ToolResult records =
        index({"--db", recordDb(), "--style", dir_->path() + "/style", "--record", "entry", "-r",
               dir_->path() + "/docs"});
    ASSERT_EQ(records.exitCode, 0) << records.err;
  }
  static void TearDownTestSuite() {
    // The TempDir destructor removes the directory, and both databases with it, as they lie under
    // its path.
    delete dir_;
    dir_ = nullptr;
  }
  static std::string db() { return dir_->path() + "/db"; }
  static std::string recordDb() { return dir_->path() + "/records"; }
  static TempDir* dir_;
};
TempDir* SearchTest::dir_ = nullptr;

struct QueryCase {
  const char* what;
  // Passed on after the database options, so a row may put options before its query, as in
  // --filter author=Bob fox.
  std::vector<std::string> args;
  std::vector<std::string> files;  // in any order unless `ordered`
  bool ordered = false;
};

TEST_F(SearchTest, QueriesFindWhatTheirWordsZonesFieldsAndFiltersSay) {
  // Several rows work as pairs. Both files hold "brown fox", but "fox jumps" finds b.xml alone,
  // because a sentence break keeps the two words of a.xml apart. The filter author=Bob matches and
  // author=bob does not, since a filter compares the whole value with its case, while a field word
  // such as author:ada is matched without regard to case.
  const std::vector<QueryCase> cases = {
      {"a word", {"fox"}, {"a.xml", "b.xml"}},
      {"a phrase", {"\"brown fox\""}, {"a.xml", "b.xml"}},
      {"a phrase across a sentence break", {"\"fox jumps\""}, {"b.xml"}},
      {"NEAR across a sentence break", {"fox NEAR jumps"}, {"b.xml"}},
      {"NEAR inside a sentence", {"jumps NEAR dog"}, {"a.xml"}},
      {"NEAR/40 across a paragraph break", {"dog NEAR/40 lazy"}, {}},
      {"a word inside a NoIndex zone", {"password"}, {}},
      {"a zone query (a renamed zone and a field of one name)", {"title:fox"}, {"a.xml"}},
      {"a zone query in upper case", {"TITLE:whale"}, {"b.xml"}},
      {"a zone query finds only that zone", {"note:whale"}, {}},
      {"a zone query at any depth", {"p:whale"}, {"b.xml"}},
      {"a zone phrase", {"doc:\"brown fox\""}, {"a.xml", "b.xml"}},
      {"a field word", {"author:ada"}, {"a.xml"}},
      {"an attribute filter", {"doc.lang:de"}, {"b.xml"}},
      {"an attribute filter and a word", {"doc.lang:en whale"}, {}},
      {"an attribute of a record zone", {"entry.id:e2"}, {"c.xml"}},
      {"a wildcard", {"wha*"}, {"b.xml"}},
      {"NOT", {"fox NOT whale"}, {"a.xml"}},
      {"OR", {"cat OR whale"}, {"a.xml", "b.xml"}},
      {"AND by default", {"fox cat"}, {"a.xml"}},
      {"a field filter", {"--filter", "author=Bob", "fox"}, {"b.xml"}},
      {"a field filter alone", {"--filter", "year=2001"}, {"a.xml"}},
      {"a filter on a value not held", {"--filter", "author=bob", "fox"}, {}},
      {"a sort by a field", {"--sort", "year", "fox"}, {"b.xml", "a.xml"}, true},
      {"a descending sort", {"--sort", "-year", "fox"}, {"a.xml", "b.xml"}, true},
  };
  for (const QueryCase& c : cases) {
    std::vector<std::string> found = searchFiles({db()}, c.args);
    std::vector<std::string> wanted = c.files;
    // Sorting both sides drops rank but keeps duplicates, so a file returned twice still fails.
    // The --sort rows skip this: year 1999 puts b.xml before 2001 for a.xml, and -year turns that
    // round.
    if (!c.ordered) {
      std::sort(found.begin(), found.end());
      std::sort(wanted.begin(), wanted.end());
    }
    EXPECT_EQ(found, wanted) << c.what;
  }
}

TEST_F(SearchTest, RecordsAreDocumentsOfTheirOwnWithTheFieldsAfterThem) {
  const std::vector<QueryCase> cases = {
      {"a word of the first record", {"wolf"}, {"c.xml#1"}},
      {"a word of the second record", {"bear"}, {"c.xml#2"}},
      {"an attribute of a record", {"entry.id:e1"}, {"c.xml#1"}},
      {"a field after the last record", {"author:cy"}, {"c.xml#2"}},
      {"text outside every record is not indexed", {"fox"}, {}},
  };
  // No sorting is needed, as each row expects one result at most. Records count from 1, and the
  // field that follows the last record belongs to that record, here #2.
  for (const QueryCase& c : cases) EXPECT_EQ(searchFiles({recordDb()}, c.args), c.files) << c.what;
}

// A style's own records (a rule that says record="yes") send each record's
// fields at its end: each item of the feed is a document with its own fields.
TEST(SearchRecords, ARecordOfTheStyleHasItsOwnFields) {
  TempDir dir;
  const std::string db = dir.path() + "/db";
  const tooltest::ToolResult run =
      index({"--db", db, "--style", tooltest::example("records"), "--record", "item",
             tooltest::example("records/feed.xml")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // If the fields of both items landed in one document, the two title queries would name the same
  // record, so they must answer #1 and #2.
  const std::vector<QueryCase> cases = {
      {"the first item's title field", {"title:sundays"}, {"feed.xml#1"}},
      {"the second item's title field", {"title:reading"}, {"feed.xml#2"}},
      {"the first item's category, from an attribute",
       {"--filter", "category=hours"},
       {"feed.xml#1"}},
  };
  for (const QueryCase& c : cases) EXPECT_EQ(searchFiles({db}, c.args), c.files) << c.what;
}

TEST_F(SearchTest, ARefusedQueryIsAUsageError) {
  // The open parenthesis is never closed. Exit code 2 keeps a refused query apart from one that
  // finds nothing, which exits with 1.
  const tooltest::ToolResult result = tooltest::runTool({"search", "--db", db(), "fox AND ("});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("fltxml: cannot parse the query: "), std::string::npos) << result.err;
  EXPECT_TRUE(result.out.empty());
}

TEST_F(SearchTest, ResultsShowRankFileFieldsAndAMarkedSnippet) {
  const tooltest::ToolResult text = tooltest::runTool({"search", "--db", db(), "title:whale"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  const std::vector<std::string> lines = tooltest::linesOf(text.out);
  // Stops the test before lines[0] and lines.back() are read from an empty vector.
  ASSERT_GE(lines.size(), 4U) << text.out;
  EXPECT_EQ(lines[0].substr(0, 2), "1 ");
  EXPECT_NE(lines[0].find("/docs/b.xml"), std::string::npos) << lines[0];
  // Each field is compared as a whole line, indent included, but may stand anywhere in the output.
  for (const char* field : {"  title: Blue Whale", "  author: Bob", "  year: 1999"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), field), lines.end()) << field << "\n"
                                                                         << text.out;
  }
  // The snippet marks the word of the zone query.
  EXPECT_NE(lines.back().find("[whale]"), std::string::npos) << text.out;

  const tooltest::ToolResult count = tooltest::runTool({"search", "--db", db(), "--count", "fox"});
  EXPECT_EQ(count.out, "2\n");
  const tooltest::ToolResult none = tooltest::runTool({"search", "--db", db(), "--count", "zebra"});
  EXPECT_EQ(none.out, "0\n");
  EXPECT_EQ(none.exitCode, 1);
  // By year the order is b.xml, a.xml. Offset 1 skips b.xml and limit 1 leaves a.xml, which keeps
  // its rank of 2 in the full result instead of starting again at 1.
  const tooltest::ToolResult second = tooltest::runTool(
      {"search", "--db", db(), "--sort", "year", "--limit", "1", "--offset", "1", "fox"});
  EXPECT_EQ(second.exitCode, 0) << second.err;
  const std::vector<std::string> secondLines = tooltest::linesOf(second.out);
  ASSERT_FALSE(secondLines.empty());
  EXPECT_EQ(secondLines[0].substr(0, 2), "2 ") << second.out;
  EXPECT_NE(secondLines[0].find("/docs/a.xml"), std::string::npos) << second.out;
  EXPECT_EQ(second.out.find("/docs/b.xml"), std::string::npos) << second.out;
}

}  // namespace
}  // namespace indextest
