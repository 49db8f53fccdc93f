// The value a field element's text gives: its pieces joined with a space only
// where the document has white space, a line end or a child element between
// them, and occurrences joined with "<>".
#include <string>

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
};

INSTANTIATE_TEST_SUITE_P(Cases, FieldValue, ::testing::ValuesIn(kCases), convtest::CaseName());

}  // namespace
