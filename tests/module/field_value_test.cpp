// The value a field element's text gives: its pieces joined with a space only
// where the document has white space, a line end or a child element between
// them, and occurrences joined with "<>".
#include <string>
#include <string_view>

#include "module/support/conversion.h"

namespace {

using convtest::Converter;

struct Case {
  const char* name;
  const char* doc;
  const char* value;  // the field line of the listing
};

class FieldValue : public ::testing::TestWithParam<Case> {};

// The field lines of a listing.
std::string fieldLines(const std::string& listing) {
  std::string lines;
  for (std::size_t at = listing.find("field "); at != std::string::npos;
       at = listing.find("field ", at + 1)) {
    if (at != 0 && listing[at - 1] != '\n') continue;
    lines += listing.substr(at, listing.find('\n', at) + 1 - at);
  }
  return lines;
}

TEST_P(FieldValue, JoinsPiecesAsTheDocumentHasThem) {
  const Case& c = GetParam();
  Converter converter("<s><field xmltag=\"f\"/></s>");
  const std::string listing = converter.convert(c.doc);
  EXPECT_EQ(fieldLines(listing), c.value) << listing;
}

const Case kCases[] = {
    {"ReferenceInsideAWord", "<f>AT&amp;T</f>", "field f=\"AT&T\"\n"},
    {"CharacterReferenceInsideAWord", "<f>Caf&#233;</f>", "field f=\"Caf\\xc3\\xa9\"\n"},
    {"CdataInsideAWord", "<f>a<![CDATA[b]]>c</f>", "field f=\"abc\"\n"},
    {"CdataReferenceInsideAWord", "<f>x<![CDATA[caf&eacute;]]>s</f>",
     "field f=\"xcaf\\xc3\\xa9s\"\n"},
    {"CommentInsideAWord", "<f>a<!--c-->b</f>", "field f=\"ab\"\n"},
    {"ReferenceBetweenSpaces", "<f>Tom &amp; Jerry</f>", "field f=\"Tom & Jerry\"\n"},
    {"LineEndBetweenWords", "<f>one\ntwo</f>", "field f=\"one two\"\n"},
    {"SpacesAloneBetweenPieces", "<f>a<![CDATA[ ]]>b</f>", "field f=\"a b\"\n"},
    {"ChildElementBetweenWords", "<f>x<i>y</i>z</f>", "field f=\"x z\"\n"},
    {"EmptyChildElementBetweenWords", "<f>x<br/>z</f>", "field f=\"x z\"\n"},
    {"OccurrencesJoinedWithTheirMark", "<d><f>a&amp;b</f><f>c</f></d>", "field f=\"a&b<>c\"\n"},
    {"ExternalEntityInsideAWord", "<!DOCTYPE f [<!ENTITY e SYSTEM \"e.xml\">]><f>x&e;y</f>",
     "field f=\"xe.xmly\"\n"},
    // Every XML white space is trimmed at both ends of a piece: space, tab,
    // carriage return and line feed; inside a piece it stays.
    {"TabsTrimmed", "<f>\t\tvalue\t</f>", "field f=\"value\"\n"},
    {"TabIndentedLines", "<f>\n\t\tone\n\t\ttwo\n\t</f>", "field f=\"one two\"\n"},
    {"CarriageReturnsTrimmed", "<f>&#13;\tx &#13;</f>", "field f=\"x\"\n"},
    {"WhiteSpaceInsideAPieceKept", "<f>a\tb\t c</f>", "field f=\"a\\tb\\t c\"\n"},
    {"CarriageReturnAloneBetweenWords", "<f>a&#13;b</f>", "field f=\"a b\"\n"},
    {"CdataTabsTrimmed", "<f><![CDATA[\t x\t]]></f>", "field f=\"x\"\n"},
    {"MetaContentTabsTrimmed", "<d><meta name=\"f\" content=\"&#9;Ann&#9;&#13;\"/></d>",
     "field f=\"Ann\"\n"},
    {"CdataStrayAmpersand", "<f><![CDATA[ ./configure && make ]]></f>",
     "field f=\"./configure && make\"\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FieldValue, ::testing::ValuesIn(kCases), convtest::CaseName());

}  // namespace

namespace {

// A run longer than a text token holds is cut into text tokens at 64 KiB,
// after white space near the cut; its field value is still that of the whole
// run, trimmed only at its two ends.
struct LongRunCase {
  const char* name;
  std::string content;  // what the field element holds
  std::string value;    // its field value
};

std::string repeat(std::string_view text, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += text;
  return out;
}

class LongRunFieldValue : public ::testing::TestWithParam<LongRunCase> {};

TEST_P(LongRunFieldValue, IsThatOfTheWholeRun) {
  const LongRunCase& c = GetParam();
  const std::string doc = "<d><f>" + c.content + "</f></d>";
  Converter converter("<s><field xmltag=\"f\"/></s>");
  for (size_t chunk : {doc.size(), size_t{4093}}) {
    SCOPED_TRACE(chunk);
    EXPECT_EQ(converter.service(tstrhost::deliverChunks(doc, chunk)), 0);
    std::string value;
    size_t fields = 0;
    size_t texts = 0;
    for (const tstrhost::RecordedToken& token : converter.stream().tokens()) {
      if (token.kind == TSTR_TOK_TEXT && token.made) ++texts;
      if (token.kind != TSTR_TOK_FIELD) continue;
      ++fields;
      value = token.value;
    }
    EXPECT_GT(texts, 1u) << "the run was not cut";
    ASSERT_EQ(fields, 1u);
    EXPECT_EQ(value.size(), c.value.size());
    EXPECT_TRUE(value == c.value);
  }
}

const std::string kA = repeat("a", 65530);
const std::string kB = repeat("b", 100);

const LongRunCase kLongRuns[] = {
    {"SpacesAtTheCut", kA + "    " + kB, kA + "    " + kB},
    {"TabsAndSpacesAtTheCut", kA + " \t  " + kB, kA + " \t  " + kB},
    {"TrimmedAtBothEnds", "\t  " + kA + "    " + kB + " \n", kA + "    " + kB},
    {"WhiteSpaceAloneAfterTheCut", kA + repeat(" ", 10000), kA},
    {"WhiteSpaceAloneBeforeTheCut", repeat(" ", 70000) + "y", "y"},
    {"ThreeTokens", repeat("a", 60000) + "   " + repeat("b", 60000) + "  \t " + repeat("c", 60000),
     repeat("a", 60000) + "   " + repeat("b", 60000) + "  \t " + repeat("c", 60000)},
    {"CdataLine", "<![CDATA[" + kA + "    " + kB + "]]>", kA + "    " + kB},
    {"ChildElementAfterTheRun", kA + "    " + kB + "   <i/>c", kA + "    " + kB + " c"},
    {"ChildElementAfterWhiteSpaceAlone", kA + repeat(" ", 10000) + "<i/>z", kA + " z"},
    {"TouchingPieceAfterTheRun", kA + "    " + kB + "&amp;c", kA + "    " + kB + "&c"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LongRunFieldValue, ::testing::ValuesIn(kLongRuns),
                         convtest::CaseName());

}  // namespace
