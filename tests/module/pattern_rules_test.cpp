// Rules by pattern through the module: which elements a pattern takes (paths,
// predicates, namespaces), which rule wins, fields from attributes, records,
// what a rule that cannot be read does, and that each kind of rule by pattern
// converts as the rule element of the same kind does.
//
// Listings leave out markup tokens and the closing "markup  " and "eof".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "module/support/conversion.h"

namespace {

using convtest::Converter;

// Converts small XML documents under style rules and compares the token listing, as text, with an
// expected one. The Pattern cases wrap their rules with styleOf, convert, and pass the listing
// through shown before comparing. The refusal cases write the style file themselves, because the
// reports name a line in it; the comparison with rule elements runs two converters over the same
// input and takes one as the measure of the other. The examples are read from disk and cut down to
// field tokens and chosen zone ends. Each test builds its own Converter, so no rules carry over
// from one case to the next.
std::string shown(const std::string& listing) {
  std::istringstream in(listing);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    // rfind with position 0 can only match at the start of the line, so a text token that contains
    // "markup " further in is kept; "eof" has to be the whole line.
    if (line.rfind("markup ", 0) == 0 || line == "eof") continue;
    // getline drops the line break, so it is put back here; every kept line then ends in one,
    // which is why the expected texts end in a line break too.
    kept += line + "\n";
  }
  return kept;
}

// The expected tokens are compared with what shown returns, so they must not name a markup or eof
// line: such a line is gone before the comparison and the case could not pass.
struct PatternCase {
  std::string name;
  std::string rules;  // inside <style.xml xmlns:h="X" xmlns:a="A">...</style.xml>
  std::string document;
  std::string tokens;
};
// GoogleTest finds this by the argument's type when it prints a parameter; the name alone keeps
// the rules and the long token text out of the test output.
void PrintTo(const PatternCase& c, std::ostream* out) { *out << c.name; }

// The two declarations sit on the root element, so the prefixes h and a are in scope for any rule
// put inside; a rule that needs another prefix has to declare it itself, as
// DeclarationOnTheRuleItself does with q.
std::string styleOf(const std::string& rules) {
  return "<style.xml xmlns:h=\"X\" xmlns:a=\"A\">" + rules + "</style.xml>";
}

class Pattern : public testing::TestWithParam<PatternCase> {};

// One body serves five tables: paths, namespaces, priorities, fields and records. A new kind of
// case needs only a table and its own instantiation, with a prefix not yet used for Pattern.
TEST_P(Pattern, ConvertsAsTheRulesSay) {
  const PatternCase& c = GetParam();
  Converter converter(styleOf(c.rules));
  // The whole listing is compared, so a token too many, one missing or two in the wrong order
  // fails the case, not only a wrong zone name.
  EXPECT_EQ(shown(converter.convert(c.document)), c.tokens);
}

// Which elements a pattern takes.
const PatternCase kPathCases[] = {
    {"ChildStep", R"(<rule match="book/title" zone="T"/>)",
     "<d><book><title/></book><chapter><title/></chapter><title/></d>",
     "zone+ d\nzone+ book\nzone+ T\nzone- T\nzone- book\nzone+ chapter\nzone+ title\nzone- title\n"
     "zone- chapter\nzone+ title\nzone- title\nzone- d\n"},
    {"DescendantStep", R"(<rule match="book//title" zone="T"/>)",
     "<book><x><y><title/></y></x></book>",
     "zone+ book\nzone+ x\nzone+ y\nzone+ T\nzone- T\nzone- y\nzone- x\nzone- book\n"},
    {"ChildIsNotGrandchild", R"(<rule match="book/title" zone="T"/>)",
     "<book><x><title/></x></book>",
     "zone+ book\nzone+ x\nzone+ title\nzone- title\nzone- x\nzone- book\n"},
    {"RootStep", R"(<rule match="/d/a" zone="A"/>)", "<d><a/><x><a/></x></d>",
     "zone+ d\nzone+ A\nzone- A\nzone+ x\nzone+ a\nzone- a\nzone- x\nzone- d\n"},
    {"RelativeAtAnyDepth", R"(<rule match="x/a" zone="A"/>)",
     "<d><x><a/></x><a><x><a/></x></a></d>",
     "zone+ d\nzone+ x\nzone+ A\nzone- A\nzone- x\nzone+ a\nzone+ x\nzone+ A\nzone- A\nzone- x\n"
     "zone- a\nzone- d\n"},
    // The parent of the second a is an a: a/a takes it, and a nested one, not the first.
    {"SameNameSteps", R"(<rule match="a/a" zone="AA"/>)", "<a><a><a/></a></a>",
     "zone+ a\nzone+ AA\nzone+ AA\nzone- AA\nzone- AA\nzone- a\n"},
    {"DescendantOfItselfIsNot", R"(<rule match="a//a" zone="AA"/>)",
     "<d><a/><a><x><a/></x></a></d>",
     "zone+ d\nzone+ a\nzone- a\nzone+ a\nzone+ x\nzone+ AA\nzone- AA\nzone- x\nzone- a\nzone- "
     "d\n"},
    {"AStepLeftByItsEndTagHoldsNoMore", R"(<rule match="a//b" zone="B"/>)",
     "<d><a><b/></a><b/></d>",
     "zone+ d\nzone+ a\nzone+ B\nzone- B\nzone- a\nzone+ b\nzone- b\nzone- d\n"},
    {"Union", R"(<rule match="h1 | h2 | x/h3" zone="H" paragraph="end"/>)",
     "<d><h1/><h2/><h3/><x><h3/></x></d>",
     "zone+ d\nzone+ H\nzone- H\npara\nzone+ H\nzone- H\npara\nzone+ h3\nzone- h3\nzone+ x\n"
     "zone+ H\nzone- H\npara\nzone- x\nzone- d\n"},
    {"Wildcard", R"(<rule match="d/*" zone="C"/>)", "<d><a/><b><c/></b></d>",
     "zone+ d\nzone+ C\nzone- C\nzone+ C\nzone+ c\nzone- c\nzone- C\nzone- d\n"},
    {"NamesIgnoreCaseValuesDoNot", R"(<rule match="DIV[@Class='nav']" suppress="yes"/>)",
     "<d><div class=\"nav\">a</div><Div CLASS=\"nav\">b</Div><div class=\"Nav\">c</div></d>",
     "zone+ d\nzone+ div\nattr class=\"Nav\"\ntext \"c\"\nzone- div\nzone- d\n"},
    {"PredicateOnAnAncestorStep", R"(<rule match="div[@class='nav']//a" zone="NavLink"/>)",
     "<d><div class=\"nav\"><p><a/></p></div><div><a/></div></d>",
     "zone+ d\nzone+ div\nattr class=\"nav\"\nzone+ p\nzone+ NavLink\nzone- NavLink\nzone- p\n"
     "zone- div\nzone+ div\nzone+ a\nzone- a\nzone- div\nzone- d\n"},
};
// In NamesIgnoreCaseValuesDoNot the pattern asks for DIV with Class equal to nav: the div and the
// Div with "nav" are both suppressed, so a and b vanish, while the div with "Nav" stays with its
// text c. An element that no rule takes gives a zone under its own name, which is how these cases
// show that a pattern did not match.
INSTANTIATE_TEST_SUITE_P(Paths, Pattern, testing::ValuesIn(kPathCases), convtest::CaseName{});

// Namespaces: h is bound to X, a to A in style.xml.
const PatternCase kNamespaceCases[] = {
    {"DefaultNamespace", R"(<rule match="h:p" zone="P"/>)", "<html xmlns=\"X\"><p/></html>",
     "zone+ html\nattr xmlns=\"X\"\nzone+ P\nzone- P\nzone- html\n"},
    {"AnyPrefixOfTheSameUri", R"(<rule match="h:p" zone="P"/>)",
     "<x:html xmlns:x=\"X\"><x:p/><p/></x:html>",
     "zone+ x:html\nattr xmlns:x=\"X\"\nzone+ P\nzone- P\nzone+ p\nzone- p\nzone- x:html\n"},
    {"SamePrefixOtherUri", R"(<rule match="h:p" zone="P"/>)", "<h:p xmlns:h=\"Y\"/>",
     "zone+ h:p\nattr xmlns:h=\"Y\"\nzone- h:p\n"},
    {"RedeclaredInside", R"(<rule match="h:p" zone="P"/>)",
     "<d xmlns=\"X\"><p/><e xmlns=\"Y\"><p/></e><p/></d>",
     "zone+ d\nattr xmlns=\"X\"\nzone+ P\nzone- P\nzone+ e\nattr xmlns=\"Y\"\nzone+ p\nzone- p\n"
     "zone- e\nzone+ P\nzone- P\nzone- d\n"},
    {"UndeclaredDefault", R"(<rule match="h:p" zone="P"/>)",
     "<d xmlns=\"X\"><e xmlns=\"\"><p/></e></d>",
     "zone+ d\nattr xmlns=\"X\"\nzone+ e\nattr xmlns=\"\"\nzone+ p\nzone- p\nzone- e\nzone- d\n"},
    {"PrefixWildcard", R"(<rule match="h:*" zone="H"/>)", "<d xmlns:q=\"X\"><q:a/><b/></d>",
     "zone+ d\nattr xmlns:q=\"X\"\nzone+ H\nzone- H\nzone+ b\nzone- b\nzone- d\n"},
    {"NoPrefixMatchesTheLocalNameInAnyNamespace", R"(<rule match="title" zone="T"/>)",
     "<d xmlns:dc=\"D\"><dc:title/><title/></d>",
     "zone+ d\nattr xmlns:dc=\"D\"\nzone+ T\nzone- T\nzone+ T\nzone- T\nzone- d\n"},
    {"DeclarationOnTheRuleItself", R"(<rule xmlns:q="Q" match="q:a" zone="A"/>)",
     "<d xmlns:z=\"Q\"><z:a/></d>", "zone+ d\nattr xmlns:z=\"Q\"\nzone+ A\nzone- A\nzone- d\n"},
};
// A prefix in a pattern is resolved by the declarations in style.xml and one in the document by
// those in the document, and only the URIs are compared. So h:p takes x:p where x is bound to X,
// but not h:p where the document binds h to Y. A name without a prefix in a pattern is looser:
// title takes dc:title as well as title.
INSTANTIATE_TEST_SUITE_P(Namespaces, Pattern, testing::ValuesIn(kNamespaceCases),
                         convtest::CaseName{});

// Which rule gives a value: the most specific, then the first in the file.
const PatternCase kPriorityCases[] = {
    {"NameOverWildcard", R"(<rule match="*" zone="Any"/><rule match="b" zone="B"/>)", "<a><b/></a>",
     "zone+ Any\nzone+ B\nzone- B\nzone- Any\n"},
    {"PrefixWildcardOverWildcard", R"(<rule match="*" zone="Any"/><rule match="h:*" zone="H"/>)",
     "<a xmlns=\"X\"/>", "zone+ H\nattr xmlns=\"X\"\nzone- H\n"},
    {"PathOverName", R"(<rule match="d/b" zone="Path"/><rule match="b" zone="B"/>)", "<d><b/></d>",
     "zone+ d\nzone+ Path\nzone- Path\nzone- d\n"},
    {"TieFirstInFile", R"(<rule match="b" zone="First"/><rule match="b" zone="Second"/>)", "<b/>",
     "zone+ First\nzone- First\n"},
    {"ClassicZoneFirstWinsTheTie",
     R"(<zone xmltag="b" zonename="Classic"/><rule match="b" zone="P"/>)", "<b/>",
     "zone+ Classic\nzone- Classic\n"},
    {"PatternFirstWinsTheTie", R"(<rule match="b" zone="P"/><zone xmltag="b" zonename="Classic"/>)",
     "<b/>", "zone+ P\nzone- P\n"},
    {"PathOverClassic", R"(<zone xmltag="b" zonename="Classic"/><rule match="d/b" zone="P"/>)",
     "<d><b/><b/><x><b/></x></d>",
     "zone+ d\nzone+ P\nzone- P\nzone+ P\nzone- P\nzone+ x\nzone+ Classic\nzone- Classic\nzone- x\n"
     "zone- d\n"},
    {"ClassicOverWildcard", R"(<rule match="*" zone="Any"/><zone xmltag="b" zonename="Classic"/>)",
     "<b/>", "zone+ Classic\nzone- Classic\n"},
    {"EmptyZoneKeepsTheName", R"(<rule match="*" zone="Any"/><rule match="b" zone=""/>)",
     "<a><b/></a>", "zone+ Any\nzone+ b\nzone- b\nzone- Any\n"},
    {"YesKindsFromAnyRule", R"(<rule match="b" zone="B"/><rule match="*" sentence="start"/>)",
     "<b/>", "sent\nzone+ B\nzone- B\n"},
};
// A path beats a single name, and a single name beats the wildcard; a rule element such as zone
// ranks as a single name, so against one the order in the file decides. An empty zone value still
// wins its place: b keeps its own name instead of falling back to Any. The choice is made per kind
// of value, not per rule: in YesKindsFromAnyRule the zone comes from the rule for b and the
// sentence break from the wildcard.
INSTANTIATE_TEST_SUITE_P(Priorities, Pattern, testing::ValuesIn(kPriorityCases),
                         convtest::CaseName{});

// Fields: from the text or an attribute, under the name the rule gives.
const PatternCase kFieldCases[] = {
    {"FromAnAttribute", R"(<rule match="language" field="locale" value="@type"/>)",
     "<ldml><identity><language type=\"en\"/></identity></ldml>",
     "zone+ ldml\nzone+ identity\nzone+ language\nattr type=\"en\"\nzone- language\n"
     "zone- identity\nzone- ldml\nfield locale=\"en\"\n"},
    {"AttributeOccurrencesTrimmedAndOverride",
     R"(<rule match="iso_3166_entry" field="code" value="@alpha_2_code" index="override"/>)",
     "<e><iso_3166_entry alpha_2_code=\" AF \"/><iso_3166_entry/><iso_3166_entry "
     "alpha_2_code=\"AX\"/></e>",
     "zone+ e\nzone+ iso_3166_entry\nattr alpha_2_code=\" AF \"\nzone- iso_3166_entry\n"
     "zone+ iso_3166_entry\nzone- iso_3166_entry\nzone+ iso_3166_entry\nattr alpha_2_code=\"AX\"\n"
     "zone- iso_3166_entry\nzone- e\nfield code=\"AF<>AX\" override\n"},
    {"OverrideOfOneRuleHoldsForTheName",
     R"(<rule match="a" field="f"/><rule match="b" field="f" index="override"/>)",
     "<d><a>x</a></d>", "zone+ d\nzone+ a\ntext \"x\"\nzone- a\nzone- d\nfield f=\"x\" override\n"},
    {"TextAndAttributesOfOneElement",
     R"(<rule match="a" field="label"/><rule match="a" field="link" value="@href"/><rule match="d/a" field="to" value="@href"/>)",
     "<d><a href=\"u\">go</a></d>",
     "zone+ d\nzone+ a\nattr href=\"u\"\ntext \"go\"\nzone- a\nzone- d\nfield label=\"go\"\n"
     "field to=\"u\"\n"},
    {"SeveralPatternsFeedOneField",
     R"(<rule match="book/title" field="title"/><rule match="article/head" field="title"/>)",
     "<d><book><title>A</title></book><article><head>B</head></article></d>",
     "zone+ d\nzone+ book\nzone+ title\ntext \"A\"\nzone- title\nzone- book\nzone+ article\n"
     "zone+ head\ntext \"B\"\nzone- head\nzone- article\nzone- d\nfield title=\"A<>B\"\n"},
    {"PatternFieldIsNotRenamedByAClassicRule",
     R"(<field xmltag="t" fieldname="C"/><rule match="d/t" field="t"/>)",
     "<d><t>x</t><x><t>y</t></x></d>",
     "zone+ d\nzone+ t\ntext \"x\"\nzone- t\nzone+ x\nzone+ t\ntext \"y\"\nzone- t\nzone- x\n"
     "zone- d\nfield t=\"x<>y\"\n"},
    {"ClassicFieldWhereThePatternDoesNotHold",
     R"(<field xmltag="t" fieldname="C"/><rule match="d/t" field="P"/>)",
     "<d><t>x</t><x><t>y</t></x></d>",
     "zone+ d\nzone+ t\ntext \"x\"\nzone- t\nzone+ x\nzone+ t\ntext \"y\"\nzone- t\nzone- x\n"
     "zone- d\nfield C=\"y\"\nfield P=\"x\"\n"},
    {"NoIndexKeepsAttributesOut",
     R"(<rule match="a" field="f" value="@v"/><rule match="n" noindex="yes"/>)",
     "<d><n><a v=\"1\"/></n><a v=\"2\"/></d>",
     "zone+ d\nzone+ NoIndex\nzone+ n\nzone+ a\nattr v=\"1\"\nzone- a\nzone- n\nzone- NoIndex\n"
     "zone+ a\nattr v=\"2\"\nzone- a\nzone- d\nfield f=\"2\"\n"},
};
// Values of one field are joined in document order, after trimming: " AF ", an element without the
// attribute, and "AX" give two parts, not three with an empty one. Text and attribute compete
// separately: of three rules on the same a element, label takes the text "go", while link and to
// both want href and the more specific d/a wins, so no link field appears. Override belongs to the
// field name, so it holds even where the rule that sets it matched nothing.
INSTANTIATE_TEST_SUITE_P(Fields, Pattern, testing::ValuesIn(kFieldCases), convtest::CaseName{});

// Records: their fields go out at their end.
const PatternCase kRecordCases[] = {
    {"EachItemItsFields",
     R"(<rule match="channel/item" record="yes"/><rule match="item/title" field="title"/><rule match="channel/title" field="feed"/>)",
     "<rss><channel><title>F</title><item><title>A</title></item><item><title>B</title></item>"
     "</channel></rss>",
     "zone+ rss\nzone+ channel\nzone+ title\ntext \"F\"\nzone- title\nzone+ item\nzone+ title\n"
     "text \"A\"\nzone- title\nzone- item\nfield title=\"A\"\nzone+ item\nzone+ title\ntext \"B\"\n"
     "zone- title\nzone- item\nfield title=\"B\"\nzone- channel\nzone- rss\nfield feed=\"F\"\n"},
    {"NestedRecords",
     R"(<rule match="outer" record="yes"/><rule match="inner" record="yes"/><field xmltag="v"/>)",
     "<d><outer><v>1</v><inner><v>2</v></inner><v>3</v></outer><v>4</v></d>",
     "zone+ d\nzone+ outer\nzone+ v\ntext \"1\"\nzone- v\nzone+ inner\nzone+ v\ntext \"2\"\n"
     "zone- v\nzone- inner\nfield v=\"2\"\nzone+ v\ntext \"3\"\nzone- v\nzone- outer\n"
     "field v=\"1<>3\"\nzone+ v\ntext \"4\"\nzone- v\nzone- d\nfield v=\"4\"\n"},
    {"AfterTheEndTagBreaks", R"(<rule match="item" record="yes" paragraph="end" field="i"/>)",
     "<d><item>x</item></d>",
     "zone+ d\nzone+ item\ntext \"x\"\nzone- item\npara\nfield i=\"x\"\nzone- d\n"},
    {"RecordThatIsTheRoot", R"(<rule match="/d" record="yes"/><field xmltag="v"/>)",
     "<d><v>1</v></d>", "zone+ d\nzone+ v\ntext \"1\"\nzone- v\nzone- d\nfield v=\"1\"\n"},
};
// A value goes to the innermost open record. In NestedRecords the 2 leaves at the end of inner, 1
// and 3 are joined and leave at the end of outer, and 4, outside both, waits for the end of the
// document. A paragraph break due at the end tag comes before the record's fields.
INSTANTIATE_TEST_SUITE_P(Records, Pattern, testing::ValuesIn(kRecordCases), convtest::CaseName{});

// A record cut short by a parse error gives its fields right after its zone end.
TEST(PatternRecord, CutShortEndsItsFieldsAfterItsZone) {
  // The end tag of item meets an x that is still open. It begins at offset 28, after 3 + 8 + 6 + 8
  // + 3 characters, and its name at 30, the position in the error. The module then closes x, item
  // and d itself: the value 1 belongs to the record and follows the end of item, and 0 belongs to
  // the document and follows the end of d.
  Converter converter(styleOf(R"(<rule match="item" record="yes"/><field xmltag="t"/>)"));
  EXPECT_EQ(shown(converter.convert("<d><t>0</t><item><t>1</t><x></item>")),
            "zone+ d\nzone+ t\ntext \"0\"\nzone- t\nzone+ item\nzone+ t\ntext \"1\"\nzone- t\n"
            "zone+ x\nzone- x\nzone- item\nfield t=\"1\"\nzone- d\nfield t=\"0\"\n"
            "error 2: XML parser callback() - mismatched tag at line 1, pos 30\n");
}

// A rule that cannot be read is refused with its line and changes nothing.
struct RefusedCase {
  std::string name;
  std::string rule;
  // The rendered report shows a backslash before each quote, so a quote in it takes a backslash
  // pair and an escaped quote in these literals.
  std::string report;
};
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }
class PatternRefused : public testing::TestWithParam<RefusedCase> {};

// The converter starts without a style file and loads one through init on its stream, so that the
// reports of that load can be read from the driver before any document is converted.
TEST_P(PatternRefused, IsReportedAndChangesNothing) {
  const RefusedCase& c = GetParam();
  Converter converter;
  testsupport::TempDir dir;
  dir.write("style.xml", "<style.xml xmlns:h=\"X\">\n<rule match=\"b\" zone=\"B\"/>\n" + c.rule +
                             "\n</style.xml>");
  // A refused rule does not fail the load: init still returns 0, and the refusal shows only in the
  // driver's errors.
  EXPECT_EQ(converter.stream().init(dir.path().string().c_str()), 0);
  EXPECT_EQ(tstrhost::renderErrors(converter.driver().errors()), c.report);
  EXPECT_EQ(shown(converter.convert("<d><b/><c/></d>")),
            "zone+ d\nzone+ B\nzone- B\nzone+ c\nzone- c\nzone- d\n");
}

// Offsets count from 0 at the start of the pattern: in "d/following-sibling::c" the axis begins at
// 2, after "d/", and in "c[1]" the 1 inside the bracket is at 2. A refusal that is not about the
// pattern's text names the line only.
const RefusedCase kRefusedCases[] = {
    {"UndeclaredPrefix", R"(<rule match="q:c" zone="C"/>)",
     "error 2: Style.xml rule at line 3: pattern \\\"q:c\\\" refused: an undeclared namespace "
     "prefix, "
     "at offset 0\n"},
    {"OtherAxis", R"(<rule match="d/following-sibling::c" zone="C"/>)",
     "error 2: Style.xml rule at line 3: pattern \\\"d/following-sibling::c\\\" refused: an axis "
     "other than / and //, at offset 2\n"},
    {"Position", R"(<rule match="c[1]" zone="C"/>)",
     "error 2: Style.xml rule at line 3: pattern \\\"c[1]\\\" refused: a test that is not on an "
     "attribute of the element (positions, text, other functions), at offset 2\n"},
    {"NoMatch", R"(<rule zone="C"/>)",
     "error 2: Style.xml rule at line 3 refused: it has no match attribute\n"},
    {"BadBreak", R"(<rule match="c" zone="C" paragraph="before"/>)",
     "error 2: Style.xml rule at line 3 refused: a paragraph or sentence value other than start, "
     "end or both\n"},
    {"BadYes", R"(<rule match="c" zone="C" suppress="true"/>)",
     "error 2: Style.xml rule at line 3 refused: a value other than yes\n"},
    {"BadValue", R"(<rule match="c" field="f" value="type"/>)",
     "error 2: Style.xml rule at line 3 refused: a value that is not \\\"@\\\" and an attribute "
     "name\n"},
};
INSTANTIATE_TEST_SUITE_P(Rules, PatternRefused, testing::ValuesIn(kRefusedCases),
                         convtest::CaseName{});

// Each kind said by a pattern that is a single name converts as the rule
// element of that kind does.
struct SameCase {
  // No expected tokens here: what the classic rules give is the expectation, so a case holds only
  // if both forms agree, whatever that common result is.
  std::string name;
  std::string classic;
  std::string pattern;
  std::string document;
};
void PrintTo(const SameCase& c, std::ostream* out) { *out << c.name; }
class PatternLikeClassic : public testing::TestWithParam<SameCase> {};

TEST_P(PatternLikeClassic, GivesTheSameTokens) {
  const SameCase& c = GetParam();
  Converter classic(styleOf(c.classic));
  Converter pattern(styleOf(c.pattern));
  // The listing is not passed through shown, so the markup tokens and the end of the document have
  // to agree as well.
  const std::string want = classic.convert(c.document);
  EXPECT_EQ(pattern.convert(c.document), want);
  // And cut short by the end of the document.
  classic.service(tstrhost::deliverWhole(c.document.substr(0, c.document.size() / 2)));
  // The same converters are used again, now on half the document. kMixed has 130 characters, so
  // the cut after 65 falls inside the first meta tag, with d and p still open; both forms must
  // then end those elements alike.
  pattern.service(tstrhost::deliverWhole(c.document.substr(0, c.document.size() / 2)));
  EXPECT_EQ(pattern.listing(), classic.listing());
}

// Has an element for the rules of the table to take: em, s, code, t and p. The name k occurs only
// as the name attribute of the second meta, which is what SuppressedMetaName aims at. It must stay
// above kSameCases, whose rows copy it at start-up.
const std::string kMixed =
    "<d><p>a<em>b</em><s>c<i>d</i></s><code>e</code><meta name=\"s\" content=\"m\"/>"
    "<meta name=\"k\" content=\"n\">inner</meta><t>f</t></p></d>";
// A leading slash in a rule element means the end tag, which a pattern rule says with "end"; a
// start and an end element together become "both". Where a row needs a second rule to show an
// effect, as the field for code or the ignore of everything, that rule is the same on both sides,
// so only the kind under test differs.
const SameCase kSameCases[] = {
    {"Ignore", R"(<ignore xmltag="em"/>)", R"(<rule match="em" ignore="yes"/>)", kMixed},
    {"Suppress", R"(<suppress xmltag="s"/>)", R"(<rule match="s" suppress="yes"/>)", kMixed},
    {"NoIndex", R"(<noindex xmltag="code"/><field xmltag="code"/>)",
     R"(<rule match="code" noindex="yes"/><field xmltag="code"/>)", kMixed},
    {"Paragraph", R"(<paragraph xmltag="p"/><paragraph xmltag="/em"/>)",
     R"(<rule match="p" paragraph="start"/><rule match="em" paragraph="end"/>)", kMixed},
    {"Sentence", R"(<sentence xmltag="t"/><sentence xmltag="/t"/>)",
     R"(<rule match="t" sentence="both"/>)", kMixed},
    {"Zone", R"(<zone xmltag="p" zonename="Para"/>)", R"(<rule match="p" zone="Para"/>)", kMixed},
    {"Field", R"(<field xmltag="t" fieldname="T" index="override"/>)",
     R"(<rule match="t" field="T" index="override"/>)", kMixed},
    {"PreserveUnderIgnoreAll", R"(<ignore xmltag="*"/><preserve xmltag="code"/>)",
     R"(<ignore xmltag="*"/><rule match="code" preserve="yes"/>)", kMixed},
    {"SuppressedMetaName", R"(<suppress xmltag="k"/>)", R"(<rule match="k" suppress="yes"/>)",
     kMixed},
};
INSTANTIATE_TEST_SUITE_P(Kinds, PatternLikeClassic, testing::ValuesIn(kSameCases),
                         convtest::CaseName{});

// The examples under examples/: a record per feed item, XHTML by namespace.
std::filesystem::path examplesPath() {
  // Two steps up by name alone, without looking at the disk: root/tests/data becomes root. A slash
  // at the end of FLT_TEST_DATA would use up one of the steps.
  return std::filesystem::path(FLT_TEST_DATA).parent_path().parent_path() / "examples";
}
// Read as binary, so line ends reach the module as they are in the file. A file that cannot be
// opened gives an empty string, and the fault then shows as a wrong listing.
std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// The field tokens and the zone ends of `elements`, in order.
std::string fieldsAndEnds(const std::string& listing, std::vector<std::string> elements) {
  std::istringstream in(listing);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    bool end = false;
    // Compared as a whole line, so "item" does not also keep the end of an element whose name
    // merely begins with it. The names are those of the zones in the listing, which a rule may
    // have changed.
    for (const std::string& element : elements) end = end || line == "zone- " + element;
    if (end || line.rfind("field ", 0) == 0) kept += line + "\n";
  }
  return kept;
}

// What counts is where the fields stand: right after the end of their own item, with nothing left
// over from the item before. The second item has two categories, joined into one field, and feed,
// which lies outside the items, comes after the end of rss.
TEST(PatternExamples, RecordsGiveEachItemItsFields) {
  Converter converter(fileText(examplesPath() / "records" / "style.xml"));
  EXPECT_EQ(fieldsAndEnds(converter.convert(fileText(examplesPath() / "records" / "feed.xml")),
                          {"item", "rss"}),
            "zone- item\n"
            "field date=\"Mon, 18 Mar 2024 09:00:00 GMT\" override\n"
            "field category=\"hours\"\n"
            "field link=\"https://example.org/news/1\"\n"
            "field title=\"Library opens on Sundays\"\n"
            "zone- item\n"
            "field date=\"Tue, 02 Apr 2024 10:30:00 GMT\" override\n"
            "field category=\"building<>events\"\n"
            "field link=\"https://example.org/news/2\"\n"
            "field title=\"New reading room\"\n"
            "zone- rss\n"
            "field feed=\"Library News\"\n");
}

// The filtered listing checks the fields; the two checks after it need the full one, since text
// and markup tokens are gone from the other.
TEST(PatternExamples, NamespacesWhateverThePrefix) {
  Converter converter(fileText(examplesPath() / "namespaces" / "style.xml"));
  const std::string listing =
      converter.convert(fileText(examplesPath() / "namespaces" / "page.xhtml"));
  EXPECT_EQ(fieldsAndEnds(listing, {"heading", "x:p"}),
            "zone- heading\nzone- x:p\nfield dc=\"Ann Lee\"\nfield link=\"/calendar\"\n"
            "field title=\"Opening hours\"\nfield language=\"en\"\n");
  EXPECT_EQ(listing.find("Home"), std::string::npos) << "the navigation is suppressed";
  // Pins the order at the end of a paragraph: the zone closes first, then comes the markup of the
  // end tag, then the break.
  EXPECT_NE(listing.find("zone- x:p\nmarkup </x:p>\npara\n"), std::string::npos);
}

}  // namespace
