// style_doc_test.cpp - the statements of docs/style-xml.md that its worked
// examples (style_reference_test.cpp) do not show, one case each: a
// style.xml, a document, and the tokens the page says it gives.
//
// A case lists the tokens as the host library renders them, without the
// closing "markup  " and "eof"; markup tokens are left out unless the case
// is about them, and a line "..." stands for any tokens.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "module/support/conversion.h"
#include "module/support/elided_lines.h"

namespace {

using convtest::Converter;
using tstrhost::End;

constexpr std::string_view kMarkupPrefix = "markup ";
// The first is a markup token whose text is a single space, hence two spaces after the word.
const std::vector<std::string> kClosingTokens = {"markup  ", "eof"};

struct StatementCase {
  std::string name;
  std::string style;  // empty: no style directory
  std::string document;
  std::string tokens;   // the listing, one token or report a line
  bool markup = false;  // the listing shows markup tokens
  // Unless this is kEofToken and the status is OK, shown() leaves the end of the listing alone, so
  // a case with another ending lists its last tokens itself, "eod" for instance.
  End end = End::kEofToken;
  int16_t status = TSTR_STATUS_OK;
};

using convtest::joined;
using convtest::linesOf;

// The listing of `listing` as a case shows it.
std::vector<std::string> shown(const std::string& listing, const StatementCase& c) {
  // Works from the back: it steps over the error reports, erases the closing pair if that stands
  // right before them, and then filters markup. With "eof" followed by "error 4: ...", the index
  // stops just after "eof" and the report stays in the result.
  std::vector<std::string> lines = linesOf(listing);
  // The closing tokens come before the error reports, when the document ended.
  std::size_t end = lines.size();
  while (end > 0 && lines[end - 1].rfind("error ", 0) == 0) --end;
  // The size check has to come before std::equal: with fewer than two lines the subtraction would
  // point before the beginning. If the pair is not there, nothing is erased.
  if (c.end == End::kEofToken && c.status == TSTR_STATUS_OK && end >= kClosingTokens.size() &&
      std::equal(kClosingTokens.begin(), kClosingTokens.end(),
                 lines.begin() + static_cast<long>(end - kClosingTokens.size()))) {
    lines.erase(lines.begin() + static_cast<long>(end - kClosingTokens.size()),
                lines.begin() + static_cast<long>(end));
  }
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    // Filtering comes after the erase on purpose. Dropping markup lines first would remove "markup
    // ", the pair would no longer be recognised, and "eof" would stay in every listing.
    if (c.markup || line.rfind(kMarkupPrefix, 0) != 0) kept.push_back(line);
  }
  return kept;
}

// Failures name the case, not its bytes.
void PrintTo(const StatementCase& c, std::ostream* out) { *out << c.name; }

class Statement : public testing::TestWithParam<StatementCase> {};

// Runs once for each case of the tables instantiated below. The checks are EXPECT, so a case with
// the wrong status still shows its listing.
TEST_P(Statement, GivesTheTokensThePageSays) {
  const StatementCase& c = GetParam();
  Converter converter(c.style);
  EXPECT_EQ(converter.service(tstrhost::deliverWhole(c.document, c.end)), c.status);
  const std::vector<std::string> got = shown(converter.listing(), c);
  const std::vector<std::string> wanted = linesOf(c.tokens);
  EXPECT_TRUE(convtest::elidedMatch(wanted, got)) << "wanted:\n"
                                                  << c.tokens << "got:\n"
                                                  << joined(got);
}

// FF FE is the little-endian byte order mark, and each character follows as itself and a zero
// byte: "<" gives 3C 00. Only ASCII input works, since other characters would be widened byte by
// byte.
std::string utf16le(std::string_view ascii) {
  std::string out = "\xFF\xFE";
  // Braces select the initializer list, two characters; parentheses would mean a repeat count and
  // a fill character.
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

// The file: how style.xml is read.
const StatementCase kFileCases[] = {
    {"NoStyleDirectoryOnlyMetaElementsGiveFields", "",
     R"(<d><t>x</t><meta name="k" content="v"/></d>)",
     "zone+ d\nzone+ t\ntext \"x\"\nzone- t\nzone+ meta\nattr name=\"k\"\nattr "
     "content=\"v\"\nzone+ k\ntext \"v\"\nzone- k\nzone- meta\nzone- d\nfield k=\"v\"\n"},
    {"StyleInUtf16", utf16le(R"(<style.xml><zone xmltag="a" zonename="Z"/></style.xml>)"),
     "<d><a/></d>", "zone+ d\nzone+ Z\nzone- Z\nzone- d\n"},
    {"StyleInDeclaredLatin1",
     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><style.xml><zone xmltag=\"\xE9\" "
     "zonename=\"E\"/></style.xml>",
     "<d><\xC3\xA9/></d>", "zone+ d\nzone+ E\nzone- E\nzone- d\n"},
    {"OnlyStartTagsCarryRulesAtAnyDepth",
     R"(<style.xml><!-- <zone xmltag="a" zonename="C"/> -->&lt;zone xmltag="b" zonename="T"/&gt;<x><y><zone xmltag="c" zonename="Deep"/></y></x><?pi <zone xmltag="a" zonename="P"/>?></style.xml>)",
     "<d><a/><b/><c/></d>",
     "zone+ d\nzone+ a\nzone- a\nzone+ b\nzone- b\nzone+ Deep\nzone- Deep\nzone- d\n"},
    {"RootOfAnyNameAndARootThatIsARule",
     R"(<zone xmltag="a" zonename="R"><zone xmltag="b" zonename="S"/></zone>)", "<d><a/><b/></d>",
     "zone+ d\nzone+ R\nzone- R\nzone+ S\nzone- S\nzone- d\n"},
    {"NamesAndKeywordsIgnoreLetterCase",
     R"(<style.xml><Zone XMLTAG="a" ZoneName="Z"/><FIELD XmlTag="a" INDEX="OVERRIDE"/><IGNORE xmltag="b"/></style.xml>)",
     "<d><a>x</a><b>y</b></d>",
     "zone+ d\nzone+ Z\ntext \"x\"\nzone- Z\ntext \"y\"\nzone- d\nfield a=\"x\" override\n"},
    {"ElementOfAnotherNamePassedOver",
     R"(<style.xml><zones xmltag="a" zonename="Z"/><other xmltag="a"/></style.xml>)", "<d><a/></d>",
     "zone+ d\nzone+ a\nzone- a\nzone- d\n"},
    {"PositionalReadsTheFirstAttributeOnly",
     R"(<style.xml><ignore class="x" xmltag="b"/><suppress xmltag="c" class="x"/><noindex xmltag=""/></style.xml>)",
     "<d><b/><c>gone</c></d>", "zone+ d\nzone+ b\nzone- b\nzone- d\n"},
    {"ByNameInAnyOrderAndAnIndexThatIsNotOverride",
     R"(<style.xml><zone zonename="T" xmltag="t"/><zone zonename="U"/><field index="yes" xmltag="t"/><field fieldname="F"/></style.xml>)",
     "<d><t>x</t></d>", "zone+ d\nzone+ T\ntext \"x\"\nzone- T\nzone- d\nfield t=\"x\"\n"},
};
// In PositionalReadsTheFirstAttributeOnly the ignore rule has class="x" first, so b keeps its
// zone, while the suppress rule has xmltag="c" first and removes the text. In the case after it,
// index="yes" leaves the field without "override", and the rules lacking an xmltag change nothing.
INSTANTIATE_TEST_SUITE_P(TheFile, Statement, testing::ValuesIn(kFileCases), convtest::CaseName{});

// How names match, and what an element becomes without rules.
const StatementCase kNameCases[] = {
    {"LettersOutsideAsciiMatchExactly",
     "<style.xml><zone xmltag=\"\xC3\xA9t\xC3\xA9\" zonename=\"E\"/></style.xml>",
     "<d><\xC3\xA9T\xC3\xA9/><\xC3\x89T\xC3\x89/></d>",
     "zone+ d\nzone+ E\nzone- E\nzone+ \\xc3\\x89T\\xc3\\x89\nzone- \\xc3\\x89T\\xc3\\x89\nzone- "
     "d\n"},
    {"FieldNamedAsFirstMetInTheDocument", R"(<style.xml><field xmltag="Author"/></style.xml>)",
     "<d><AUTHOR>a</AUTHOR><author>b</author></d>", "...\nfield AUTHOR=\"a<>b\"\n"},
    {"AttributeValuesUnescapedInTheRebuiltTag", "", R"(<d a="x&quot;y&lt;" b='z'/>)",
     "zone+ d\nattr a=\"x\\\"y<\"\nattr b=\"z\"\nmarkup <d a=\\\"x\\\"y<\\\" b=\\\"z\\\">\nzone- "
     "d\nmarkup </d>\n",
     true},
    {"LineEndsAndReferencesAreTextTokensOfTheirOwn", "", "<d>a b\nc&amp;d</d>",
     "zone+ d\ntext \"a b\"\ntext \"\\n\"\ntext \"c\"\ntext \"&\"\ntext \"d\"\nzone- d\n"},
    {"CommentsDeclarationsAndInstructionsAreMarkup", "",
     "<?xml version=\"1.0\"?><!DOCTYPE d><d><?pi x?><!--c--></d>",
     "markup <?xml version=\\\"1.0\\\"?>\n...\nzone+ d\nmarkup <d>\nmarkup <?pi x?>\nmarkup "
     "<!--c-->\nzone- d\nmarkup </d>\n",
     true},
};
// Only ASCII letters fold: the rule matches the element with a capital T between its C3 A9
// letters, but not the one whose accented letters are C3 89. One field rule gathers both AUTHOR
// and author, taking the first spelling and the value "a<>b".
INSTANTIATE_TEST_SUITE_P(Names, Statement, testing::ValuesIn(kNameCases), convtest::CaseName{});

// ignore, ignore "*" and preserve, suppress, zone.
const StatementCase kRuleCases[] = {
    {"IgnoredElementMakesNoZoneBreakOrNoIndex",
     R"(<style.xml><ignore xmltag="e"/><paragraph xmltag="e"/><paragraph xmltag="/e"/><sentence xmltag="/e"/><noindex xmltag="e"/><zone xmltag="e" zonename="Z"/></style.xml>)",
     "<d><e>x</e></d>", "zone+ d\nmarkup <d>\ntext \"x\"\nzone- d\nmarkup </d>\n", true},
    {"PreserveBeforeIgnoreAllCounts",
     R"(<style.xml><preserve xmltag="t"/><ignore xmltag="*"/></style.xml>)", "<d><t>x</t></d>",
     "zone+ t\ntext \"x\"\nzone- t\n"},
    {"IgnoreRuleChangesNothingUnderIgnoreAll",
     R"(<style.xml><ignore xmltag="t"/><ignore xmltag="*"/><preserve xmltag="t"/></style.xml>)",
     "<d><t>x</t></d>", "zone+ t\ntext \"x\"\nzone- t\n"},
    {"PreserveNotConsultedWithoutIgnoreAll",
     R"(<style.xml><ignore xmltag="t"/><preserve xmltag="t"/></style.xml>)", "<d><t>x</t></d>",
     "zone+ d\ntext \"x\"\nzone- d\n"},
    {"PreservedElementBreaksAtItsEndOnlyAndNoNoIndex",
     R"(<style.xml><ignore xmltag="*"/><preserve xmltag="t"/><paragraph xmltag="t"/><paragraph xmltag="/t"/><sentence xmltag="t"/><sentence xmltag="/t"/><noindex xmltag="t"/><field xmltag="t"/></style.xml>)",
     "<d><t>x</t></d>", "zone+ t\ntext \"x\"\nzone- t\nsent\npara\nfield t=\"x\"\n"},
    {"IgnoredUnderIgnoreAllKeepsNoRuleButFields",
     R"(<style.xml><ignore xmltag="*"/><zone xmltag="b" zonename="Z"/><noindex xmltag="b"/><paragraph xmltag="b"/><paragraph xmltag="/b"/><field xmltag="b"/></style.xml>)",
     "<d><b>x</b></d>", "text \"x\"\nfield b=\"x\"\n"},
    {"SuppressKeepsMarkupDropsTextCdataAndExternalEntities",
     R"(<style.xml><suppress xmltag="s"/><field xmltag="s"/><field xmltag="i"/><zone xmltag="i" zonename="Z"/></style.xml>)",
     R"(<!DOCTYPE d [<!ENTITY co "C"><!ENTITY ex SYSTEM "e.txt">]><d><s a="1">a<?pi x?><![CDATA[cd]]>&co;&ex;&amp;<i>b</i><!--c--></s></d>)",
     "...\nzone+ d\nmarkup <d>\nmarkup <?pi x?>\nmarkup &co;\nmarkup <!--c-->\nzone- d\nmarkup "
     "</d>\n",
     true},
    {"SuppressedMetaElementGivesNoField", R"(<style.xml><suppress xmltag="meta"/></style.xml>)",
     R"(<d><meta name="k" content="v"/></d>)", "zone+ d\nzone- d\n"},
    {"EmptyZoneNameIsANameToo",
     R"(<style.xml><zone xmltag="a" zonename=""/><zone xmltag="a" zonename="Z"/></style.xml>)",
     "<d><a/></d>", "zone+ d\nzone+ \nzone- \nzone- d\n"},
    {"ZoneRuleWithoutNameLeavesTheNameToALaterOne",
     R"(<style.xml><zone xmltag="a"/><zone xmltag="a" zonename="Z"/></style.xml>)", "<d><a/></d>",
     "zone+ d\nzone+ Z\nzone- Z\nzone- d\n"},
};
// Ignore "*" decides how the other rules count. With it only the preserved t opens a zone,
// wherever the preserve rule stands; without it preserve is not consulted and ignore wins. Field
// rules outlast ignoring, so b gives no zone but still field b="x". An empty zonename is a name
// and blocks the later "Z"; a missing one does not.
INSTANTIATE_TEST_SUITE_P(Rules, Statement, testing::ValuesIn(kRuleCases), convtest::CaseName{});

// field and how a value is built; noindex and breaks.
const StatementCase kFieldCases[] = {
    {"NewestFirstFirstNameWinsOverrideStays",
     R"(<style.xml><field xmltag="a"/><field xmltag="b"/><field xmltag="a" index="override" fieldname="A"/><field xmltag="a" fieldname="X"/></style.xml>)",
     "<d><b>1</b><a>2</a><b>3</b></d>", "...\nzone- d\nfield A=\"2\" override\nfield b=\"1<>3\"\n"},
    {"EmptyFieldNameGivesTheElementName",
     R"(<style.xml><field xmltag="a" fieldname=""/><field xmltag="a" fieldname="F"/></style.xml>)",
     "<d><A>x</A></d>", "...\nzone- d\nfield A=\"x\"\n"},
    {"RootThatNeverEndsStillEndsItsZoneAndGivesItsFields",
     R"(<style.xml><field xmltag="t"/></style.xml>)", "<d><t>x</t>",
     "zone+ d\nzone+ t\ntext \"x\"\nzone- t\nzone- d\nfield t=\"x\"\neod\n", false, End::kEod},
    {"OwnTextOnlyAndAnIgnoredChildIsAnElementOfItsOwn",
     R"(<style.xml><field xmltag="t"/><ignore xmltag="i"/><field xmltag="i"/><ignore xmltag="j"/></style.xml>)",
     "<d><t>a<i>b</i>c<j>gone</j></t></d>", "...\nfield i=\"b\"\nfield t=\"a c\"\n"},
    {"TouchingPiecesJoinAsTheyStand", R"(<style.xml><field xmltag="t"/></style.xml>)",
     "<d><t>AT&amp;T x<![CDATA[y]]>z &#65;B a\nb</t></d>", "...\nfield t=\"AT&T xyz AB a b\"\n"},
    {"NoIndexTextGathersIntoNoField",
     R"(<style.xml><field xmltag="t"/><noindex xmltag="n"/></style.xml>)",
     "<d><t>a<n>b</n>c</t><n><t>z</t></n></d>", "...\nfield t=\"a c\"\n"},
    {"NestedNoIndexOneBeginOneEndBreaksOutside",
     R"(<style.xml><noindex xmltag="n"/><noindex xmltag="m"/><field xmltag="t"/><paragraph xmltag="n"/><paragraph xmltag="/n"/><sentence xmltag="n"/><sentence xmltag="/n"/></style.xml>)",
     "<d><n>a<m>b<n>c</n></m>d</n><t>after</t></d>",
     "zone+ d\nsent\npara\nzone+ NoIndex\nzone+ n\ntext \"a\"\nzone+ m\ntext "
     "\"b\"\nsent\npara\nzone+ "
     "n\ntext \"c\"\nzone- n\nsent\npara\nzone- m\ntext \"d\"\nzone- n\nzone- "
     "NoIndex\nsent\npara\nzone+ "
     "t\ntext \"after\"\nzone- t\nzone- d\nfield t=\"after\"\n"},
    {"DuplicateBreakRulesGiveOneBreak",
     R"(<style.xml><paragraph xmltag="p"/><paragraph xmltag="p"/></style.xml>)", "<d><p/></d>",
     "zone+ d\npara\nzone+ p\nzone- p\nzone- d\n"},
};
// The field whose element was first met last is listed first: b comes before a in the document,
// yet A leads. The two b elements join as "1<>3". Inside one element, touching pieces join
// directly, AT, & and T to AT&T, while the gap left by a child element or a noindex part becomes
// one space, as in "a c".
INSTANTIATE_TEST_SUITE_P(Fields, Statement, testing::ValuesIn(kFieldCases), convtest::CaseName{});

// Meta elements.
const StatementCase kMetaCases[] = {
    {"AnyLetterCaseValueWithoutContentAndEmpty", "",
     R"(<d><META NAME="k" VALUE="v"/><Meta name="e"/><meta name="" content="x"/><meta name="b" CONTENT="c" value="v"/></d>)",
     "zone+ d\nzone+ META\nattr NAME=\"k\"\nattr VALUE=\"v\"\nzone+ k\ntext \"v\"\nzone- k\nzone- "
     "META\nzone+ Meta\nattr name=\"e\"\nzone+ e\nzone- e\nzone- Meta\nzone+ meta\nattr "
     "name=\"\"\nattr content=\"x\"\nzone- meta\nzone+ meta\nattr name=\"b\"\nattr "
     "CONTENT=\"c\"\nattr value=\"v\"\nzone+ b\ntext \"c\"\nzone- b\nzone- meta\nzone- d\nfield "
     "b=\"c\"\nfield k=\"v\"\n"},
    {"NestedElementUnderTheRulesOfItsName",
     R"(<style.xml><zone xmltag="author" zonename="A"/><noindex xmltag="kw"/><paragraph xmltag="author"/><ignore xmltag="x"/></style.xml>)",
     R"(<d><meta name="author" content="w"/><meta name="kw" content="k"/><meta name="x" content="i"/></d>)",
     "zone+ d\nzone+ meta\n...\npara\nzone+ A\ntext \"w\"\nzone- A\nzone- meta\nzone+ "
     "meta\n...\nzone+ "
     "NoIndex\nzone+ kw\ntext \"k\"\nzone- kw\nzone- NoIndex\nzone- meta\nzone+ meta\n...\ntext "
     "\"i\"\nzone- meta\nzone- d\nfield x=\"i\"\nfield author=\"w\"\n"},
    {"IgnoredMetaElementGetsNoneOfIt", R"(<style.xml><ignore xmltag="meta"/></style.xml>)",
     R"(<d><meta name="k" content="v"/></d>)", "zone+ d\nzone- d\n"},
    {"PreservedMetaUnderIgnoreAll",
     R"(<style.xml><ignore xmltag="*"/><preserve xmltag="meta"/></style.xml>)",
     R"(<d><meta name="k" content="x"/></d>)",
     "zone+ meta\nattr name=\"k\"\nattr content=\"x\"\ntext \"x\"\nzone- meta\nfield k=\"x\"\n"},
};
// The nested element takes its text from content, or from value when content is absent: b gets "c"
// although value="v" is there, k gets "v". With neither, e has an empty zone and no field. The
// rules of the nested name apply, so kw under noindex gives no field, and the ignored x gives text
// and a field but no zone.
INSTANTIATE_TEST_SUITE_P(Meta, Statement, testing::ValuesIn(kMetaCases), convtest::CaseName{});

// References and entities.
const StatementCase kReferenceCases[] = {
    {"CdataResolvesItsOwnSetNamesCompareExactly", "",
     "<d><![CDATA[&amp;&lt;&gt;&quot;&apos;&nbsp;&shy;&copy;&reg;&Eacute;&szlig;&AMP;&#233;&#0xE9;"
     "&#xE9;.]]></d>",
     "zone+ d\ntext "
     "\"&<>\\\"&apos; -\\xc2\\xa9\\xc2\\xae\\xc3\\x89\\xc3\\x9f&AMP;\\xc3\\xa9\\xc3\\xa9.\"\nzone- "
     "d\nerror 4: Can not find entity reference for apos.\nerror 4: Can not find entity reference "
     "for AMP.\n"},
    {"UndeclaredEntityWithoutDoctypeFails", "", "<d>&eacute;x</d>",
     "zone+ d\n...\nerror 2: XML parser callback() - undefined entity at line 1, pos 3\n", false,
     End::kEofToken, -2},
    {"UndeclaredEntityWithExternalSubsetIsMarkup", "",
     R"(<!DOCTYPE d SYSTEM "d.dtd"><d>&eacute;x</d>)",
     "...\nzone+ d\nmarkup <d>\nmarkup &eacute;\ntext \"x\"\nzone- d\nmarkup </d>\n", true},
    {"ExternalEntityIdentifierGatheredUntrimmed", R"(<style.xml><field xmltag="d"/></style.xml>)",
     R"(<!DOCTYPE d [<!ENTITY ex SYSTEM " e.txt ">]><d>&ex;</d>)",
     "zone+ d\ntext \" e.txt \"\nzone- d\nfield d=\" e.txt \"\n"},
};
// The CDATA case has its two error reports after the closing tokens, which is why shown() steps
// over reports first. In the failing case position 3 is the & after the three bytes of <d>; with
// an external subset the same reference passes as markup.
INSTANTIATE_TEST_SUITE_P(References, Statement, testing::ValuesIn(kReferenceCases),
                         convtest::CaseName{});

// Loading: which rules a stream holds after TstrInit.
constexpr char kZoneRule[] = R"(<style.xml><zone xmltag="a" zonename="Z"/></style.xml>)";
constexpr char kZoneDocument[] = "<d><a/></d>";

// The zone name the element a gets on `stream`, under the rules it holds.
std::string zoneOfA(tstrhost::Stream& stream) {
  // Drops the tokens of an earlier conversion; the loop takes the first match and would otherwise
  // return a zone made under the previous rules.
  stream.clearTokens();
  stream.script(tstrhost::deliverWhole(kZoneDocument));
  EXPECT_EQ(stream.service(), TSTR_STATUS_OK);
  const std::vector<tstrhost::RecordedToken>& tokens = stream.tokens();
  for (const tstrhost::RecordedToken& token : tokens) {
    // Gives "Z" under kZoneRule and "a", the element's own name, without a rule. The root's zone
    // opens first and is passed over by its name.
    if (token.made && token.kind == TSTR_TOK_ZONE && token.name != "d") return token.name;
  }
  return "(no zone)";
}

// Keeps one stream through several loads, so a test can see which rules a later init replaces or
// leaves. The driver is declared first because the stream is built on it and must be destroyed
// before it.
struct LoadFixture {
  tstrhost::Driver driver{convtest::module()};
  tstrhost::Stream stream{convtest::module(), driver};
  int16_t init(const std::string& dir) {
    driver.clearErrors();
    return stream.init(dir.c_str());
  }
};

// The file changes between loads, so the zone name tells whether it was read: Z comes from memory,
// Y from disk. Adding "/" names the same directory with a different string, and that is enough for
// a new read.
TEST(StyleDocLoading, SameDirectoryIsNotReadAgainAnotherSpellingOfItIs) {
  testsupport::TempDir dir;
  dir.write("style.xml", kZoneRule);
  LoadFixture load;
  ASSERT_EQ(load.init(dir.path().string()), 0);
  EXPECT_EQ(zoneOfA(load.stream), "Z");
  dir.write("style.xml", R"(<style.xml><zone xmltag="a" zonename="Y"/></style.xml>)");
  ASSERT_EQ(load.init(dir.path().string()), 0);
  EXPECT_EQ(zoneOfA(load.stream), "Z") << "the same directory read again";
  ASSERT_EQ(load.init(dir.path().string() + "/"), 0);
  EXPECT_EQ(zoneOfA(load.stream), "Y") << "another spelling of the directory not read";
}

// Each round has a directory and stream of its own, so no path remembered from the other round can
// replace the load.
TEST(StyleDocLoading, MissingOrEmptyStyleGivesNoRulesAndNoReport) {
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty style.xml" : "no style.xml");
    testsupport::TempDir dir;
    if (empty) dir.write("style.xml", "");
    LoadFixture load;
    EXPECT_EQ(load.init(dir.path().string()), 0);
    EXPECT_TRUE(load.driver.errors().empty());
    EXPECT_EQ(zoneOfA(load.stream), "a");
  }
}

// The rule elements without attributes are the invalid ones. The third style nests the valid rule
// inside one, the fourth nests one in another; the zone rule must take effect each time.
TEST(StyleDocLoading, InvalidRuleElementIsPassedOverWhereverItStands) {
  const char* const styles[] = {
      R"(<style.xml><zone xmltag="a" zonename="Z"/><ignore/></style.xml>)",
      R"(<style.xml><ignore/><zone xmltag="a" zonename="Z"/></style.xml>)",
      R"(<style.xml><ignore><zone xmltag="a" zonename="Z"/></ignore></style.xml>)",
      R"(<style.xml><zone xmltag="a" zonename="Z"/><suppress><paragraph/></suppress></style.xml>)",
  };
  for (const char* style : styles) {
    SCOPED_TRACE(style);
    testsupport::TempDir dir;
    dir.write("style.xml", style);
    LoadFixture load;
    EXPECT_EQ(load.init(dir.path().string()), 0);
    EXPECT_TRUE(load.driver.errors().empty());
    EXPECT_EQ(zoneOfA(load.stream), "Z");
  }
}

// The bad file holds a valid zone rule before the mismatch, so the last check excludes both Z from
// the earlier load and Y from the part already parsed.
TEST(StyleDocLoading, NotWellFormedFailsWithItsPositionAndDropsEarlierRules) {
  testsupport::TempDir good;
  good.write("style.xml", kZoneRule);
  testsupport::TempDir bad;
  bad.write("style.xml", "<style.xml>\n<zone xmltag=\"a\" zonename=\"Y\"/><b></style.xml>");
  LoadFixture load;
  ASSERT_EQ(load.init(good.path().string()), 0);
  ASSERT_EQ(zoneOfA(load.stream), "Z");
  EXPECT_EQ(load.init(bad.path().string()), -2);
  // The position counts bytes from the start of the file: 12 for the first line with its line
  // feed, 31 for the zone element, 3 for <b> and 2 for "</" make 48.
  EXPECT_EQ(tstrhost::renderErrors(load.driver.errors()),
            "error 2: Style.xml parser callback() - mismatched tag at line 2, pos 48\n");
  EXPECT_EQ(zoneOfA(load.stream), "a");
}

TEST(StyleDocLoading, DirectoryPathOf1014BytesIsRefusedWithoutReport) {
  testsupport::TempDir good;
  good.write("style.xml", kZoneRule);
  LoadFixture load;
  // A slash and 1012 letters make 1013 bytes, the longest path accepted; one more letter gives the
  // refused 1014. With "/style.xml" and a closing NUL, 1013 bytes come to 1024.
  const std::string longest = "/" + std::string(1012, 'x');  // no such directory
  ASSERT_EQ(load.init(good.path().string()), 0);
  EXPECT_EQ(load.init(longest + "x"), -2);
  EXPECT_TRUE(load.driver.errors().empty());
  EXPECT_EQ(zoneOfA(load.stream), "a") << "the rules loaded before stayed";
  // Puts the rules back, so that "a" at the end is due to the next load. That load returns 0
  // because a directory that does not exist merely gives no rules.
  ASSERT_EQ(load.init(good.path().string()), 0);
  EXPECT_EQ(load.init(longest), 0);
  EXPECT_EQ(zoneOfA(load.stream), "a");
}

// The debug log: what the mirror writes, and where a parse error goes.
TEST(StyleDocLog, MirrorsTagsAndTextAsThePageSays) {
  convtest::InTempDir here;
  const auto log = here.dir().path() / "fx_260kq.log";
  // The log file must exist before the converter is made, since the module does not create one.
  // The x is absent from the expected text because logging starts the file over. The temporary
  // stream closes it within this statement.
  std::ofstream(log).put('x');
  {
    // The enclosing block destroys the converter before the log is read, because the "logging
    // ends!" line is written only then.
    Converter converter(
        R"(<style.xml><suppress xmltag="s"/><ignore xmltag="em"/><noindex xmltag="n"/><zone xmltag="z" zonename="Zed"/></style.xml>)");
    // The mirror keeps the document's tag names: z is not logged as Zed, and n gets no NoIndex.
    // The suppressed s disappears with its child, and the ignored em leaves only y. Attribute
    // values stand resolved, as 1&2, but text is escaped, so the CDATA bytes a&amp;b< are logged
    // as a&amp;amp;b&lt;.
    converter.convert(
        "<doc><s>hidden<b>x</b></s><em>y</em><n>nn</n><z a=\"1&amp;2\">zz</z>"
        "<meta name=\"k\" content=\"v\"/><c><![CDATA[a&amp;b<]]></c>\t\n\"q\"></doc>");
  }
  EXPECT_EQ(testsupport::readFile(log),
            "xmlCbsCreate(): logging starts...\n"
            "<doc>y\n"
            "  <n>nn\n"
            "  </n>\n"
            "  <z a=\"1&2\">zz\n"
            "  </z>\n"
            "  <meta name=\"k\" content=\"v\">\n"
            "    <k>v\n"
            "    </k>\n"
            "  </meta>\n"
            "  <c>a&amp;amp;b&lt;\n"
            "  </c>&#9;&#10;&quot;q&quot;&gt;\n"
            "</doc>\n"
            "xmlCbsFree(): ...logging ends!\n");
}

TEST(StyleDocLog, ParseErrorsFollowALineFeed) {
  convtest::InTempDir here;
  const auto log = here.dir().path() / "fx_260kq.log";
  std::ofstream(log).put('x');
  {
    tstrhost::Driver driver(convtest::module());
    tstrhost::Stream stream(convtest::module(), driver);
    testsupport::TempDir bad;
    bad.write("style.xml", "<style.xml><a></style.xml>");
    EXPECT_EQ(stream.init(bad.path().string().c_str()), -2);
    stream.script(tstrhost::deliverWhole("<d><a></d>"));
    EXPECT_NE(stream.service(), TSTR_STATUS_OK);
  }
  const std::string text = testsupport::readFile(log);
  // The three dots end the opening log line, so the match also proves the line feed between it and
  // the message. Position 16 is 11 bytes of <style.xml>, 3 of <a> and 2 of "</".
  EXPECT_NE(text.find("...\nStyle.xml parser callback() - mismatched tag at line 1, pos 16\n"),
            std::string::npos)
      << text;
  // This time the unfinished line is the mirrored tag <a>. Position 8 is 3 bytes of <d>, 3 of <a>
  // and 2 of "</".
  EXPECT_NE(text.find("<a>\nXML parser callback() - mismatched tag at line 1, pos 8\n"),
            std::string::npos)
      << text;
}

}  // namespace
