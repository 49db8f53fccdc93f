// Conversion of elements, attributes, rules and markup: each case is a
// document (and rules), and the token listing the stream behind receives.
#include "module/support/conversion.h"

namespace {

using convtest::Converter;

struct Case {
  const char* name;
  // The rows use both style.xml and s as the root element of the rules. Rule names match element
  // names in either letter case: a rule for "i" applies to <I>, one for "title" to <TITLE>. A
  // leading slash, as in "/p", ties a break to the end tag instead of the start tag.
  const char* style;  // style.xml, or empty for no rules
  // An undeclared reference such as &eacute; is passed on as markup when the DOCTYPE names an
  // external subset, and is a parse error when there is none. The position in that error counts
  // from 0: in <d>&eacute;</d> three characters stand before the ampersand, which gives pos 3.
  const char* doc;
  // One line for each token, then one for each reported error. Quotes inside a markup token are
  // escaped, so the tag <a x="1"> is listed with a backslash before both quotes, while the quotes
  // that the listing itself puts around values are bare. A conversion that reaches its end closes
  // with a markup token of one space and then eof; the row that stops at a parse error has
  // neither.
  const char* expected;
};

// Empty because it only ties the suite to its parameter type; gtest makes a separate test of each
// row, so one failing row does not hide the others.
class ElementConversion : public ::testing::TestWithParam<Case> {};

TEST_P(ElementConversion, GivesTheListing) {
  const Case& c = GetParam();
  // Each row gets a new converter, so no rules, fields or open zones of another row can reach its
  // listing.
  Converter converter(c.style);
  EXPECT_EQ(converter.convert(c.doc), c.expected) << c.doc;
}

// Suppressing drops an element with its text and children, though a comment inside still comes
// through; ignoring drops only the tags. Start breaks come before the zone opens and end breaks
// after the closing markup, sentence before paragraph whatever the order of the rules. Fields
// follow the root's end, the one begun last coming first. For numeric references in CDATA,
// &#55295; is 0xD7FF and is kept as ed 9f bf, while 0xD800 and 57343 (0xDFFF) are surrogates and
// give ef bf bd, the replacement character. 1114111 (0x10FFFF) is the last value kept; 0x110000 is
// replaced.
const Case kCases[] = {
    {"ElementsWithoutRules", "", "<doc><title>A</title></doc>",
     "zone+ doc\nmarkup <doc>\nzone+ title\nmarkup <title>\ntext \"A\"\nzone- title\n"
     "markup </title>\nzone- doc\nmarkup </doc>\nmarkup  \neof\n"},
    {"EmptyElementWithAttribute", "", R"(<a x="1"/>)",
     "zone+ a\nattr x=\"1\"\nmarkup <a x=\\\"1\\\">\nzone- a\nmarkup </a>\nmarkup  \neof\n"},
    {"AttributesInOrderReferencesResolved", "", R"(<a x="1" y="two words" z="&amp;"/>)",
     "zone+ a\nattr x=\"1\"\nattr y=\"two words\"\nattr z=\"&\"\n"
     "markup <a x=\\\"1\\\" y=\\\"two words\\\" z=\\\"&\\\">\nzone- a\nmarkup </a>\nmarkup  "
     "\neof\n"},
    {"SuppressedElementWithChildren", R"(<style.xml><suppress xmltag="b"/></style.xml>)",
     "<doc><b>t<c>u</c></b>v</doc>",
     "zone+ doc\nmarkup <doc>\ntext \"v\"\nzone- doc\nmarkup </doc>\nmarkup  \neof\n"},
    {"CommentInsideSuppressedElement", R"(<s><suppress xmltag="b"/></s>)",
     "<doc><b><!--c--></b></doc>",
     "zone+ doc\nmarkup <doc>\nmarkup <!--c-->\nzone- doc\nmarkup </doc>\nmarkup  \neof\n"},
    {"IgnoredElementKeepsItsText", R"(<s><ignore xmltag="i"/></s>)", "<doc><I>t</I></doc>",
     "zone+ doc\nmarkup <doc>\ntext \"t\"\nzone- doc\nmarkup </doc>\nmarkup  \neof\n"},
    {"IgnoreAllWithPreserve", R"(<s><ignore xmltag="*"/><preserve xmltag="title"/></s>)",
     "<doc><title>A</title><p>B</p></doc>",
     "zone+ title\nmarkup <title>\ntext \"A\"\nzone- title\nmarkup </title>\ntext \"B\"\n"
     "markup  \neof\n"},
    {"IgnoreAllMakesNoStartBreaks",
     R"(<s><ignore xmltag="*"/><preserve xmltag="p"/><paragraph xmltag="p"/>)"
     R"(<paragraph xmltag="/p"/></s>)",
     "<doc><p>B</p></doc>",
     "zone+ p\nmarkup <p>\ntext \"B\"\nzone- p\nmarkup </p>\npara\nmarkup  \neof\n"},
    {"ZoneRenamedMarkupKeepsName", R"(<s><zone xmltag="title" zonename="T"/></s>)",
     "<doc><TITLE>A</TITLE></doc>",
     "zone+ doc\nmarkup <doc>\nzone+ T\nmarkup <TITLE>\ntext \"A\"\nzone- T\nmarkup </TITLE>\n"
     "zone- doc\nmarkup </doc>\nmarkup  \neof\n"},
    {"BreaksAtStartAndEndTags",
     R"(<s><paragraph xmltag="p"/><paragraph xmltag="/p"/><sentence xmltag="p"/>)"
     R"(<sentence xmltag="/p"/></s>)",
     "<doc><p>x</p></doc>",
     "zone+ doc\nmarkup <doc>\nsent\npara\nzone+ p\nmarkup <p>\ntext \"x\"\nzone- p\nmarkup </p>\n"
     "sent\npara\nzone- doc\nmarkup </doc>\nmarkup  \neof\n"},
    {"NestedNoIndexZonesBalance", R"(<s><noindex xmltag="n"/><field xmltag="f"/></s>)",
     "<doc><n><n>x</n></n><f>y</f></doc>",
     "zone+ doc\nmarkup <doc>\nzone+ NoIndex\nzone+ n\nmarkup <n>\nzone+ n\nmarkup <n>\n"
     "text \"x\"\nzone- n\nmarkup </n>\nzone- n\nmarkup </n>\nzone- NoIndex\n"
     "zone+ f\nmarkup <f>\ntext \"y\"\nzone- f\nmarkup </f>\nzone- doc\nmarkup </doc>\n"
     "field f=\"y\"\nmarkup  \neof\n"},
    {"NoIndexEndOnlyAfterItsBegin",
     R"(<s><ignore xmltag="*"/><preserve xmltag="p"/><noindex xmltag="p"/>)"
     R"(<field xmltag="p"/></s>)",
     "<doc><p>a</p><p>b</p></doc>",
     "zone+ p\nmarkup <p>\ntext \"a\"\nzone- p\nmarkup </p>\nzone+ p\nmarkup <p>\n"
     "text \"b\"\nzone- p\nmarkup </p>\nfield p=\"a<>b\"\nmarkup  \neof\n"},
    {"NoIndexTextGathersNoField", R"(<s><noindex xmltag="f"/><field xmltag="f"/></s>)",
     "<doc><f>x</f></doc>",
     "zone+ doc\nmarkup <doc>\nzone+ NoIndex\nzone+ f\nmarkup <f>\ntext \"x\"\nzone- f\n"
     "markup </f>\nzone- NoIndex\nzone- doc\nmarkup </doc>\nmarkup  \neof\n"},
    {"FieldMappedAndOverride",
     R"(<s><field xmltag="author" fieldname="creator" index="override"/>)"
     R"(<field xmltag="title"/></s>)",
     "<d><author>Ann</author><title>T</title></d>",
     "zone+ d\nmarkup <d>\nzone+ author\nmarkup <author>\ntext \"Ann\"\nzone- author\n"
     "markup </author>\nzone+ title\nmarkup <title>\ntext \"T\"\nzone- title\nmarkup </title>\n"
     "zone- d\nmarkup </d>\nfield title=\"T\"\nfield creator=\"Ann\" override\nmarkup  \neof\n"},
    {"FieldPiecesAndOccurrences", R"(<s><field xmltag="t"/></s>)",
     "<d><t>one</t><t> two <b>x</b> three </t></d>",
     "zone+ d\nmarkup <d>\nzone+ t\nmarkup <t>\ntext \"one\"\nzone- t\nmarkup </t>\nzone+ t\n"
     "markup <t>\ntext \" two \"\nzone+ b\nmarkup <b>\ntext \"x\"\nzone- b\nmarkup </b>\n"
     "text \" three \"\nzone- t\nmarkup </t>\nzone- d\nmarkup </d>\n"
     "field t=\"one<>two three\"\nmarkup  \neof\n"},
    {"FieldTrimsEveryXmlWhiteSpace", R"(<s><field xmltag="t"/><field xmltag="u"/></s>)",
     "<d><t>  x  </t><u>\tx\t</u></d>",
     "zone+ d\nmarkup <d>\nzone+ t\nmarkup <t>\ntext \"  x  \"\nzone- t\nmarkup </t>\n"
     "zone+ u\nmarkup <u>\ntext \"\\tx\\t\"\nzone- u\nmarkup </u>\nzone- d\nmarkup </d>\n"
     "field u=\"x\"\nfield t=\"x\"\nmarkup  \neof\n"},
    {"FieldWithReferencesAndLineEnds", R"(<s><field xmltag="t"/></s>)",
     "<t>Tom &amp; Jerry\nand</t>",
     "zone+ t\nmarkup <t>\ntext \"Tom \"\ntext \"&\"\ntext \" Jerry\"\ntext \"\\n\"\ntext \"and\"\n"
     "zone- t\nmarkup </t>\nfield t=\"Tom & Jerry and\"\nmarkup  \neof\n"},
    {"FieldNamesDifferingInCaseGatherTogether", R"(<s><field xmltag="t"/></s>)",
     "<d><T>a</T><t>b</t></d>",
     "zone+ d\nmarkup <d>\nzone+ T\nmarkup <T>\ntext \"a\"\nzone- T\nmarkup </T>\nzone+ t\n"
     "markup <t>\ntext \"b\"\nzone- t\nmarkup </t>\nzone- d\nmarkup </d>\nfield T=\"a<>b\"\n"
     "markup  \neof\n"},
    {"MetaElementBecomesNestedElementAndField", "",
     R"(<doc><head><meta name="author" content="Ann"/></head></doc>)",
     "zone+ doc\nmarkup <doc>\nzone+ head\nmarkup <head>\nzone+ meta\nattr name=\"author\"\n"
     "attr content=\"Ann\"\nmarkup <meta name=\\\"author\\\" content=\\\"Ann\\\">\nzone+ author\n"
     "markup <author>\ntext \"Ann\"\nzone- author\nmarkup </author>\nzone- meta\nmarkup </meta>\n"
     "zone- head\nmarkup </head>\nzone- doc\nmarkup </doc>\nfield author=\"Ann\"\nmarkup  \neof\n"},
    {"MetaValueInCapitalsJoined", "",
     R"(<d><META NAME="k" value="a"/><meta name="K" content=" b "/></d>)",
     "zone+ d\nmarkup <d>\nzone+ META\nattr NAME=\"k\"\nattr value=\"a\"\n"
     "markup <META NAME=\\\"k\\\" value=\\\"a\\\">\nzone+ k\nmarkup <k>\ntext \"a\"\nzone- "
     "k\nmarkup </k>\n"
     "zone- META\nmarkup </META>\nzone+ meta\nattr name=\"K\"\nattr content=\" b \"\n"
     "markup <meta name=\\\"K\\\" content=\\\" b \\\">\nzone+ K\nmarkup <K>\ntext \" b \"\nzone- "
     "K\n"
     "markup </K>\nzone- meta\nmarkup </meta>\nzone- d\nmarkup </d>\nfield k=\"a<>b\"\n"
     "markup  \neof\n"},
    {"MetaWithoutNameOrContent", "", R"(<d><meta content="x"/><meta name="n"/></d>)",
     "zone+ d\nmarkup <d>\nzone+ meta\nattr content=\"x\"\nmarkup <meta content=\\\"x\\\">\n"
     "zone- meta\nmarkup </meta>\nzone+ meta\nattr name=\"n\"\nmarkup <meta name=\\\"n\\\">\n"
     "zone+ n\nmarkup <n>\nzone- n\nmarkup </n>\nzone- meta\nmarkup </meta>\nzone- d\n"
     "markup </d>\nmarkup  \neof\n"},
    {"MetaWhoseNameIsSuppressed", R"(<s><suppress xmltag="author"/></s>)",
     R"(<d><meta name="author" content="Ann">x</meta></d>)",
     "zone+ d\nmarkup <d>\nzone+ meta\nattr name=\"author\"\nattr content=\"Ann\"\n"
     "markup <meta name=\\\"author\\\" content=\\\"Ann\\\">\nzone- meta\nmarkup </meta>\nzone- d\n"
     "markup </d>\nmarkup  \neof\n"},
    {"SuppressRuleForMetaItselfStaysBalanced", R"(<s><suppress xmltag="meta"/></s>)",
     R"(<d><meta name="a" content="b"/>t</d>)",
     "zone+ d\nmarkup <d>\ntext \"t\"\nzone- d\nmarkup </d>\nmarkup  \neof\n"},
    {"MarkupPassedThrough", "", "<?xml version=\"1.0\"?>\n<!--c--><doc><?pi x?></doc>",
     "markup <?xml version=\\\"1.0\\\"?>\nmarkup \\n\nmarkup <!--c-->\nzone+ doc\nmarkup <doc>\n"
     "markup <?pi x?>\nzone- doc\nmarkup </doc>\nmarkup  \neof\n"},
    {"InternalEntityStaysUnexpanded", "", R"(<!DOCTYPE d [<!ENTITY co "Co">]><d>&co;</d>)",
     "markup <!DOCTYPE\nmarkup  \nmarkup d\nmarkup  \nmarkup [\nmarkup <!ENTITY\nmarkup  \n"
     "markup co\nmarkup  \nmarkup \\\"Co\\\"\nmarkup >\nmarkup ]\nmarkup >\nzone+ d\nmarkup <d>\n"
     "markup &co;\nzone- d\nmarkup </d>\nmarkup  \neof\n"},
    {"ExternalEntityGivesItsSystemIdentifier", R"(<s><field xmltag="d"/></s>)",
     R"(<!DOCTYPE d [<!ENTITY ext SYSTEM "ext.xml">]><d> &ext;</d>)",
     "markup <!DOCTYPE\nmarkup  \nmarkup d\nmarkup  \nmarkup [\nmarkup <!ENTITY\nmarkup  \n"
     "markup ext\nmarkup  \nmarkup SYSTEM\nmarkup  \nmarkup \\\"ext.xml\\\"\nmarkup >\nmarkup ]\n"
     "markup >\nzone+ d\nmarkup <d>\ntext \" \"\ntext \"ext.xml\"\nzone- d\nmarkup </d>\n"
     "field d=\"ext.xml\"\nmarkup  \neof\n"},
    {"UndeclaredEntityWithExternalSubsetIsMarkup", "",
     R"(<!DOCTYPE d SYSTEM "x.dtd"><d>&eacute;</d>)",
     "markup <!DOCTYPE\nmarkup  \nmarkup d\nmarkup  \nmarkup SYSTEM\nmarkup  \nmarkup "
     "\\\"x.dtd\\\"\n"
     "markup >\nzone+ d\nmarkup <d>\nmarkup &eacute;\nzone- d\nmarkup </d>\nmarkup  \neof\n"},
    {"UndeclaredEntityIsAParseError", "", "<d>&eacute;</d>",
     "zone+ d\nmarkup <d>\nzone- d\n"
     "error 2: XML parser callback() - undefined entity at line 1, pos 3\n"},
    {"CdataReferencesResolved", "",
     "<d><![CDATA[caf&eacute; &amp; &#65;&#0x41;&#8364;&#x41;&#0;\nAT&T;&EACUTE;]]></d>",
     "zone+ d\nmarkup <d>\ntext \"caf\\xc3\\xa9 & AA\\xe2\\x82\\xac\"\ntext \"\\n\"\n"
     "text \"AT&T;&EACUTE;\"\nzone- d\nmarkup </d>\nmarkup  \neof\n"
     "error 4: Can not find entity reference for T.\n"
     "error 4: Can not find entity reference for EACUTE.\n"},
    {"CdataReferencesThatAreNoCharacters", "",
     "<d><![CDATA[&#55295;&#0xD800;&#57343;&#0xE000;&#1114111;&#0x110000;&#0x1FFFFF;]]></d>",
     "zone+ d\nmarkup <d>\ntext \"\\xed\\x9f\\xbf\\xef\\xbf\\xbd\\xef\\xbf\\xbd\\xee\\x80\\x80"
     "\\xf4\\x8f\\xbf\\xbf\\xef\\xbf\\xbd\\xef\\xbf\\xbd\"\nzone- d\nmarkup </d>\nmarkup  \neof\n"},
    // A "&" that no ";" follows in its line starts no reference: the line
    // stays as written from it on, and conversion goes on.
    {"CdataAmpersandWithoutSemicolonStaysAsWritten", "", "<d><![CDATA[AT&T]]><e/><!--c--><f/></d>",
     "zone+ d\nmarkup <d>\ntext \"AT&T\"\nzone+ e\nmarkup <e>\nzone- e\nmarkup </e>\n"
     "markup <!--c-->\nzone+ f\nmarkup <f>\nzone- f\nmarkup </f>\nzone- d\nmarkup </d>\n"
     "markup  \neof\nerror 4: flt_xml checkEntityRef() - Invalid entity at &T.\n"},
    {"CdataStrayAmpersandAfterReferences", "",
     "<d><![CDATA[caf&eacute; &#65; ./configure && make\n&AE<\xC3\xA4]]>x</d>",
     "zone+ d\nmarkup <d>\ntext \"caf\\xc3\\xa9 A ./configure && make\"\ntext \"\\n\"\n"
     "text \"&AE<\\xc3\\xa4\"\ntext \"x\"\nzone- d\nmarkup </d>\nmarkup  \neof\n"
     "error 4: flt_xml checkEntityRef() - Invalid entity at && make.\n"
     "error 4: flt_xml checkEntityRef() - Invalid entity at &AE<\\xc3\\xa4.\n"},
    // Elements whose start tag comes while conversion is failed: see
    // tests/hardening/failed_conversion_test.cpp, which makes memory run out.
};

// The third argument names the tests. gtest wants such names to be unique within the suite and
// made of letters, digits and underscores, so a new row needs a name that fits.
INSTANTIATE_TEST_SUITE_P(Cases, ElementConversion, ::testing::ValuesIn(kCases),
                         convtest::CaseName());

// Field values are found by name through an index that grows as fields come;
// twenty distinct fields pass its first size, and a later occurrence of an
// early field still finds its value.
TEST(FieldIndex, ManyDistinctFieldsKeepTheirValuesAsTheIndexGrows) {
  constexpr int kFields = 20;
  std::string style = "<s>";
  std::string doc = "<doc>";
  for (int i = 0; i < kFields; ++i) {
    // For i = 3 this adds the rule <field xmltag="f3"/> and the element <f3>v3</f3>. The number in
    // the value ties it to its field, so a value found under the wrong name shows up.
    const std::string n = std::to_string(i);
    style += R"(<field xmltag="f)" + n + R"("/>)";
    doc += "<f" + n + ">v" + n + "</f" + n + ">";
  }
  // The second f3 comes after all twenty fields have been entered, so it has to be found in the
  // index as it stands after growing. Its text then joins the first as v3<>w3, instead of starting
  // a twenty-first field.
  doc += "<f3>w3</f3></doc>";
  Converter converter(style + "</s>");
  const std::string listing = converter.convert(doc);
  std::string fields;
  // Counts down because fields are listed with the latest begun first: f19 leads and f0 ends. The
  // counter must stay signed, as the loop stops when it reaches -1.
  for (int i = kFields - 1; i >= 0; --i) {
    const std::string n = std::to_string(i);
    fields += "field f" + n + "=\"v" + n + (i == 3 ? "<>w3" : "") + "\"\n";
  }
  // The match runs without a gap from the root's end tag to eof, so a missing, extra or misplaced
  // field line fails the test. The zone and text lines before it are left out of the comparison.
  EXPECT_NE(listing.find("zone- doc\nmarkup </doc>\n" + fields + "markup  \neof\n"),
            std::string::npos)
      << listing;
}

// The key of an end-tag break is "/" and the name; names whose key passes the
// short buffer take a counted one, with the same result.
TEST(EndTagBreak, KeysOfAnyLengthFindTheirRule) {
  // With the slash the keys are 2, 254, 255, 256, 257 and 1001 bytes long, and a terminating null
  // would add one more. The middle lengths go up one byte at a time, so that a limit wrong by one
  // at 255 or 256 is noticed.
  for (size_t length : {1u, 253u, 254u, 255u, 256u, 1000u}) {
    const std::string name(length, 'e');
    // The only rule is for the end tag, so exactly one break is expected, after the closing
    // markup. If the key were cut short or misread, the para line would be missing.
    Converter converter(R"(<s><paragraph xmltag="/)" + name + R"("/></s>)");
    EXPECT_EQ(converter.convert("<" + name + ">x</" + name + ">"),
              "zone+ " + name + "\nmarkup <" + name + ">\ntext \"x\"\nzone- " + name +
                  "\nmarkup </" + name + ">\npara\nmarkup  \neof\n")
        << length;
  }
}

}  // namespace

// A start tag's markup is rebuilt from lengths measured once for its first
// attributes; tags with more attributes than are measured are rebuilt alike.
TEST(StartTagMarkup, AnyNumberOfAttributesIsRebuiltAsWritten) {
  // 15, 16 and 17 step across sixteen attributes one at a time and 40 goes far past it; 0 checks
  // that a bare <e> gets no stray space.
  for (int count : {0, 1, 15, 16, 17, 40}) {
    // Two expectations grow side by side: tag is the rebuilt markup, whose quotes the listing
    // escapes, and attrs holds the attribute lines, whose quotes it leaves bare.
    std::string tag = "<e";
    std::string attrs;
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      // The value is i % 19 letters followed by the index. Attribute 0 gets "0", attribute 18 gets
      // eighteen letters and "18", attribute 19 starts over with "19" and attribute 20 gets "v20".
      // Neighbours thus differ in length and the digits differ throughout, so a length or value
      // taken from the wrong attribute cannot pass.
      const std::string value = std::string(static_cast<size_t>(i % 19), 'v') + n;
      tag += " a" + n + "=\\\"" + value + "\\\"";
      attrs += "attr a" + n + "=\"" + value + "\"\n";
    }
    std::string doc = "<e";
    // Builds the same names and values as the loop above, this time with plain quotes. The two
    // formulas have to be changed together, or the expectation no longer describes the document.
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      doc += " a" + n + "=\"" + std::string(static_cast<size_t>(i % 19), 'v') + n + "\"";
    }
    // The document uses the short empty form, but the listing has a start tag and an end tag as
    // separate markup. That is why the expected tag ends in ">" and is followed by </e>.
    doc += "/>";
    Converter converter("");
    EXPECT_EQ(converter.convert(doc),
              "zone+ e\n" + attrs + "markup " + tag + ">\nzone- e\nmarkup </e>\nmarkup  \neof\n")
        << count;
  }
}

// Text of one field element after another, in either letter case and with
// another field or a meta element of the same name between, joins the
// right field.
TEST(FieldGathering, PiecesJoinTheirFieldWhateverCameBetween) {
  // Both fields are needed: g comes between two pieces of f, so a converter that simply kept
  // adding to the field used last would put the 4 into g.
  Converter converter(R"(<s><field xmltag="f"/><field xmltag="g"/></s>)");
  const std::string listing = converter.convert(
      R"(<d><f>1</f><F>2</F><g>3</g><f>4</f><meta name="f" content="5"/><f>6</f></d>)");
  // g began after f and is therefore listed first. f collects 1, then 2 from <F>, 4 after the
  // change to g, 5 from the meta element's content and 6 after it. The field keeps the spelling of
  // its first occurrence, so no separate line for F may appear.
  EXPECT_NE(listing.find("field g=\"3\"\nfield f=\"1<>2<>4<>5<>6\"\n"), std::string::npos)
      << listing;
}
