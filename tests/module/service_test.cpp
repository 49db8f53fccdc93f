// The service loop: how documents arrive (text, lines, files), how they end,
// what passes through, and how parse errors are reported.
#include <string>

#include "module/support/conversion.h"

namespace {

using convtest::Converter;
using convtest::TempDir;
using tstrhost::End;
using tstrhost::Upstream;

// Status expected from the service call when the file that a token names does not exist.
constexpr int16_t kFileError = -145;

// A document that uses fields, references, CDATA references, line ends and a
// long text, so that every kind of run meets a cut somewhere.
std::string richDocument() {
  std::string doc =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE d [<!ENTITY ext SYSTEM \"ext.xml\">]>\n<d>\n"
      "<title>Tom &amp; Jerry &#x263A; caf\xC3\xA9</title>\n"
      "<t>one</t><t>two <b>x</b> three</t>\n"
      "<c><![CDATA[caf&eacute; &amp; a]]b ]] &#65;\nline two &nbsp;x]]></c>\n"
      "<t>&ext;</t>\n<p>";
  // The words alone make 60 + 630 + 7200 + 45000 = 52890 bytes, more than three times 16383, and
  // they form one unbroken text node inside p.
  for (int i = 0; i < 6000; ++i) doc += "word" + std::to_string(i) + " ";
  doc += "</p>\n<meta name=\"m\" content=\"v\"/>\n</d>\n";
  return doc;
}

// The listing up to the document's fields; what follows is white space after
// the root element, which expat reports in pieces that depend on its input.
std::string upToTheFields(const std::string& listing) {
  // The search string starts with the line feed, so only a line that begins with "field " counts.
  // The result stops before the line feed that ends the last such line; without a field line the
  // whole listing is returned.
  const std::size_t last = listing.rfind("\nfield ");
  const std::size_t end = last == std::string::npos ? listing.size() : listing.find('\n', last + 1);
  return listing.substr(0, end);
}

// The first line where two listings differ, for a readable failure.
std::string firstDifference(const std::string& a, const std::string& b) {
  // The scan stops at the end of the shorter listing, so when one is a prefix of the other the
  // reported byte is the shorter one's length.
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const std::size_t begin = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
  return "at byte " + std::to_string(at) + ": '" + a.substr(begin, 80) + "' vs '" +
         b.substr(begin, 80) + "'";
}

// Four elements collect field values, among them p with its long text, so the field lines of the
// listing also prove that no byte was lost or doubled at a cut.
constexpr char kRichStyle[] =
    R"(<style.xml><field xmltag="title"/><field xmltag="t"/><field xmltag="c"/>)"
    R"(<field xmltag="p"/><paragraph xmltag="/p"/></style.xml>)";

TEST(Service, EveryDeliveryGivesTheSameTokens) {
  const std::string doc = richDocument();
  ASSERT_GT(doc.size(), 16383u * 2);  // the file delivery crosses chunk boundaries
  // The delivery in one piece is the reference. Its listing is first checked for known lines,
  // since comparing the other deliveries with it would not reveal a mistake common to all of them.
  Converter whole(kRichStyle);
  ASSERT_EQ(whole.service(tstrhost::deliverWhole(doc)), 0);
  const std::string expected = upToTheFields(whole.listing());
  EXPECT_NE(expected.find("field title=\"Tom & Jerry \\xe2\\x98\\xba caf\\xc3\\xa9\""),
            std::string::npos);
  // Three occurrences of t are joined by "<>", while the pieces inside the second one, split by
  // the b element, are joined by a space. The external entity contributes its system identifier,
  // ext.xml, and not its name.
  EXPECT_NE(expected.find("field t=\"one<>two three<>ext.xml\""), std::string::npos);
  // Inside CDATA the resolved references join the data around them in one token, unlike references
  // in plain text, and "]]" without a following ">" is ordinary data. The token ends before the
  // line feed.
  EXPECT_NE(expected.find("text \"caf\\xc3\\xa9 & a]]b ]] A\""), std::string::npos);

  TempDir dir;
  const auto file = dir.write("doc.xml", doc);
  // The small cuts fall inside tags, references, the two bytes of an accented letter and the "]]>"
  // mark, so each of these has to be carried over from one token to the next.
  const std::vector<std::pair<std::string, std::vector<Upstream>>> deliveries = {
      {"one-byte text tokens", tstrhost::deliverChunks(doc, 1)},
      {"seven-byte text tokens", tstrhost::deliverChunks(doc, 7)},
      {"4096-byte text tokens", tstrhost::deliverChunks(doc, 4096)},
      {"lines", tstrhost::deliverLines(doc)},
      {"unmeasured lines", tstrhost::deliverLines(doc, End::kEofToken, false)},
      {"file token", tstrhost::deliverFile(file.string())},
  };
  for (const auto& [label, script] : deliveries) {
    Converter converter(kRichStyle);
    EXPECT_EQ(converter.service(script), 0) << label;
    const std::string listing = converter.listing();
    // Comparing inside EXPECT_TRUE keeps a failure down to the first differing line; EXPECT_EQ
    // would print both listings, each holding the long text.
    EXPECT_TRUE(upToTheFields(listing) == expected)
        << label << " " << firstDifference(upToTheFields(listing), expected);
    // The comparison above leaves out everything after the fields, so the end token needs this
    // check of its own.
    EXPECT_TRUE(listing.ends_with("eof\n")) << label;
  }
}

// Writes the little-endian byte order mark FF FE and then each character as its byte and a zero
// byte. That is correct for ASCII input only, because each input byte becomes one UTF-16 unit.
std::string utf16le(std::string_view ascii) {
  std::string wide = "\xFF\xFE";
  for (char c : ascii) {
    wide += c;
    wide += '\0';
  }
  return wide;
}

TEST(Service, OtherEncodingsJoinTheSameWay) {
  const std::string latin1 =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><d><f>caf\xE9 &amp; th\xE9</f></d>";
  const std::string wide = utf16le("<d><f>tea &amp; &#233;clair</f><f>x</f></d>");
  const char* style = R"(<s><field xmltag="f"/></s>)";
  for (const std::string& doc : {latin1, wide}) {
    Converter whole(style);
    ASSERT_EQ(whole.service(tstrhost::deliverWhole(doc)), 0);
    // The odd sizes split two-byte UTF-16 units between tokens; size 2 keeps the units whole but
    // still cuts through tags and references.
    for (std::size_t n : {1, 2, 3, 5}) {
      Converter chunked(style);
      ASSERT_EQ(chunked.service(tstrhost::deliverChunks(doc, n)), 0);
      EXPECT_EQ(upToTheFields(chunked.listing()), upToTheFields(whole.listing())) << n;
    }
  }
  // The status is not checked again here, since the loop has already asserted it for this document
  // in one-byte pieces. What is added are the exact runs: "tea ", "&", " ", the accented letter
  // and "clair" are five text tokens, yet one field occurrence.
  Converter converter(style);
  converter.service(tstrhost::deliverChunks(wide, 1));
  EXPECT_NE(converter.listing().find("text \"tea \"\ntext \"&\"\ntext \" \"\ntext \"\\xc3\\xa9\"\n"
                                     "text \"clair\"\n"),
            std::string::npos)
      << converter.listing();
  EXPECT_NE(converter.listing().find("field f=\"tea & \\xc3\\xa9clair<>x\""), std::string::npos);
}

// UTF-16 text of an ASCII text, little- or big-endian, without a byte order mark.
std::string utf16(std::string_view ascii, bool bigEndian) {
  // The result holds zero bytes. The braces build a string of exactly two characters, for example
  // 3C 00 for "<" in little-endian order, whereas a C string would end at the zero.
  std::string wide;
  for (char c : ascii) {
    wide += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return wide;
}

// At the end of input the service parses one more space, seen as "markup" with a space in other
// listings. In a UTF-16 document that space must be two bytes in the right order, or the parser
// would find half a character and report an error.
TEST(Service, Utf16WithoutByteOrderMarkEndsInItsEncoding) {
  struct Case {
    const char* label;
    std::string doc;
  };
  // White space in front means the document does not open with "<", so the encoding has to be
  // recognised from units such as 20 00 or 00 20 as well as 3C 00.
  const Case cases[] = {
      {"little-endian, space first", utf16(" <d>x</d>", false)},
      {"little-endian, line end first", utf16("\n<d>x</d>", false)},
      {"big-endian, space first", utf16(" <d>x</d>", true)},
      {"big-endian, tab first", utf16("\t<d>x</d>", true)},
      {"little-endian, tag first", utf16("<d>x</d>", false)},
      {"little-endian with mark, space first", "\xFF\xFE" + utf16(" <d>x</d>", false)},
      {"big-endian with mark, space first", "\xFE\xFF" + utf16(" <d>x</d>", true)},
  };
  for (const Case& c : cases) {
    Converter converter;
    EXPECT_EQ(converter.service(tstrhost::deliverWhole(c.doc)), 0) << c.label;
    // Only the part from the root element on is searched for, because the white space before it
    // differs from case to case.
    EXPECT_NE(converter.listing().find("zone+ d\nmarkup <d>\ntext \"x\"\nzone- d\nmarkup </d>\n"),
              std::string::npos)
        << c.label << "\n"
        << converter.listing();
    EXPECT_EQ(converter.listing().find("error"), std::string::npos) << c.label;
  }
}

// UTF-16 bytes of a text, little- or big-endian, with or without a byte order mark.
std::string utf16Units(std::u16string_view text, bool bigEndian, bool mark) {
  std::u16string units = mark ? std::u16string(1, u'\uFEFF') : std::u16string();
  units += text;
  std::string wide;
  for (char16_t unit : units) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    wide += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return wide;
}

// A UTF-16 document cut anywhere, also inside a character, and ended either
// way converts everything its text tokens held, as when it comes whole.
TEST(Service, Utf16CutAtAnyByteConvertsAllItHeld) {
  const char16_t* texts[] = {
      u"<d>xyz</d>",
      u"<d><f>tea &amp; caf&#233;</f><![CDATA[a&lt;b]]><g a=\"1\"/>\u00e9\U0001F600</d>",
      u"<?xml version=\"1.0\"?><d><f>x</f><f>y z</f><!-- c --></d>",
      u"<d a=\"a long attribute value that the first piece does not end\"/>",
      // White space first (its first byte alone would be taken for UTF-8), and
      // none after the root element, which the parser reports in pieces cut
      // where its input is.
      u"\n<d>\t<f>a\r\nb</f>\n</d><?pi x?>",
  };
  const char* style = R"(<s><field xmltag="f"/><field xmltag="d"/></s>)";
  for (const char16_t* text : texts) {
    for (const bool bigEndian : {false, true}) {
      for (const bool mark : {false, true}) {
        const std::string doc = utf16Units(text, bigEndian, mark);
        for (const End end : {End::kEod, End::kEofToken}) {
          Converter whole(style);
          ASSERT_EQ(whole.service(tstrhost::deliverWhole(doc, end)), 0);
          const std::string expected = whole.listing();
          ASSERT_NE(expected.find("zone- d\nmarkup </d>\n"), std::string::npos) << expected;
          for (std::size_t cut = 1; cut < doc.size(); ++cut) {
            Converter converter(style);
            EXPECT_EQ(converter.service(tstrhost::deliverBytes(doc, {cut}, end)), 0);
            EXPECT_EQ(converter.listing(), expected)
                << (bigEndian ? "big" : "little") << "-endian" << (mark ? " with mark" : "") << ", "
                << doc.size() << " bytes cut at " << cut
                << (end == End::kEod ? ", TOK_EOD" : ", TOK_EOF");
          }
        }
      }
    }
  }
}

// The closing space is parsed before a null end just as before an eof token, and the null then
// takes the place of eof at the end of the listing.
TEST(Service, NullEndTokenIsPassedOn) {
  Converter converter;
  EXPECT_EQ(converter.service(tstrhost::deliverWhole("<d/>", End::kNull)), 0);
  EXPECT_EQ(converter.listing(), "zone+ d\nmarkup <d>\nzone- d\nmarkup </d>\nmarkup  \nnull\n");
  EXPECT_EQ(converter.stream().ledgerProblems(), "");
}

TEST(Service, EndOfDocumentSkipsTheFinalParse) {
  Converter converter;
  EXPECT_EQ(converter.service(tstrhost::deliverWhole("<d>a", End::kEod)), 0);
  EXPECT_EQ(converter.listing(), "zone+ d\nmarkup <d>\ntext \"a\"\nzone- d\neod\n");
}

// A document that ends before its root's end tag leaves nothing open: the
// zones that began end (innermost first, each with its NoIndex zone) and the
// fields gathered go out, before the end token, however the document ended.
TEST(Service, ADocumentCutShortEndsWhatItLeftOpen) {
  const std::string style =
      R"(<style.xml><field xmltag="t"/><noindex xmltag="n"/><zone xmltag="n" zonename="N"/></style.xml>)";
  const std::string doc = "<d><t>x</t><n><i>";
  const std::string open =
      "zone+ d\nmarkup <d>\nzone+ t\nmarkup <t>\ntext \"x\"\nzone- t\nmarkup </t>\n"
      "zone+ NoIndex\nzone+ N\nmarkup <n>\nzone+ i\nmarkup <i>\n";
  const std::string ends = "zone- i\nzone- N\nzone- NoIndex\nzone- d\nfield t=\"x\"\n";
  struct Case {
    std::vector<Upstream> input;
    int16_t result;
    std::string lastText;  // what the closing space of the end of input adds
    std::string tail;
  };
  const Case cases[] = {
      {tstrhost::deliverWhole(doc, End::kEod), 0, "", "eod\n"},
      {tstrhost::deliverWhole(doc), -2, "text \" \"\n",
       "eof\nerror 2: XML parser callback() - no element found at line 1, pos 18\n"},
      {{Upstream::text(doc), Upstream::fail(-7)}, -7, "", ""},
      {tstrhost::deliverWhole(doc + "</n>"), -2, "",
       "error 2: XML parser callback() - mismatched tag at line 1, pos 19\n"},
  };
  for (const Case& c : cases) {
    Converter converter(style);
    EXPECT_EQ(converter.service(c.input), c.result);
    EXPECT_EQ(converter.listing(), open + c.lastText + ends + c.tail);
    EXPECT_EQ(converter.stream().ledgerProblems(), "");
  }
}

TEST(Service, UnclosedRootAtEndOfInputIsAnErrorAndTheEndStillGoesOn) {
  Converter converter;
  EXPECT_EQ(converter.service(tstrhost::deliverWhole("<d>a")), -2);
  EXPECT_EQ(converter.listing(),
            "zone+ d\nmarkup <d>\ntext \"a \"\nzone- d\neof\n"
            "error 2: XML parser callback() - no element found at line 1, pos 5\n");
  EXPECT_EQ(converter.stream().ledgerProblems(), "");
}

// A token of another kind between two text tokens goes out where it stands;
// the run of character data it falls into goes on across it.
TEST(Service, PassThroughTokensKeepTheirPlaceAndTheRunGoesOn) {
  struct Case {
    const char* label;
    const char* style;
    const char* before;
    const char* after;
    const char* expected;
  };
  // Text is held until the next callback shows that its run is complete, so the passed token
  // overtakes it: "a" arrives before token 100 in the first case, but leaves after it as part of
  // "ab".
  const Case cases[] = {
      {"plain text", "", "<d>a", "b</d>",
       "zone+ d\nmarkup <d>\npass 100\ntext \"ab\"\nzone- d\nmarkup </d>\nmarkup  \neof\n"},
      {"field value", "<s><field xmltag=\"f\"/></s>", "<d><f>hel", "lo</f></d>",
       "zone+ d\nmarkup <d>\nzone+ f\nmarkup <f>\npass 100\ntext \"hello\"\nzone- f\n"
       "markup </f>\nzone- d\nmarkup </d>\nfield f=\"hello\"\nmarkup  \neof\n"},
      {"CDATA reference", "", "<d><![CDATA[caf&eac", "ute;]]></d>",
       "zone+ d\nmarkup <d>\npass 100\ntext \"caf\\xc3\\xa9\"\nzone- d\nmarkup </d>\n"
       "markup  \neof\n"},
      // A run is known to be complete only at the next callback.
      {"inside the end tag after a run", "", "<d>a</d", ">",
       "zone+ d\nmarkup <d>\npass 100\ntext \"a\"\nzone- d\nmarkup </d>\nmarkup  \neof\n"},
      {"inside a start tag", "", "<d>a<e", "/></d>",
       "zone+ d\nmarkup <d>\npass 100\ntext \"a\"\nzone+ e\nmarkup <e>\nzone- e\nmarkup </e>\n"
       "zone- d\nmarkup </d>\nmarkup  \neof\n"},
  };
  for (const Case& c : cases) {
    Converter converter(c.style);
    // The first argument is the token kind, which the listing shows as "pass 100".
    EXPECT_EQ(converter.service({Upstream::text(c.before), Upstream::passThrough(100, 7),
                                 Upstream::text(c.after), Upstream::eof()}),
              0)
        << c.label;
    EXPECT_EQ(converter.listing(), c.expected) << c.label;
    // An empty result means the stream's record of handed-out and returned tokens has nothing to
    // complain about, even with a token passed through in the middle of a run.
    EXPECT_EQ(converter.stream().ledgerProblems(), "") << c.label;
  }
}

// Plain data is told from references by where the parser hands it on; the
// parser's input moves between pieces, so every cut of the document must
// give the same runs: joined data, each reference a run of its own.
TEST(Service, ReferencesStayRunsOfTheirOwnWhereverTheInputIsCut) {
  // Two references stand side by side, and &#65; yields a plain letter, so a wrong join would show
  // as "cdA" or as one token for both. &#x10000; needs four UTF-8 bytes, and the line feed is a
  // run of its own.
  const std::string doc = "<d>ab&amp;cd&#65;&#x10000;ef&lt;\ngh</d>";
  const std::string expected =
      "zone+ d\nmarkup <d>\ntext \"ab\"\ntext \"&\"\ntext \"cd\"\ntext \"A\"\n"
      "text \"\\xf0\\x90\\x80\\x80\"\ntext \"ef\"\ntext \"<\"\ntext \"\\n\"\ntext \"gh\"\n"
      "zone- d\nmarkup </d>\n";
  const std::vector<std::pair<std::string, std::vector<Upstream>>> deliveries = {
      {"whole", tstrhost::deliverWhole(doc)},
      {"one-byte text tokens", tstrhost::deliverChunks(doc, 1)},
      {"two-byte text tokens", tstrhost::deliverChunks(doc, 2)},
      {"five-byte text tokens", tstrhost::deliverChunks(doc, 5)},
      {"lines", tstrhost::deliverLines(doc)},
  };
  for (const auto& [label, script] : deliveries) {
    Converter converter;
    EXPECT_EQ(converter.service(script), 0) << label;
    // Only the beginning is compared, because what follows the root depends on the delivery: a
    // line token brings a line feed that text tokens do not.
    EXPECT_TRUE(converter.listing().starts_with(expected)) << label << "\n" << converter.listing();
  }
}

TEST(Service, LineTokensAreFollowedByALineFeed) {
  Converter converter;
  EXPECT_EQ(
      converter.service({Upstream::line("<d>a", false), Upstream::line("b</d>"), Upstream::eof()}),
      0);
  // The line feed after the first line falls inside the root and becomes a text token. The one
  // after the second line follows the root and is passed as markup, ahead of the closing space.
  EXPECT_EQ(converter.listing(),
            "zone+ d\nmarkup <d>\ntext \"a\"\ntext \"\\n\"\ntext \"b\"\nzone- d\nmarkup </d>\n"
            "markup \\n\nmarkup  \neof\n");
}

// The line itself ends in an open "<", which is no error yet. Only the line feed parsed after it
// makes the input malformed, at position 8 behind the eight characters of the line. The eod end
// does no final parse, so the error has to be reported from that step.
TEST(Service, ErrorAtTheLineFeedAfterALineIsReported) {
  Converter converter;
  EXPECT_EQ(converter.service({Upstream::line("<d></d><"), Upstream::eod()}), -2);
  EXPECT_EQ(converter.listing(),
            "zone+ d\nmarkup <d>\nzone- d\nmarkup </d>\n"
            "error 2: XML parser callback() - not well-formed (invalid token) at line 1, pos 8\n");
}

TEST(Service, FileRangeIsParsedExactly) {
  TempDir dir;
  const auto file = dir.write("f.xml", "0123456789<d>0123456789012</d>garbage<<<");
  // Offset 10 and count 20 cover the element exactly: 3 + 13 + 4 bytes. A count of 0 reads to the
  // end of the file. Positions are relative to the offset: the error at 27 is the first "<" after
  // 20 bytes of element and 7 of "garbage", which is byte 37 of the file.
  const std::vector<std::tuple<TstrWord, TstrWord, int16_t, std::string>> cases = {
      {10, 20, 0,
       "zone+ d\nmarkup <d>\ntext \"0123456789012\"\nzone- d\nmarkup </d>\nmarkup  \neof\n"},
      {10, 0, -2,
       "zone+ d\nmarkup <d>\ntext \"0123456789012\"\nzone- d\nmarkup </d>\n"
       "error 2: XML parser callback() - not well-formed (invalid token) at line 1, pos 27\n"},
      {0, 0, -2,
       "error 2: XML parser callback() - not well-formed (invalid token) at line 1, pos 10\n"},
  };
  for (const auto& [offset, count, status, listing] : cases) {
    Converter converter;
    EXPECT_EQ(converter.service(tstrhost::deliverFile(file.string(), offset, count)), status);
    EXPECT_EQ(converter.listing(), listing) << offset << "+" << count;
    EXPECT_EQ(converter.stream().ledgerProblems(), "");
  }
}

TEST(Service, MissingFileIsAFileErrorWithoutMessage) {
  TempDir dir;
  Converter converter;
  EXPECT_EQ(converter.service(tstrhost::deliverFile((dir.path() / "none.xml").string())),
            kFileError);
  EXPECT_EQ(converter.listing(), "");
  ASSERT_FALSE(converter.stream().handBacks().empty());
  // The file token, first in the script, must be handed back even though its file could not be
  // opened.
  EXPECT_EQ(converter.stream().handBacks()[0].index, 0u);
}

TEST(Service, UpstreamFailureEndsTheCallWithItsStatus) {
  Converter converter;
  EXPECT_EQ(converter.service({Upstream::text("<d>a"), Upstream::fail(-7)}), -7);
  EXPECT_EQ(converter.listing(), "zone+ d\nmarkup <d>\ntext \"a\"\nzone- d\n");
}

TEST(Service, ParseErrorWithoutErrorArgumentSendsNothing) {
  Converter converter({}, tstrhost::ErrorMode::kNullArg);
  const std::size_t before = tstrhost::nullArgErrorCalls();
  EXPECT_EQ(converter.service(tstrhost::deliverWhole("<d></e>")), -2);
  EXPECT_EQ(converter.listing(), "zone+ d\nmarkup <d>\nzone- d\n");
  EXPECT_EQ(tstrhost::nullArgErrorCalls(), before);
}

TEST(Service, DocumentStateDoesNotLeakIntoTheNext) {
  Converter converter(R"(<s><noindex xmltag="n"/><field xmltag="f"/></s>)");
  // The first document stops inside an excluded element and an open CDATA section. If either state
  // survived, the second document would lose its text or treat its reference differently.
  EXPECT_EQ(converter.service(tstrhost::deliverWhole("<d><n><![CDATA[x", End::kEod)), 0);
  EXPECT_EQ(converter.service(tstrhost::deliverWhole("<d><f>&amp;</f></d>")), 0);
  EXPECT_EQ(converter.listing(),
            "zone+ d\nmarkup <d>\nzone+ f\nmarkup <f>\ntext \"&\"\nzone- f\nmarkup </f>\n"
            "zone- d\nmarkup </d>\nfield f=\"&\"\nmarkup  \neof\n");
}

// A document cut short in any state of a layer (the conversion's: CDATA,
// NoIndex, suppressed content, a held run, a failure; the feed's: a carried
// byte of UTF-16 text, the first bytes) leaves nothing to the stream's next
// document: it converts as on a fresh stream.
TEST(Service, ADocumentCutInAnyStateLeavesNothingToTheNext) {
  constexpr std::string_view kStyle =
      R"(<s><noindex xmltag="n"/><suppress xmltag="x"/><suppress xmltag="gen"/>)"
      R"(<field xmltag="f"/></s>)";
  const std::string probe =
      "<d><f>one &amp; more</f> <n>two</n> <x>three</x> <![CDATA[&amp; four]]> five</d>";
  struct Case {
    const char* name;
    std::string document;
    End end;
  };
  const Case cases[] = {
      {"inside CDATA", "<d><![CDATA[held &amp", End::kEod},
      {"inside NoIndex", "<d><n>text", End::kEod},
      {"inside suppressed content", "<d><x><y>hidden", End::kEod},
      {"inside a suppressed meta element", R"(<d><meta name="gen" content="v"><f>hidden</f>)",
       End::kEod},
      {"with a run held", "<d><f>a run not yet complete", End::kEod},
      {"at a parse error inside a field", "<d><f>x</e>", End::kEofToken},
      {"with a UTF-16 byte carried", std::string("\xFF\xFE<\0d\0>\0x", 9), End::kEod},
      {"with one first byte only", std::string("\0", 1), End::kEod},
  };
  Converter fresh{kStyle};
  const std::string expected = fresh.convert(probe);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Converter converter{kStyle};
    converter.service(tstrhost::deliverWhole(c.document, c.end));
    EXPECT_EQ(converter.convert(probe), expected);
  }
}

TEST(Service, ManyOccurrencesOfOneFieldJoinInOrder) {
  Converter converter(R"(<s><field xmltag="f"/></s>)");
  std::string doc = "<d>";
  std::string value;
  // The count exceeds 32767, the largest signed 16-bit value, so a counter of that size would
  // wrap. The expected value runs 0<>1<>2 and so on, which also shows any change of order.
  for (int i = 0; i < 40000; ++i) {
    doc += "<f>" + std::to_string(i) + "</f>";
    value += (i ? "<>" : "") + std::to_string(i);
  }
  doc += "</d>";
  EXPECT_EQ(converter.service(tstrhost::deliverWhole(doc)), 0);
  const auto& tokens = converter.stream().tokens();
  ASSERT_GE(tokens.size(), 3u);
  // The last three tokens are the field, the markup for the closing space and the eof, so the
  // field is third from the end.
  const auto& field = tokens[tokens.size() - 3];
  EXPECT_EQ(field.kind, TSTR_TOK_FIELD);
  EXPECT_EQ(field.value, value);
}

TEST(Service, PiecesOfOneLongOccurrenceAreCountedWithoutWrapping) {
  // 40 000 pieces of one element: joined by spaces all the way.
  Converter converter(R"(<s><field xmltag="f"/></s>)");
  std::string doc = "<d><f>";
  std::string value;
  for (int i = 0; i < 40000; ++i) {
    // Each empty b element ends a piece without ending the occurrence of f: "a<b/>a<b/>" gives "a
    // a", joined by a space and not by "<>".
    doc += "a<b/>";
    value += i ? " a" : "a";
  }
  doc += "</f></d>";
  EXPECT_EQ(converter.service(tstrhost::deliverWhole(doc)), 0);
  const auto& tokens = converter.stream().tokens();
  ASSERT_GE(tokens.size(), 3u);
  EXPECT_EQ(tokens[tokens.size() - 3].value, value);
}

}  // namespace

namespace {

// Whether `text` is whole UTF-8 characters (lead bytes with their continuations).
bool isValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t extra = 0;
    // The tests run from the highest range down, so each lead byte meets its own length first.
    // Only the structure is checked, which is enough to notice a cut through a character.
    if (lead >= 0xF0) {
      extra = 3;
    } else if (lead >= 0xE0) {
      extra = 2;
    } else if (lead >= 0xC0) {
      extra = 1;
    } else if (lead >= 0x80) {
      return false;  // a continuation byte without its lead
    }
    // The last continuation byte must lie inside the text: for a lone C3, extra is 1 and 0 + 1
    // reaches the size 1, so the text is refused before anything past its end is read.
    if (at + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return false;
    }
    at += extra + 1;
  }
  return true;
}

// A text node far longer than one text token: it goes out in tokens of at most
// 64 KiB, each cut after white space when there is some near the cut, else
// at a character boundary, and inside CDATA never within a reference; text
// and field value are those of the whole node.
TEST(Service, LongTextNodeGoesOutInBoundedTokens) {
  constexpr std::size_t kTokenLimit = 64 * 1024;
  std::string words;
  for (int i = 0; words.size() < 300 * 1024; ++i) words += "word" + std::to_string(i) + " ";
  // The text ends without a space, so its final token cannot end in one; the check of the cuts
  // below therefore leaves out the last piece.
  words += "end";
  std::string accents;
  // These are 204800 bytes without any white space, so every cut has to fall back to a character
  // boundary.
  for (int i = 0; i < 100 * 1024; ++i) accents += "\xC3\xA9";
  std::string references;
  std::string resolved;
  // The source is 30720 times 9 bytes, 276480 in all, but it resolves to only 92160 bytes. That
  // would fit into two tokens of 64 KiB, yet more than two are required below.
  for (int i = 0; i < 30 * 1024; ++i) {
    references += "a&eacute;";
    resolved += "a\xC3\xA9";
  }
  struct Case {
    const char* label;
    std::string content;  // inside the field element
    std::string text;     // what the text tokens hold together
    bool cutAtSpace;
  };
  const Case cases[] = {
      {"words", words, words, true},
      {"no white space", accents, accents, false},
      {"CDATA references", "<![CDATA[" + references + "]]>", resolved, false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string doc = "<d><f>" + c.content + "</f></d>";
    const auto file = dir.write("long.xml", doc);
    for (const auto& script : {tstrhost::deliverWhole(doc), tstrhost::deliverFile(file.string())}) {
      Converter converter("<s><field xmltag=\"f\"/></s>");
      EXPECT_EQ(converter.service(script), 0) << c.label;
      std::string text;
      std::string field;
      std::size_t pieces = 0;
      for (const auto& token : converter.stream().tokens()) {
        if (token.kind == TSTR_TOK_FIELD) field = token.value;
        if (token.kind != TSTR_TOK_TEXT || token.text.empty()) continue;
        ++pieces;
        EXPECT_LE(token.text.size(), kTokenLimit) << c.label;
        EXPECT_TRUE(isValidUtf8(token.text)) << c.label << " piece " << pieces;
        // The piece is the last one when it brings the collected text to its full length; text
        // does not contain the piece yet at this point.
        const bool last = text.size() + token.text.size() == c.text.size();
        if (c.cutAtSpace && !last) {
          EXPECT_EQ(token.text.back(), ' ') << c.label;
        }
        text += token.text;
      }
      EXPECT_GT(pieces, 2u) << c.label;
      EXPECT_TRUE(text == c.text) << c.label;
      // The field must hold the whole node without separators: tokens cut for length are no new
      // pieces or occurrences, so neither a space nor "<>" may appear at the cuts.
      EXPECT_TRUE(field == c.text) << c.label << ": field of " << field.size() << " bytes";
      EXPECT_EQ(converter.driver().errors().size(), 0u) << c.label;
    }
  }
}

}  // namespace
