// A stream's parser serves its next document after a reset: each document
// converts as on a fresh stream, also after a failed one and against an
// entity attack, and a parser that served a large document is not kept.
#include <string>
#include <vector>

#include "hardening/support/harness.h"

namespace {

using tstrhost::Upstream;

constexpr std::size_t kLargeDocument = 100 * 1024;  // above what a kept parser may have served

std::string billionLaughsInAttribute() {
  std::string doc = R"(<!DOCTYPE b [<!ENTITY l0 "lol">)";
  for (int level = 1; level <= 9; ++level) {
    doc += "<!ENTITY l" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i) doc += "&l" + std::to_string(level - 1) + ";";
    doc += "\">";
  }
  return doc + R"(]><b a="&l9;"/>)";
}

// Tokens and error reports of one document on `stream`.
std::string convertOn(tstrhost::Driver& driver, tstrhost::Stream& stream, const std::string& doc) {
  stream.clearTokens();
  driver.clearErrors();
  stream.script(tstrhost::deliverWhole(doc));
  const int16_t status = stream.service();
  return "status " + std::to_string(status) + "\n" + tstrhost::renderTokens(stream.tokens()) +
         tstrhost::renderErrors(driver.errors());
}

std::string convertFresh(const std::string& doc) {
  tstrhost::Driver driver(hardening::linkedModule());
  tstrhost::Stream stream(hardening::linkedModule(), driver);
  return convertOn(driver, stream, doc);
}

TEST(ParserReuse, EachDocumentConvertsAsOnAFreshStream) {
  const std::vector<std::string> documents = {
      R"(<?xml version="1.0" encoding="ISO-8859-1"?><a x="1">caf)"
      "\xE9"
      R"(</a>)",
      "<a><b>unclosed</a>",                                 // a parse error in the middle
      billionLaughsInAttribute(),                           // the limits hold after a reset
      "<!DOCTYPE d [<!ENTITY e \"x\">]><d>&e;<![CDATA[in",  // ends inside a CDATA section
      "<d>&amp;<c/>text</d>",
      std::string("\xFF\xFE<\0d\0/\0>\0", 10),  // UTF-16 after 8-bit documents
      "<a>after all</a>",
  };
  tstrhost::Driver driver(hardening::linkedModule());
  tstrhost::Stream stream(hardening::linkedModule(), driver);
  for (const std::string& doc : documents) {
    SCOPED_TRACE(doc.substr(0, 40));
    EXPECT_EQ(convertOn(driver, stream, doc), convertFresh(doc));
  }
  EXPECT_EQ(stream.ledgerProblems(), "");
}

TEST(ParserReuse, OnlyAParserOfASmallDocumentIsKept) {
  tstrhost::Driver driver(hardening::linkedModule());
  tstrhost::Stream stream(hardening::linkedModule(), driver);
  const xmlCbs* context = hardening::contextOf(stream);
  convertOn(driver, stream, "<a>small</a>");
  EXPECT_EQ(context->spareParser != nullptr, FLT_PARSER_REUSE != 0);
  std::string large = "<a>";
  while (large.size() < kLargeDocument) large += "<b>some text</b>";
  large += "</a>";
  convertOn(driver, stream, large);
  EXPECT_EQ(context->spareParser, nullptr);
  EXPECT_EQ(context->parser, nullptr);
}

}  // namespace
