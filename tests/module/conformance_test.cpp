// Every document of the XML conformance suite, delivered whole and in chunks,
// converts with the verdict that expat itself gives it, and leaks nothing.
#include <expat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "module/support/conversion.h"
#include "module/support/reference_encoding.h"

namespace {

using testsupport::readFile;

namespace fs = std::filesystem;
using convtest::InTempDir;

// expat's verdict on the document, with the handlers the filter sets.
bool expatAccepts(const std::string& doc) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetDefaultHandler(parser, [](void*, const char*, int) {});
  XML_SetElementHandler(
      parser, [](void*, const char*, const char**) {}, [](void*, const char*) {});
  XML_SetCharacterDataHandler(parser, [](void*, const char*, int) {});
  XML_SetCdataSectionHandler(
      parser, [](void*) {}, [](void*) {});
  // expat takes a zero return from this handler as a failure, so returning 1 keeps an unread
  // external entity from turning the verdict into a refusal.
  XML_SetExternalEntityRefHandler(
      parser, [](XML_Parser, const char*, const char*, const char*, const char*) { return 1; });
  XML_SetUnknownEncodingHandler(parser, convtest::referenceEncodingHandler, nullptr);
  // XML_TRUE marks this single buffer as the last one, so a document that ends too early, with an
  // element still open for instance, is an error here too.
  const bool accepted =
      XML_Parse(parser, doc.data(), static_cast<int>(doc.size()), XML_TRUE) != XML_STATUS_ERROR;
  XML_ParserFree(parser);
  return accepted;
}

std::vector<fs::path> suiteDocuments(const fs::path& root) {
  std::vector<fs::path> documents;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && entry.path().extension() == ".xml") {
      documents.push_back(entry.path());
    }
  }
  // Directory iteration has no fixed order; sorting gives the one shared converter the same
  // sequence of documents in each run.
  std::sort(documents.begin(), documents.end());
  return documents;
}

TEST(Conformance, EveryDocumentGetsExpatsVerdictAndLeavesNoBlock) {
  const fs::path suite = fs::path(FLT_TESTDATA_DIR) / "xmlconf";
  if (!fs::is_directory(suite)) GTEST_SKIP() << "no conformance suite at " << suite;
  const std::vector<fs::path> documents = suiteDocuments(suite);
  ASSERT_GT(documents.size(), 1000u);

  // The debug log reports blocks still counted when the stream is freed.
  InTempDir here;
  // The temporary stream closes at the end of this statement, so the log already exists with one
  // byte in it before the converter is made.
  std::ofstream(here.dir().path() / "fx_260kq.log").put('x');
  size_t accepted = 0;
  {
    // One converter serves all the documents, so state left over from a refused one would show in
    // the next. This block ends its life before the log is read, since the last line expected
    // there belongs to the freeing.
    convtest::Converter converter;
    for (const fs::path& path : documents) {
      const std::string doc = readFile(path);
      const bool verdict = expatAccepts(doc);
      accepted += verdict;
      const int16_t wanted = verdict ? 0 : -2;
      EXPECT_EQ(converter.service(tstrhost::deliverWhole(doc)), wanted) << path;
      EXPECT_EQ(converter.service(tstrhost::deliverChunks(doc, 61)), wanted) << path;
      EXPECT_EQ(converter.stream().ledgerProblems(), "") << path;
    }
  }
  // Guards against a one-sided verdict: over 100 documents must be accepted and at least one
  // refused.
  EXPECT_GT(accepted, 100u);
  EXPECT_LT(accepted, documents.size());
  const std::string log = readFile(here.dir().path() / "fx_260kq.log");
  EXPECT_EQ(log.find("mem leak"), std::string::npos);
  EXPECT_TRUE(log.ends_with("\nxmlCbsFree(): ...logging ends!\n"));
}

}  // namespace
