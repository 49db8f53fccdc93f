// Hostile documents: entity expansion attacks, extreme sizes and depths,
// invalid and declared encodings, external entities that must never be
// opened. None may crash, hang or leak; each ends in the tokens or the error
// that it should.
#include <sys/stat.h>
#include <unistd.h>

#include <expat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hardening/support/harness.h"

namespace {

using tstrhost::Upstream;

// Statuses that stream.service() returns in these tests. Zero only says that the call ended well:
// a conversion can report errors, such as an entity without a definition, and still end with kOk.
constexpr int16_t kOk = 0;
// Returned when the parser refuses a document. Many different refusals share this value, so the
// tests also look for the parser's message in the listing.
constexpr int16_t kBadArg = -2;
constexpr std::size_t kMegabyte = 1024 * 1024;
constexpr std::size_t kSeveralMegabytes = 3 * kMegabyte;

struct Outcome {
  int16_t status = kOk;
  std::string listing;  // tokens, then error reports
  std::vector<tstrhost::RecordedToken> tokens;
};

// Converts on a fresh stream without rules and checks what must hold for any
// document: every upstream token came back, zones nest whenever the document
// was complete, and once the tokens are returned only msgBuf is left.
Outcome convert(std::vector<Upstream> script) {
  // The driver is declared before the stream built on it, so it is destroyed after it. Swapping
  // the two would leave the stream to be torn down with its driver gone.
  tstrhost::Driver driver(hardening::linkedModule());
  tstrhost::Stream stream(hardening::linkedModule(), driver);
  Outcome out;
  stream.script(std::move(script));
  out.status = stream.service();
  out.tokens = stream.tokens();
  // Errors are appended after all the tokens and not mixed in where they arose. A refused
  // document's listing therefore ends in its last error, which InvalidUtf8IsAParseError relies on
  // when it compares the end of the listing.
  out.listing = tstrhost::renderTokens(out.tokens) + tstrhost::renderErrors(driver.errors());
  EXPECT_EQ(stream.ledgerProblems(), "");
  // A refused document stops midway, so a zone that was begun may have no end. Nesting is
  // therefore judged only after a successful call.
  if (out.status == kOk) {
    EXPECT_EQ(hardening::zoneProblems(out.tokens), "");
  }
  // The context is reached through the stream, so the count has to be read before the stream
  // leaves scope.
  EXPECT_EQ(hardening::contextOf(stream)->allocCount, 1);
  return out;
}

// Hands the text over in one piece. Tests that care about chunk borders or file input build their
// own script and call the other overload.
Outcome convert(const std::string& doc) { return convert(tstrhost::deliverWhole(doc)); }

// Counts the lines that begin with prefix. A prefix ending in a newline matches whole lines only:
// in a listing of the lines "zone+ a" and "zone+ ab", the prefix "zone+ a" counts 2, and the same
// prefix with a newline counts 1. An empty listing gives 0.
std::size_t countLines(const std::string& listing, std::string_view prefix) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < listing.size();) {
    // The view keeps each step from copying the rest of the listing. With a string's own substr,
    // the cost would grow with the square of the size, and some listings here have hundreds of
    // thousands of lines.
    if (std::string_view(listing).substr(at).starts_with(prefix)) ++count;
    const std::size_t end = listing.find('\n', at);
    // A last line without a newline has been counted by now, so the loop can end here.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return count;
}

const std::filesystem::path kAttacks = std::filesystem::path(FLT_TESTDATA_DIR) / "attacks";

// Entity references of an attack document's root element, moved into an
// attribute value of an empty root element, where the parser expands them.
std::string referencesIntoAttribute(const std::string& doc) {
  // The search starts behind the internal subset, so references inside entity declarations are not
  // collected. The document must close its subset with these two characters next to each other.
  const std::size_t subsetEnd = doc.find("]>");
  const std::size_t rootStart = doc.find('<', subsetEnd);
  std::string refs;
  for (std::size_t at = doc.find('&', rootStart); at != std::string::npos;
       at = doc.find('&', at + 1)) {
    // Copies from the ampersand through the semicolon: with the ampersand at 10 and the semicolon
    // at 12, the length is 12 - 10 + 1 = 3, as for a reference to a.
    refs += doc.substr(at, doc.find(';', at) - at + 1);
  }
  // Everything before the old root stays, so the entities are still declared. The new root's name
  // need not match the DOCTYPE, because expat does not validate.
  return doc.substr(0, rootStart) + R"(<root a=")" + refs + "\"/>";
}

// Each row drives two conversions of one file: as it stands, which must succeed, and with its
// references moved into an attribute value. The last marker is the start of an attribute line when
// attributeStatus is kOk, and part of the parser's message otherwise.
struct AttackCase {
  const char* file;
  const char* contentMarker;  // a line of the listing in content
  int16_t attributeStatus;    // in an attribute value
  const char* attributeMarker;
};

// In content, references to internal entities stay unexpanded (markup), so no
// attack grows; an external one becomes its identifier. In attribute values
// the parser expands internal entities and refuses what it must.
const AttackCase kAttackCases[] = {
    {"xmlbomb.xml", "markup &c;\n", kOk, "attr a=\"12345678901234567890"},
    {"xmlbomb2.xml", "markup &a;\n", kOk, "attr a=\"1234567890\"\n"},
    {"cyclic.xml", "markup &a;\n", kBadArg, "recursive entity reference"},
    {"quadratic.xml", "markup &a;\n", kBadArg, "limit on input amplification factor"},
    {"external.xml", "text \"http://www.w3schools.com/xml/note.xml\"\n", kBadArg,
     "reference to external entity in attribute"},
    {"external_file.xml", "text \"file:///PATH/TO/xmltestdata/simple.xml\"\n", kBadArg,
     "reference to external entity in attribute"},
};

TEST(Hostile, EntityAttacks) {
  if (!std::filesystem::is_directory(kAttacks)) GTEST_SKIP() << kAttacks << " is missing";
  for (const AttackCase& c : kAttackCases) {
    SCOPED_TRACE(c.file);
    const std::string doc = hardening::readFile(kAttacks / c.file);
    ASSERT_FALSE(doc.empty());
    const Outcome content = convert(doc);
    EXPECT_EQ(content.status, kOk);
    EXPECT_NE(content.listing.find(c.contentMarker), std::string::npos) << content.listing;
    // The bound follows the input's size: a document of 2000 bytes may give a listing of at most
    // 8999 characters.
    EXPECT_LT(content.listing.size(), 4 * doc.size() + 1000);  // nothing was expanded

    const Outcome attribute = convert(referencesIntoAttribute(doc));
    EXPECT_EQ(attribute.status, c.attributeStatus);
    EXPECT_NE(attribute.listing.find(c.attributeMarker), std::string::npos)
        << attribute.listing.substr(0, 2000);
    // Attribute values do grow, as the parser expands entities there. This limit is absolute and
    // holds whether the value is accepted or refused.
    EXPECT_LT(attribute.listing.size(), 20 * kMegabyte);
  }
}

TEST(Hostile, BillionLaughsIsStoppedInAttributesAndNeverExpandedInContent) {
  std::string doc = R"(<!DOCTYPE b [<!ENTITY l0 "lol">)";
  // Each level refers ten times to the one below, so l9 stands for 10^9 copies of a three-letter
  // text, about 3 GB if it were ever expanded.
  for (int level = 1; level <= 9; ++level) {
    doc += "<!ENTITY l" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i) doc += "&l" + std::to_string(level - 1) + ";";
    doc += "\">";
  }
  doc += "]>";
  const Outcome content = convert(doc + "<b>&l9;</b>");
  EXPECT_EQ(content.status, kOk);
  // The reference comes out as a single markup line directly between the start tag and the zone's
  // end, so nothing was put in its place.
  EXPECT_NE(content.listing.find("zone+ b\nmarkup <b>\nmarkup &l9;\nzone- b\n"), std::string::npos);
  const Outcome attribute = convert(doc + R"(<b a="&l9;"/>)");
  EXPECT_EQ(attribute.status, kBadArg);
  EXPECT_NE(attribute.listing.find("error 2: XML parser callback() - limit on input amplification "
                                   "factor (from DTD and entities) breached"),
            std::string::npos)
      << attribute.listing;
  // The refusal comes before the attribute is given out, so not even a partial value reaches the
  // tokens.
  EXPECT_EQ(countLines(attribute.listing, "attr "), 0u);
}

TEST(Hostile, NestingAHundredThousandLevelsDeep) {
  // Code that recursed once per open element would risk running out of stack at this depth. The
  // document itself is small, 700001 bytes.
  constexpr std::size_t kDepth = 100000;
  std::string doc;
  for (std::size_t i = 0; i < kDepth; ++i) doc += "<a>";
  doc += "x";
  for (std::size_t i = 0; i < kDepth; ++i) doc += "</a>";
  const Outcome out = convert(doc);
  EXPECT_EQ(out.status, kOk);
  // Only the numbers are compared here. That the begins and ends pair up was already checked by
  // convert(), since the status is kOk.
  EXPECT_EQ(countLines(out.listing, "zone+ a\n"), kDepth);
  EXPECT_EQ(countLines(out.listing, "zone- a\n"), kDepth);
  EXPECT_EQ(countLines(out.listing, "text \"x\"\n"), 1u);
}

TEST(Hostile, AnElementWithTenThousandAttributes) {
  constexpr int kAttributes = 10000;
  std::string doc = "<d";
  std::string markup = "<d";
  for (int i = 0; i < kAttributes; ++i) {
    const std::string pair = " a" + std::to_string(i) + "=\"v" + std::to_string(i) + "\"";
    doc += pair;
    markup += pair;
  }
  doc += "/>";
  // An empty element's tag is given out as a plain start tag, so the expected markup ends without
  // the slash that the document has.
  markup += ">";
  const Outcome out = convert(doc);
  EXPECT_EQ(out.status, kOk);
  EXPECT_EQ(countLines(out.listing, "attr a"), static_cast<std::size_t>(kAttributes));
  EXPECT_NE(out.listing.find("attr a9999=\"v9999\"\n"), std::string::npos);
  // The listing escapes quotes inside markup, so the expected text has to go through the same
  // escaping before the search.
  EXPECT_NE(out.listing.find("markup " + tstrhost::escapeBytes(markup) + "\n"), std::string::npos);
  // The same attribute twice is the parser's error, however many there are.
  const Outcome twice = convert(doc.substr(0, doc.size() - 2) + " a5000=\"again\"/>");
  EXPECT_EQ(twice.status, kBadArg);
  EXPECT_NE(twice.listing.find("duplicate attribute"), std::string::npos);
}

TEST(Hostile, ANameOfAMegabyte) {
  const std::string name(kMegabyte, 'n');
  const Outcome out = convert("<" + name + " " + name + "=\"v\">x</" + name + ">");
  EXPECT_EQ(out.status, kOk);
  // The name occurs three times in the input and six times in the listing. Comparing the whole
  // listing shows a name cut short in any of these places. The closing markup line with a single
  // space, followed by eof, also ends the other complete listings in this file.
  EXPECT_EQ(out.listing, "zone+ " + name + "\nattr " + name + "=\"v\"\nmarkup <" + name + " " +
                             name + "=\\\"v\\\">\ntext \"x\"\nzone- " + name + "\nmarkup </" +
                             name + ">\nmarkup  \neof\n");
}

TEST(Hostile, ACdataLineOfAMegabyteFullOfReferences) {
  std::string line;
  std::string resolved;
  // One round adds 33 bytes. After 31775 rounds the line has 1048575 bytes, one short of a
  // megabyte, so the loop runs 31776 times.
  while (line.size() < kMegabyte) {
    line += "&amp;&eacute;&#65;&#0x263A;&nope;";
    // The unknown reference stays as written, while the other four become UTF-8 characters. The
    // literal is split before the letter A because A is a hex digit and would otherwise be read as
    // part of the escape before it.
    resolved +=
        "&\xC3\xA9"
        "A\xE2\x98\xBA&nope;";
  }
  // Set up by hand because the test compares the driver's error records themselves, which
  // convert() returns only as rendered text.
  tstrhost::Driver driver(hardening::linkedModule());
  tstrhost::Stream stream(hardening::linkedModule(), driver);
  stream.script(tstrhost::deliverWhole("<d><![CDATA[" + line + "]]></d>"));
  EXPECT_EQ(stream.service(), kOk);
  // One run, given out in bounded tokens that no reference is cut across.
  std::string text;
  std::size_t pieces = 0;
  for (const auto& token : stream.tokens()) {
    if (token.kind != TSTR_TOK_TEXT) continue;
    // The resolved text has 13 bytes a round, 413088 in all, so this bound forces at least seven
    // tokens.
    EXPECT_LE(token.text.size(), 64u * 1024);
    text += token.text;
    ++pieces;
  }
  EXPECT_GT(pieces, 1u);
  // Compared as a boolean so that a mismatch does not print two strings of several hundred
  // kilobytes.
  EXPECT_TRUE(text == resolved);
  const auto errors = driver.errors();
  ASSERT_FALSE(errors.empty());
  // Each round holds one unknown reference, and each of them is reported, repeats included: 31776
  // errors.
  EXPECT_EQ(errors.size(), line.size() / std::strlen("&amp;&eacute;&#65;&#0x263A;&nope;"));
  EXPECT_EQ(errors[0],
            (tstrhost::ErrorRecord{4, "Can not find entity reference for nope.", false}));
  EXPECT_EQ(hardening::contextOf(stream)->allocCount, 1);
}

struct InvalidCase {
  const char* name;
  std::string doc;
  // Only the parser's own words; the test puts the fixed start of the report in front. Positions
  // count bytes from 0, so a bad byte with six bytes before it is at pos 6.
  const char* error;  // the parse error report
};

// Each at byte 5 of its document, where the parser finds it.
const InvalidCase kInvalidUtf8[] = {
    {"ByteFF", "<d>ab\xFF</d>", "not well-formed (invalid token) at line 1, pos 5"},
    {"LoneContinuation", "<d>ab\x80</d>", "not well-formed (invalid token) at line 1, pos 5"},
    {"Overlong", "<d>ab\xC0\xAF</d>", "not well-formed (invalid token) at line 1, pos 5"},
    {"Surrogate", "<d>ab\xED\xA0\x80</d>", "not well-formed (invalid token) at line 1, pos 5"},
    {"BeyondUnicode", "<d>ab\xF4\x90\x80\x80</d>",
     "not well-formed (invalid token) at line 1, pos 5"},
    {"Truncated", "<d>ab\xE2\x82</d>", "not well-formed (invalid token) at line 1, pos 5"},
    {"InAttribute", "<d a=\"\xFF\"/>", "not well-formed (invalid token) at line 1, pos 6"},
    {"InName", "<d\xFF/>", "not well-formed (invalid token) at line 1, pos 2"},
};

TEST(Hostile, InvalidUtf8IsAParseError) {
  for (const InvalidCase& c : kInvalidUtf8) {
    SCOPED_TRACE(c.name);
    // Whole, then byte by byte. One-byte delivery splits the multibyte sequences between tokens,
    // yet the message and the position must come out the same.
    for (std::size_t chunk : {c.doc.size(), std::size_t{1}}) {
      const Outcome out = convert(tstrhost::deliverChunks(c.doc, chunk));
      EXPECT_EQ(out.status, kBadArg);
      // The error ends the call before the end of input is asked for.
      EXPECT_TRUE(
          out.listing.ends_with("error 2: XML parser callback() - " + std::string(c.error) + "\n"))
          << out.listing;
    }
  }
}

// Widens each byte to a two-byte unit by adding a zero byte, before it for big-endian and after it
// for little-endian. This is right only for characters whose code equals their byte, so UTF-8
// sequences must not be passed in.
std::string utf16(std::string_view ascii, bool bigEndian) {
  std::string out;
  for (char c : ascii) {
    out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return out;
}

struct EncodingCase {
  const char* name;
  std::string doc;
  // Also part of the expected markup: the declaration comes out with the name it had, although the
  // tokens are UTF-8 by then.
  const char* declared;  // the encoding the declaration names; null: a parse error
};

// The same document, <d a="é">café &amp; x</d>, declared and encoded in turn.
const std::string kDeclUtf16 = R"(<?xml version="1.0" encoding="UTF-16"?>)";
const std::string kDeclLatin1 = R"(<?xml version="1.0" encoding="ISO-8859-1"?>)";
const std::string kBodyAscii = "<d a=\"\x01\">caf\x01 &amp; x</d>";  // \x01 stands for é

std::string body16(bool bigEndian) {
  std::string out;
  for (char c : kBodyAscii) {
    if (c == '\x01') {
      // The length is given because these literals hold a zero byte. Without it the big-endian
      // string would be empty and the little-endian one would have a single byte.
      out += bigEndian ? std::string("\x00\xE9", 2) : std::string("\xE9\x00", 2);
    } else {
      out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    }
  }
  return out;
}

// The character is the single byte E9 in Latin-1, so it replaces the placeholder without changing
// the length.
std::string bodyLatin1() {
  std::string out = kBodyAscii;
  for (char& c : out) {
    if (c == '\x01') c = '\xE9';
  }
  return out;
}

// Filled during static initialisation from the declarations and the body above. These must stay
// above it, because such objects are initialised in the order of their definition within a source
// file.
const EncodingCase kEncodings[] = {
    {"Utf16LeWithBom", "\xFF\xFE" + utf16(kDeclUtf16, false) + body16(false), "UTF-16"},
    {"Utf16LeWithoutBom", utf16(kDeclUtf16, false) + body16(false), "UTF-16"},
    {"Utf16BeWithBom", "\xFE\xFF" + utf16(kDeclUtf16, true) + body16(true), "UTF-16"},
    {"Utf16BeWithoutBom", utf16(kDeclUtf16, true) + body16(true), "UTF-16"},
    {"Latin1", kDeclLatin1 + bodyLatin1(), "ISO-8859-1"},
    {"Latin1AfterUtf8Bom", "\xEF\xBB\xBF" + kDeclLatin1 + bodyLatin1(), "ISO-8859-1"},
    {"Latin1AfterUtf16Bom", "\xFF\xFE" + utf16(kDeclLatin1, false) + body16(false), nullptr},
    {"Utf16DeclaredInUtf8", kDeclUtf16 + "<d/>", nullptr},
};

TEST(Hostile, DeclaredEncodingsReachTheIndexAsUtf8) {
  for (const EncodingCase& c : kEncodings) {
    SCOPED_TRACE(c.name);
    // Chunks of one and three bytes both cut through the two-byte units of UTF-16, so a unit has
    // to be put together from two deliveries.
    for (std::size_t chunk : {c.doc.size(), std::size_t{1}, std::size_t{3}}) {
      const Outcome out = convert(tstrhost::deliverChunks(c.doc, chunk));
      if (c.declared == nullptr) {
        EXPECT_EQ(out.status, kBadArg);
        EXPECT_NE(out.listing.find("encoding specified in XML declaration is incorrect"),
                  std::string::npos)
            << out.listing;
        continue;
      }
      EXPECT_EQ(out.status, kOk);
      // All accepted rows share this listing apart from the declared name. The reference splits
      // the character data into three text tokens, with the ampersand alone in the middle one.
      EXPECT_EQ(out.listing, "markup <?xml version=\\\"1.0\\\" encoding=\\\"" +
                                 std::string(c.declared) +
                                 "\\\"?>\nzone+ d\nattr a=\"\\xc3\\xa9\"\n"
                                 "markup <d a=\\\"\\xc3\\xa9\\\">\ntext \"caf\\xc3\\xa9 \"\n"
                                 "text \"&\"\ntext \" x\"\nzone- d\nmarkup </d>\nmarkup  \neof\n")
          << "chunk " << chunk;
    }
  }
}

// A host for millions of one-byte text tokens. The host library keeps a
// ledger record for each token it delivers, which for this many would take
// gigabytes; this one reuses one token record, checks that each is handed
// back before the next is asked for, and renders what the filter makes.
class ByteFeeder {
 public:
  // Hands the stream this object's address, by which the callbacks find their feeder again, so a
  // feeder must stay where it was built; hence the deleted copies. The document is only viewed and
  // has to outlive the feeder.
  explicit ByteFeeder(std::string_view doc) : doc_(doc) {
    words_[TSTR_STREAM_OPS] = reinterpret_cast<TstrWord>(&kOps);
    words_[TSTR_STREAM_SELF] = reinterpret_cast<TstrWord>(this);
    words_[TSTR_STREAM_DRIVER] = reinterpret_cast<TstrWord>(driver_.handle());
    EXPECT_EQ(entries().tstrNew(words_), 1);
  }
  // Runs before the members are destroyed, so the driver still exists while the stream is freed.
  ~ByteFeeder() { entries().tstrFree(words_); }
  ByteFeeder(const ByteFeeder&) = delete;
  ByteFeeder& operator=(const ByteFeeder&) = delete;

  int16_t service() {
    // Set only for the length of the call. A text token handed back at any other time finds no
    // feeder and aborts in freeToken, and one thread can serve only one feeder at a time.
    serving = this;
    const int16_t status = entries().tstrService(words_);
    serving = nullptr;
    return status;
  }
  const std::string& listing() const { return listing_; }
  std::size_t problems() const { return problems_; }
  bool ended() const { return ended_; }
  // Reads the filter's private context through the stream words, so it is valid only while the
  // feeder lives.
  xmlCbs* context() {
    return reinterpret_cast<FilterStream*>(words_[TSTR_STREAM_PRIVATE])->context;
  }

 private:
  static const tstrhost::DriverEntries& entries() { return hardening::linkedModule().entries(); }
  static ByteFeeder* of(TstrWord self) { return reinterpret_cast<ByteFeeder*>(self); }

  static int16_t getToken(TstrWord self, TstrToken** next) {
    ByteFeeder* feeder = of(self);
    // The single record is about to be overwritten, so the previous token must have come back by
    // now. If it has not, this is counted and the run goes on.
    if (feeder->outstanding_) ++feeder->problems_;
    if (feeder->at_ == feeder->doc_.size()) {
      *next = &feeder->end_;
      // The end has a record of its own, so that putToken can tell it by its address. It is never
      // marked outstanding: it is expected back through putToken and not through freeToken.
      feeder->end_.kind = TSTR_TOK_EOF;
      return 0;
    }
    feeder->token_ = TstrToken{};
    feeder->token_.kind = TSTR_TOK_TEXT;
    // Points straight into the document, one byte further on each call, without a copy.
    feeder->token_.dataB = reinterpret_cast<TstrWord>(feeder->doc_.data() + feeder->at_++);
    feeder->token_.dataA = 1;
    feeder->outstanding_ = true;
    *next = &feeder->token_;
    return 0;
  }
  static void freeToken(TstrToken* token) {
    ByteFeeder* feeder = serving;
    // Any token but the one now outstanding aborts at once, and so does handing the same one back
    // twice. A token that does not come back is noticed in getToken instead.
    if (feeder == nullptr || token != &feeder->token_ || !feeder->outstanding_) std::abort();
    feeder->outstanding_ = false;
  }
  static int putToken(TstrWord self, TstrToken* token) {
    ByteFeeder* feeder = of(self);
    if (token == &feeder->end_) {
      feeder->listing_ += "eof\n";
      feeder->ended_ = true;
      return 0;
    }
    // Apart from the end token, only tokens owned by this stream are accepted. Others are counted
    // and left alone, neither rendered nor freed.
    if (token == nullptr || token->owner != self) {
      ++feeder->problems_;
      return 0;
    }
    // Rendered before it is freed, since the token must not be read afterwards. Freeing each one
    // at once keeps made tokens from piling up over millions of calls.
    feeder->listing_ += tstrhost::renderToken(tstrhost::recordMadeToken(*token)) + "\n";
    if (entries().tstrTokenFree(feeder->words_, token) != 0) ++feeder->problems_;
    return 0;
  }
  // The feeder whose service is running on this thread (freeToken names no stream).
  static thread_local ByteFeeder* serving;

  static constexpr TstrStreamOps kOps = {nullptr, &getToken, &freeToken, &putToken};

  tstrhost::Driver driver_{hardening::linkedModule()};
  std::string_view doc_;
  std::size_t at_ = 0;
  TstrToken token_{};
  TstrToken end_{};
  bool outstanding_ = false;
  bool ended_ = false;
  std::size_t problems_ = 0;
  std::string listing_;
  TstrWord words_[TSTR_STREAM_WORDS] = {};
};

thread_local ByteFeeder* ByteFeeder::serving = nullptr;

struct BigCase {
  const char* name;
  std::string doc;
  std::string expected;
};

// Each document is one huge token for the parser: a comment, or a start tag with a long value. The
// filler letters need no escaping, so they stand unchanged in the expected listing, where the
// value appears twice, as an attribute and inside the markup.
std::vector<BigCase> bigCases() {
  const std::string comment = "<!--" + std::string(kSeveralMegabytes, 'c') + "-->";
  const std::string value(kSeveralMegabytes, 'v');
  return {
      {"Comment", "<d>" + comment + "</d>",
       "zone+ d\nmarkup <d>\nmarkup " + comment + "\nzone- d\nmarkup </d>\nmarkup  \neof\n"},
      {"AttributeValue", R"(<d a=")" + value + "\"/>",
       "zone+ d\nattr a=\"" + value + "\"\nmarkup <d a=\\\"" + value +
           "\\\">\nzone- d\nmarkup </d>\nmarkup  \neof\n"},
  };
}

TEST(Hostile, SeveralMegabytesInFileChunks) {
  hardening::TempDir dir;
  for (const BigCase& c : bigCases()) {
    SCOPED_TRACE(c.name);
    const auto file = dir.write("big.xml", c.doc);
    const Outcome out = convert(tstrhost::deliverFile(file.string()));
    EXPECT_EQ(out.status, kOk);
    // A failure prints only the first 300 characters, not several megabytes.
    EXPECT_TRUE(out.listing == c.expected) << out.listing.substr(0, 300);
  }
}

TEST(Hostile, SeveralMegabytesInOneByteTextTokens) {
  for (const BigCase& c : bigCases()) {
    SCOPED_TRACE(c.name);
    // The comment case has 3145728 filler bytes and 14 bytes of markup, so the filter asks for
    // 3145742 text tokens before the end token.
    ByteFeeder feeder(c.doc);
    EXPECT_EQ(feeder.service(), kOk);
    EXPECT_TRUE(feeder.ended());
    EXPECT_EQ(feeder.problems(), 0u);
    EXPECT_TRUE(feeder.listing() == c.expected) << feeder.listing().substr(0, 300);
    // Made tokens were freed as they came, so the count must be back at the same single block that
    // convert() expects.
    EXPECT_EQ(feeder.context()->allocCount, 1);
  }
}

// What keeps one-byte delivery linear: expat defers reparsing a token that is
// still incomplete until enough new input has arrived.
TEST(Hostile, ReparseDeferralIsInEffect) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  ASSERT_NE(parser, nullptr);
  // The setting belongs to the one parser it is made on. This shows that the linked library
  // accepts it, and does not change the parser that the filter uses.
  EXPECT_EQ(XML_SetReparseDeferralEnabled(parser, XML_TRUE), XML_TRUE);
  XML_ParserFree(parser);
}

struct ExternalCase {
  const char* name;
  std::string doc;
  // Searched for within the listing, because the markup of the DOCTYPE comes before it and the end
  // of the document after it.
  std::string expected;  // tokens from the root element on
};

TEST(Hostile, ExternalEntitiesAreNeverOpened) {
  hardening::TempDir dir;
  // Opening a FIFO for reading blocks until a writer comes: a conversion
  // that read it would hang here. On Windows the same is a named pipe whose
  // server never writes.
#ifdef _WIN32
  const std::string fifo = "\\\\.\\pipe\\fltxml-hostile-" + std::to_string(::GetCurrentProcessId());
  const HANDLE server =
      ::CreateNamedPipeA(fifo.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  // Closes the pipe on every way out of the test, including the early return of a failed
  // assertion.
  struct ServerCloser {
    HANDLE server;
    ~ServerCloser() { ::CloseHandle(server); }
  } closer{server};
#else
  const std::string fifo = (dir.path() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
#endif
  // The word inside this file is the marker for the last check in the loop: it can reach a listing
  // only if the file was read. The names and paths used here must therefore not contain it.
  const std::string local = dir.write("local.xml", "<secret>never</secret>").string();
  // A reference to an external general entity comes out as text holding its system identifier,
  // even when a public one is given too. An external subset or parameter entity leaves no text, so
  // only the x remains. Paths are escaped in the expected listing because the listing escapes
  // them, which matters for backslashes.
  const ExternalCase cases[] = {
      {"FifoBySystemId", R"(<!DOCTYPE d [<!ENTITY e SYSTEM ")" + fifo + "\">]><d>&e;</d>",
       "zone+ d\nmarkup <d>\ntext \"" + tstrhost::escapeBytes(fifo) + "\"\nzone- d\nmarkup </d>\n"},
      {"LocalFileUrl", R"(<!DOCTYPE d [<!ENTITY e SYSTEM "file://)" + local + "\">]><d>&e;</d>",
       "zone+ d\nmarkup <d>\ntext \"file://" + tstrhost::escapeBytes(local) +
           "\"\nzone- d\nmarkup </d>\n"},
      {"RemoteUrlByPublicId",
       R"(<!DOCTYPE d [<!ENTITY e PUBLIC "-//X//EN" "http://example.invalid/e.xml">]><d>&e;</d>)",
       "zone+ d\nmarkup <d>\ntext \"http://example.invalid/e.xml\"\nzone- d\nmarkup </d>\n"},
      {"ExternalSubset", R"(<!DOCTYPE d SYSTEM ")" + fifo + "\"><d>x</d>",
       "zone+ d\nmarkup <d>\ntext \"x\"\nzone- d\nmarkup </d>\n"},
      {"ParameterEntity", R"(<!DOCTYPE d [<!ENTITY % p SYSTEM ")" + fifo + "\"> %p;]><d>x</d>",
       "zone+ d\nmarkup <d>\ntext \"x\"\nzone- d\nmarkup </d>\n"},
  };
  for (const ExternalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = convert(c.doc);
    EXPECT_EQ(out.status, kOk);
    EXPECT_NE(out.listing.find(c.expected), std::string::npos) << out.listing;
    EXPECT_EQ(out.listing.find("never"), std::string::npos);
  }
}

}  // namespace
