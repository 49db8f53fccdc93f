// Documents aimed at the expat fixes that the Windows builds' expat (built from
// Debian's source of 2.5.0-1+deb12u2) lacks and that the filter's use of expat
// can reach (README, "On Windows"). Each case runs on every build: the Linux
// builds parse with the fixed expat, so a case that holds on both shows what
// the filter hands the index either way. Where the filter keeps a fault away
// by its own means, the case says how.
#include <cstring>
#include <string>
#include <vector>

#include "hardening/support/harness.h"

namespace {

using tstrhost::Upstream;

constexpr int16_t kOk = 0;
constexpr int16_t kBadArg = -2;

struct Outcome {
  int16_t status = kOk;
  std::string listing;  // tokens, then error reports
};

// Converts on a fresh stream without rules; checks that every upstream token
// came back, zones nest after a complete document and only msgBuf is left.
Outcome convert(std::vector<Upstream> script) {
  tstrhost::Driver driver(hardening::linkedModule());
  tstrhost::Stream stream(hardening::linkedModule(), driver);
  stream.script(std::move(script));
  Outcome out;
  out.status = stream.service();
  const std::vector<tstrhost::RecordedToken> tokens = stream.tokens();
  out.listing = tstrhost::renderTokens(tokens) + tstrhost::renderErrors(driver.errors());
  EXPECT_EQ(stream.ledgerProblems(), "");
  if (out.status == kOk) {
    EXPECT_EQ(hardening::zoneProblems(tokens), "");
  }
  EXPECT_EQ(hardening::contextOf(stream)->allocCount, 1);
  return out;
}

Outcome convert(const std::string& doc) { return convert(tstrhost::deliverWhole(doc)); }

std::size_t countOf(const std::string& listing, std::string_view line) {
  std::size_t count = 0;
  for (std::size_t at = listing.find(line); at != std::string::npos;
       at = listing.find(line, at + line.size())) {
    ++count;
  }
  return count;
}

// UTF-16LE with its byte order mark, from ASCII markup and raw code units.
std::string utf16(const std::string& ascii) {
  std::string out;
  for (const char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}
std::string unit(uint16_t value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}
const std::string kUtf16Bom = "\xFF\xFE";

// U+1D11E MUSICAL SYMBOL G CLEF: a surrogate pair in UTF-16, four bytes in UTF-8.
constexpr uint16_t kHigh = 0xD834;
constexpr uint16_t kLow = 0xDD1E;
constexpr char kClefUtf8[] = "\xF0\x9D\x84\x9E";

// deb12u4 CVE-2026-93990: a high surrogate must be followed by a low one.
// expat 2.5.0 does not check: it makes a character out of whatever follows
// (D834 0041 became U+1D041), which the index would get. The filter checks
// the pairs itself (filter/feed.h) and makes such a document the parse error
// that the fixed expat gives, on every build.
TEST(ExpatFixes, AHighSurrogateWithoutItsLowOneIsAParseError) {
  struct Case {
    const char* label;
    uint16_t after;
  };
  for (const Case& c : {Case{"a letter", 'A'}, Case{"another high surrogate", kHigh},
                        Case{"a markup character", '<'}}) {
    SCOPED_TRACE(c.label);
    const std::string doc = kUtf16Bom + utf16("<d>") + unit(kHigh) + unit(c.after) + utf16("</d>");
    const Outcome whole = convert(doc);
    EXPECT_EQ(whole.status, kBadArg) << whole.listing;
    EXPECT_NE(whole.listing.find("not well-formed (invalid token)"), std::string::npos)
        << whole.listing;
    EXPECT_EQ(whole.listing.find("text "), std::string::npos) << "no text reached the index";
    // Cut anywhere, also between the two units and inside them: the same report.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{8}}) {
      SCOPED_TRACE(piece);
      const Outcome out = convert(tstrhost::deliverChunks(doc, piece));
      EXPECT_EQ(out.status, kBadArg);
      EXPECT_EQ(out.listing, whole.listing);
    }
  }
  // The pair itself is one character.
  const Outcome pair = convert(kUtf16Bom + utf16("<d>") + unit(kHigh) + unit(kLow) + utf16("</d>"));
  EXPECT_EQ(pair.status, kOk);
  EXPECT_NE(pair.listing.find("text \"" + tstrhost::escapeBytes(kClefUtf8) + "\""),
            std::string::npos)
      << pair.listing;
}

// deb12u6 CVE-2026-134703: a surrogate pair that meets the end of expat's
// output buffer must stay whole. Many pairs, in text and attribute values
// (expat 2.5.0 takes no character beyond U+FFFF in a name), delivered whole
// and in odd pieces, give the tokens of the same document in UTF-8.
TEST(ExpatFixes, SurrogatePairsStayWholeAcrossEveryBufferEnd) {
  constexpr int kPairs = 20000;
  std::string text16;
  std::string text8;
  for (int i = 0; i < kPairs; ++i) {
    text16 += unit(kHigh) + unit(kLow);
    text8 += kClefUtf8;
    if (i % 97 == 0) {  // shifts the pairs against every buffer size
      text16 += utf16("x");
      text8 += "x";
    }
  }
  const std::string doc16 =
      kUtf16Bom + utf16("<d><p v=\"") + text16 + utf16("\">") + text16 + utf16("</p></d>");
  const std::string doc8 = "<d><p v=\"" + text8 + "\">" + text8 + "</p></d>";
  const Outcome reference = convert(doc8);
  ASSERT_EQ(reference.status, kOk);
  ASSERT_NE(reference.listing.find(tstrhost::escapeBytes(kClefUtf8)), std::string::npos);
  for (const std::size_t piece : {std::size_t{0}, std::size_t{3}, std::size_t{1021}}) {
    SCOPED_TRACE(piece);
    const Outcome out =
        convert(piece == 0 ? tstrhost::deliverWhole(doc16) : tstrhost::deliverChunks(doc16, piece));
    EXPECT_EQ(out.status, kOk);
    EXPECT_EQ(out.listing, reference.listing);
  }
}

// deb12u6 CVE-2026-137992: of two declarations of one attribute the first
// binds, also when it has no default value and a later one has.
// deb12u6 CVE-2026-141595: attributes declared without a default value
// (#IMPLIED, #REQUIRED) add nothing to a start tag; those with one add it.
TEST(ExpatFixes, AttributeDefaultsFollowTheFirstDeclaration) {
  struct Case {
    const char* label;
    std::string subset;
    std::string element;
    std::vector<std::string> attributes;  // the attribute lines, in order
  };
  const Case cases[] = {
      {"implied, then a default in a second list",
       R"(<!ATTLIST e a CDATA #IMPLIED><!ATTLIST e a CDATA "second">)",
       "<e/>",
       {}},
      {"implied, then a default in the same list",
       R"(<!ATTLIST e a CDATA #IMPLIED a CDATA "x">)",
       "<e/>",
       {}},
      {"a default, then implied",
       R"(<!ATTLIST e a CDATA "first" a CDATA #IMPLIED>)",
       "<e/>",
       {"attr a=\"first\""}},
      {"given in the tag",
       R"(<!ATTLIST e a CDATA #IMPLIED a CDATA "x">)",
       R"(<e a="given"/>)",
       {"attr a=\"given\""}},
      {"valueless defaults are skipped",
       R"(<!ATTLIST e a CDATA #IMPLIED b CDATA "v" c CDATA #REQUIRED d CDATA #IMPLIED>)",
       R"(<e c="1"/>)",
       {"attr c=\"1\"", "attr b=\"v\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Outcome out = convert("<!DOCTYPE e [" + c.subset + "]>" + c.element);
    EXPECT_EQ(out.status, kOk);
    std::vector<std::string> attributes;
    for (std::size_t at = out.listing.find("attr "); at != std::string::npos;
         at = out.listing.find("attr ", at + 1)) {
      attributes.push_back(out.listing.substr(at, out.listing.find('\n', at) - at));
    }
    EXPECT_EQ(attributes, c.attributes) << out.listing;
  }
}

// deb12u4 CVE-2026-45186 (attribute defaults handled in quadratic time) and
// CVE-2026-66046 (attributes looked up one by one): many declared defaults,
// on many elements that give some of them again. Each element gets every
// attribute once, the given value before the default.
TEST(ExpatFixes, ManyDefaultsOnManyElements) {
  constexpr int kDefaults = 2000;
  constexpr int kElements = 20;
  std::string doc = "<!DOCTYPE d [<!ATTLIST e";
  for (int i = 0; i < kDefaults; ++i) doc += " a" + std::to_string(i) + " CDATA \"v\"";
  doc += ">]><d>";
  for (int i = 0; i < kElements; ++i) doc += "<e a" + std::to_string(i * 97) + "=\"given\"/>";
  doc += "</d>";
  const Outcome out = convert(doc);
  ASSERT_EQ(out.status, kOk);
  EXPECT_EQ(countOf(out.listing, "\nattr a"), static_cast<std::size_t>(kDefaults * kElements));
  EXPECT_EQ(countOf(out.listing, "=\"given\"\n"), static_cast<std::size_t>(kElements));
  EXPECT_EQ(countOf(out.listing, "\nattr a1843=\"given\"\n"), 1u);
  EXPECT_EQ(countOf(out.listing, "\nattr a1999=\"v\"\n"), static_cast<std::size_t>(kElements));
}

// deb12u3 CVE-2026-56412: character data handlers called again from inside
// a CDATA section while the filter changes handlers in its handlers (at each
// element and CDATA boundary). Many sections, with references and bracket
// runs that look like their end, give the same tokens whole, byte by byte
// and in odd pieces.
TEST(ExpatFixes, CdataSectionsInEveryPieceSize) {
  std::string doc = "<d>";
  for (int i = 0; i < 300; ++i) {
    doc += "<p>a<![CDATA[x &amp; ]] ]> ]]]]><![CDATA[<" + std::to_string(i) + ">]]>b</p>";
  }
  doc += "</d>";
  const Outcome whole = convert(doc);
  ASSERT_EQ(whole.status, kOk);
  EXPECT_EQ(countOf(whole.listing, " ]] ]> ]]\"\n"), 300u) << whole.listing.substr(0, 2000);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
    SCOPED_TRACE(piece);
    const Outcome out = convert(tstrhost::deliverChunks(doc, piece));
    EXPECT_EQ(out.status, kOk);
    EXPECT_EQ(out.listing, whole.listing);
  }
}

// deb12u6 CVE-2026-115506 (entity expansion stopped before the entity is
// opened) and deb12u4 CVE-2025-59375 (expat's memory tracked and limited):
// entities that multiply a few kilobytes into gigabytes, in an attribute
// default and in an attribute value. The amplification limit of expat 2.5.0
// stops both before the memory is asked for; content references are never
// expanded by the filter (Hostile.BillionLaughsIsStoppedInAttributes...).
TEST(ExpatFixes, AmplifyingEntitiesInAttributeDefaultsAndValuesAreStopped) {
  std::string subset = R"(<!ENTITY l0 "0123456789012345678901234567890123456789">)";
  for (int level = 1; level <= 8; ++level) {
    subset += "<!ENTITY l" + std::to_string(level) + " \"";
    for (int i = 0; i < 16; ++i) subset += "&l" + std::to_string(level - 1) + ";";
    subset += "\">";
  }
  struct Case {
    const char* label;
    std::string doc;
  };
  const Case cases[] = {
      {"attribute default", "<!DOCTYPE e [" + subset + R"(<!ATTLIST e a CDATA "&l8;">]><e/>)"},
      {"attribute value", "<!DOCTYPE e [" + subset + R"(]><e a="&l8;&l8;"/>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Outcome out = convert(c.doc);
    EXPECT_EQ(out.status, kBadArg);
    EXPECT_NE(out.listing.find("limit on input amplification factor"), std::string::npos)
        << out.listing.substr(0, 2000);
    EXPECT_EQ(out.listing.find("attr a"), std::string::npos);
  }
}

// deb12u6 CVE-2026-41080: 16 bytes of hash salt instead of the 4 or 8 that
// XML_SetHashSalt can take. The filter cannot give more than expat's own
// salt; what it can show is that many names of one length and stem, the raw
// material of collisions, are all kept apart.
TEST(ExpatFixes, ManyNamesOfOneStemStayApart) {
  constexpr int kNames = 30000;
  std::string doc = "<d";
  for (int i = 0; i < kNames; ++i) doc += " n" + std::to_string(100000 + i) + "=\"\"";
  doc += "/>";
  const Outcome out = convert(doc);
  ASSERT_EQ(out.status, kOk);
  EXPECT_EQ(countOf(out.listing, "\nattr n1"), static_cast<std::size_t>(kNames));
  EXPECT_EQ(countOf(out.listing, "\nattr n129999=\"\"\n"), 1u);
}

}  // namespace
