// A stream's parser serves its next document after a reset: each document
// converts as on a fresh stream, also after a failed one and against an
// entity attack, and a parser that served a large document is not kept.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hardening/support/harness.h"
#include "support/heap_in_use.h"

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

// A document of a few hundred bytes whose entities expand to some 7 MB in an
// attribute value: under the parser's amplification limits, which begin at
// 8 MiB of expansion.
std::string expandingInAttribute() {
  std::string doc = R"(<!DOCTYPE d [<!ENTITY e0 ")" + std::string(70, 'x') + "\">";
  constexpr int kLevels = 5;
  for (int level = 1; level <= kLevels; ++level) {
    doc += "<!ENTITY e" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i) doc += "&e" + std::to_string(level - 1) + ";";
    doc += "\">";
  }
  return doc + R"(]><d a="&e5;"/>)";
}

using testsupport::heapInUse;

// Tokens and error reports of one document on `stream`.
std::string convertOn(tstrhost::Driver& driver, tstrhost::Stream& stream, const std::string& doc) {
  stream.clearTokens();
  driver.clearErrors();
  stream.script(tstrhost::deliverWhole(doc));
  const int16_t status = stream.service();
  return "status " + std::to_string(status) + "\n" + tstrhost::renderTokens(stream.tokens()) +
         tstrhost::renderErrors(driver.errors());
}

// UTF-16 little-endian bytes of an ASCII text.
std::string utf16le(std::string_view ascii) {
  std::string wide;
  for (char c : ascii) wide += std::string{c, '\0'};
  return wide;
}

// A document of `size` bytes.
std::string documentOf(std::size_t size) {
  std::string doc = "<a>";
  while (doc.size() + 16 + 4 <= size) doc += "<b>some text</b>";
  doc += std::string(size - doc.size() - 4, 'x');
  return doc + "</a>";
}

// Tokens and error reports of one scripted delivery on `stream`.
std::string deliverOn(tstrhost::Driver& driver, tstrhost::Stream& stream,
                      std::vector<Upstream> script) {
  stream.clearTokens();
  driver.clearErrors();
  stream.script(std::move(script));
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

// What a parser holds back from a cut token depends on what it served before
// (the room left in its buffer): a document cut in pieces converts on a used
// parser as on a new one, also when it ends without a final parse.
TEST(ParserReuse, CutDocumentsConvertAsOnANewParser) {
  using tstrhost::End;
  // Long tokens: a parser holds back a token cut in its middle.
  std::string body = "<d><f>some text</f><!--";
  for (int i = 0; i < 40; ++i) body += " a comment";
  body += "--><g a=\"";
  for (int i = 0; i < 30; ++i) body += " attribute";
  body += "\"/>tail</d>";
  const std::string wide = utf16le(body);
  const std::string tag = "<d a=\"" + std::string(600, 'v') + "\"/>";
  struct Case {
    const char* label;
    std::string before;  // converted first on the used stream
    std::string doc;     // then this, in three pieces
    End end;
  };
  const Case cases[] = {
      {"UTF-16 after 2 242 bytes, TOK_EOD", documentOf(2242), wide, End::kEod},
      {"UTF-16 after 2 242 bytes, TOK_EOF", documentOf(2242), wide, End::kEofToken},
      {"UTF-16 after a small document, TOK_EOD", "<a>small</a>", wide, End::kEod},
      {"UTF-8 start tag after 2 242 bytes, TOK_EOD", documentOf(2242), tag, End::kEod},
      {"UTF-8 start tag after 4 000 bytes, null end", documentOf(4000), tag, End::kNull},
  };
  // Two cuts: the first at every few bytes (odd and even), the second at a
  // few places after it, so that a cut token meets a buffer that is nearly
  // full on a new parser and roomy on a used one, and the other way round.
  constexpr std::size_t kFirstCutStep = 5;
  for (const Case& c : cases) {
    tstrhost::Driver driver(hardening::linkedModule());
    tstrhost::Stream used(hardening::linkedModule(), driver);
    std::string differences;
    const std::size_t size = c.doc.size();
    for (std::size_t cut = 1; cut + 1 < size; cut += kFirstCutStep) {
      for (const std::size_t second :
           {cut + 1, cut + (size - cut) / 4, (cut + size) / 2, cut + (size - cut) * 3 / 4}) {
        const auto script = tstrhost::deliverBytes(c.doc, {cut, second}, c.end);
        convertOn(driver, used, c.before);
        const std::string got = deliverOn(driver, used, script);
        tstrhost::Driver freshDriver(hardening::linkedModule());
        tstrhost::Stream fresh(hardening::linkedModule(), freshDriver);
        if (got != deliverOn(freshDriver, fresh, script)) {
          differences += " " + std::to_string(cut) + "+" + std::to_string(second);
        }
      }
    }
    EXPECT_EQ(differences, "") << c.label << ": cuts that convert otherwise on the used stream";
    EXPECT_EQ(used.ledgerProblems(), "");
  }
}

// A token passed on between two pieces follows what the pieces before it held.
TEST(ParserReuse, ATokenPassedBetweenPiecesFollowsWhatCameBefore) {
  const std::string tag = R"(<d a="a long attribute value that the first piece does not end"/>)";
  const std::vector<Upstream> script = {Upstream::text(tag.substr(0, tag.size() - 3)),
                                        Upstream::text(tag.substr(tag.size() - 3)),
                                        Upstream::passThrough(100, 7), Upstream::eod()};
  tstrhost::Driver driver(hardening::linkedModule());
  tstrhost::Stream used(hardening::linkedModule(), driver);
  convertOn(driver, used, documentOf(2242));
  const std::string got = deliverOn(driver, used, script);
  EXPECT_NE(got.find("markup </d>\npass 100\neod\n"), std::string::npos) << got;
  tstrhost::Driver freshDriver(hardening::linkedModule());
  tstrhost::Stream fresh(hardening::linkedModule(), freshDriver);
  EXPECT_EQ(got, deliverOn(freshDriver, fresh, script));
}

// What a stream keeps between documents is bounded whatever its last document
// made the parser grow to, however few bytes it had.
TEST(ParserReuse, AnIdleStreamHoldsLittleAfterEntitiesExpandedInAnAttribute) {
  constexpr std::size_t kStreams = 8;
  constexpr long long kIdleStreamBound = 1024 * 1024;
  const std::string doc = expandingInAttribute();
  ASSERT_LT(doc.size(), 512u);
  if (heapInUse() < 0) GTEST_SKIP() << "no heap count on this platform";
  tstrhost::Driver driver(hardening::linkedModule());
  std::vector<std::unique_ptr<tstrhost::Stream>> streams;
  const long long before = heapInUse();
  for (std::size_t i = 0; i < kStreams; ++i) {
    streams.push_back(std::make_unique<tstrhost::Stream>(hardening::linkedModule(), driver));
    const std::string listing = convertOn(driver, *streams.back(), doc);
    ASSERT_EQ(listing.substr(0, 9), "status 0\n");
    ASSERT_NE(listing.find("attr a=\"" + std::string(1000, 'x')), std::string::npos);
    streams.back()->clearTokens();
  }
  driver.clearErrors();
  const long long perStream = (heapInUse() - before) / static_cast<long long>(kStreams);
  EXPECT_LT(perStream, kIdleStreamBound) << "bytes an idle stream holds";
  // The next document on such a stream converts as on a fresh one.
  EXPECT_EQ(convertOn(driver, *streams.front(), "<a>next</a>"), convertFresh("<a>next</a>"));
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
