// Document bytes, under a rich fixed rule set or under rules the input gives.
//
// Input: byte 0 chooses an XML declaration put in front (bits 0-2: none,
// UTF-8, UTF-16 with a byte order mark, ISO-8859-1, US-ASCII, UTF-16BE
// without one) and the delivery (bit 3: line tokens, bit 4: a file token,
// bit 5: the document ends with TOK_EOD); bytes 1 to 3 give a cycle of text
// token lengths (byte 1 of 0: the whole document in one token; multiplied for
// documents over 4 KiB). Without bit 6 of byte 0 the rest is the document,
// converted under the fixed rules on streams that serve many documents.
//
// With bit 6 an extension follows (see Extension), then the document: it
// converts on a stream of its own under rules built from the extension's
// rule bytes for names found in the document; a text run may be repeated past
// 64 KiB, where the filter cuts a run into text tokens; the host may hold the
// tokens and free the stream and make it again on the same object before it
// returns them.
//
// Checks: every upstream token comes back, every made token is taken back
// (also after its stream was freed), the stream's counted blocks return to
// what the rules hold, zones nest in every complete document, and a document
// delivered in pieces converts exactly as when delivered whole.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/encoding_table.h"
#include "fuzz_support.h"
#include "hardening/support/documents.h"

namespace {

using tstrhost::ReleasePolicy;
using tstrhost::Upstream;

constexpr std::size_t kHeader = 4;
constexpr unsigned kDeclarationBits = 0x07u;
constexpr unsigned kLinesBit = 0x08u;
constexpr unsigned kFileBit = 0x10u;
constexpr unsigned kEodBit = 0x20u;
constexpr unsigned kExtendedBit = 0x40u;
constexpr int kUsesPerStream = 256;  // the host keeps a record per delivered token

// The extension: a mode byte, two bytes that choose a text run to repeat and
// its length, the number of rule bytes, then the rule bytes.
struct Extension {
  static constexpr std::size_t kFixed = 4;
  static constexpr unsigned kHoldFirst = 0x01u;  // the host holds the first document's tokens
  static constexpr unsigned kRenew =
      0x02u;  // ... frees the stream, makes it again, then returns them
  static constexpr unsigned kHoldSecond = 0x04u;  // ... and holds the second document's too
  static constexpr unsigned kTwoCuts = 0x08u;     // the repeated run is past 128 KiB
  static constexpr unsigned kMaxRules = 16;

  unsigned mode = 0;
  unsigned run = 0;     // 0: no run repeated; n: the run after the n-th ">"
  unsigned length = 0;  // where the repeated run ends around the cut
  std::vector<uint8_t> rules;
};

// Where the filter cuts a long text run into text tokens.
constexpr std::size_t kRunCut = 64 * 1024;
// Filler for a run with no plain text: white space where a cut may fall.
constexpr std::string_view kFiller = " x  y\t";
// What ends a run of character data early: a reference, a line end.
constexpr std::string_view kRunBreakers = "&\r\n";

std::string utf16le(std::string_view ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

std::string utf16be(std::string_view ascii) {
  std::string out;
  for (char c : ascii) out += std::string{'\0', c};
  return out;
}

// Encodings read through the filter's tables, of every kind: single bytes,
// lengths told by the first byte (two and three bytes), and those that fail
// at once (stateful, four-byte forms, wide units, unknown).
constexpr const char* kOtherEncodings[] = {
    "windows-1252",
    "ISO-8859-5",
    "KOI8-R",
    "IBM437",
    "macintosh",
    "TIS-620",
    "windows-1256",
    "Shift_JIS",
    "CP932",
    "EUC-JP",
    "EUC-KR",
    "CP949",
    "GB2312",
    "GBK",
    "Big5",
    "Johab",
    "EUC-TW",
    "ISO-2022-JP",
    "UTF-7",
    "GB18030",
    "UTF-32",
    "UCS-2",
    "x-no-such-encoding",
};
constexpr unsigned kOtherCount = sizeof(kOtherEncodings) / sizeof(kOtherEncodings[0]);

std::string declaration(unsigned choice, unsigned which) {
  const auto decl = [](const char* name) {
    return std::string("<?xml version=\"1.0\" encoding=\"") + name + "\"?>";
  };
  switch (choice) {
    case 1:
      return decl("UTF-8");
    case 2:
      return "\xFF\xFE" + utf16le(decl("UTF-16"));
    case 3:
      return decl("ISO-8859-1");
    case 4:
      return decl("US-ASCII");
    case 5:
      return utf16be(decl("UTF-16"));
    case 6:
    case 7:
      return decl(kOtherEncodings[(which * 2 + choice - 6) % kOtherCount]);
    default:
      return {};
  }
}

// The text run after the `nth` ">" of `body` (counted from 1, cycling), with
// its plain text (without references and line ends, which end a run early)
// repeated in front of it until the run ends a few bytes before or after the
// cut (or the second cut): what the run holds meets the cut.
std::string expandRun(std::string body, const Extension& ext) {
  std::vector<std::size_t> closes;
  for (std::size_t at = 0; at < body.size(); ++at) {
    if (body[at] == '>') closes.push_back(at + 1);
  }
  const std::size_t start = closes.empty() ? 0 : closes[(ext.run - 1) % closes.size()];
  const std::size_t end = std::min(body.find('<', start), body.size());
  const std::string original = body.substr(start, end - start);
  std::string unit;
  for (char c : original) {
    if (kRunBreakers.find(c) == std::string_view::npos) unit += c;
  }
  if (unit.empty()) unit = kFiller;
  const std::size_t cuts = (ext.mode & Extension::kTwoCuts) != 0 ? 2 : 1;
  const std::size_t target = cuts * kRunCut + ext.length * 4 - 512;
  std::string run;
  while (run.size() + original.size() < target) run += unit;
  return body.insert(start, run);
}

bool isNameStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_' || c == ':';
}

bool isNameChar(char c) {
  return isNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.';
}

void addName(std::vector<std::string>& names, std::string_view text, std::size_t at) {
  if (names.size() >= Extension::kMaxRules || at >= text.size() || !isNameStart(text[at])) return;
  std::size_t end = at;
  while (end < text.size() && isNameChar(text[end])) ++end;
  const std::string name(text.substr(at, end - at));
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// The element names of `body` and the values of its name attributes (the
// names of meta elements), in order of appearance.
std::vector<std::string> namesIn(std::string_view body) {
  constexpr std::string_view kNameAttribute = "name=\"";
  std::vector<std::string> names;
  for (std::size_t at = body.find('<'); at != std::string_view::npos; at = body.find('<', at + 1)) {
    addName(names, body, at + 1);
  }
  for (std::size_t at = body.find(kNameAttribute); at != std::string_view::npos;
       at = body.find(kNameAttribute, at + 1)) {
    addName(names, body, at + kNameAttribute.size());
  }
  return names;
}

// One rule element: the low four bits of `byte` choose its kind, the high
// four the name it is for (past the names found, the name in upper case).
std::string ruleFor(uint8_t byte, const std::vector<std::string>& names) {
  const unsigned pick = byte >> 4;
  std::string name = names.empty() ? std::string("a") : names[pick % names.size()];
  if (!names.empty() && (pick / names.size()) % 2 == 1) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  const std::string tag = "xmltag=\"" + name + "\"";
  switch (byte & 15u) {
    case 0:
      return "<ignore " + tag + "/>";
    case 1:
      return "<ignore xmltag=\"*\"/>";
    case 2:
      return "<preserve " + tag + "/>";
    case 3:
      return "<suppress " + tag + "/>";
    case 4:
      return "<noindex " + tag + "/>";
    case 5:
      return "<paragraph " + tag + "/>";
    case 6:
      return "<paragraph xmltag=\"/" + name + "\"/>";
    case 7:
      return "<sentence " + tag + "/>";
    case 8:
      return "<sentence xmltag=\"/" + name + "\"/>";
    case 9:
      return "<zone " + tag + " zonename=\"Z" + name + "\"/>";
    case 10:
      return "<zone " + tag + "/>";
    case 11:
      return "<field " + tag + "/>";
    case 12:
      return "<field " + tag + " fieldname=\"shared\" index=\"override\"/>";
    case 13:
      return "<field index=\"override\" " + tag + "/>";
    case 14:
      return "<noindex/>";  // passed over by the load
    default:
      return "<ignore class=\"x\" " + tag + "/>";  // passed over: xmltag is not first
  }
}

std::string styleFor(const Extension& ext, std::string_view body) {
  const std::vector<std::string> names = namesIn(body);
  std::string style = "<style.xml version=\"1\">\n";
  for (uint8_t byte : ext.rules) style += " " + ruleFor(byte, names) + "\n";
  return style + "</style.xml>\n";
}

// A stream with the rules loaded, renewed now and then so that the host's
// ledger stays small; its ledger is checked before it goes.
// The stream's counted blocks but the encoding tables, which it keeps for its
// next document by design.
int32_t ownBlocks(tstrhost::Stream& stream) {
  const xmlCbs* context = fuzz::contextOf(stream);
  return context->allocCount - encodingCacheBlocks(context);
}

class RuledStream {
 public:
  explicit RuledStream(const fuzz::ScratchDir& dir) : dir_(dir) {}
  ~RuledStream() { retire(); }

  tstrhost::Stream& get() {
    if (stream_ == nullptr || ++uses_ > kUsesPerStream) {
      retire();
      stream_ = std::make_unique<tstrhost::Stream>(fuzz::linkedModule(), driver_);
      fuzz::check(stream_->init(dir_.path().string().c_str()) == 0, "rules did not load");
      baseline_ = ownBlocks(*stream_);
      uses_ = 0;
    }
    return *stream_;
  }
  tstrhost::Driver& driver() { return driver_; }
  int32_t baseline() const { return baseline_; }

 private:
  void retire() {
    if (stream_ == nullptr) return;
    fuzz::check(stream_->ledgerProblems().empty(), stream_->ledgerProblems());
    stream_.reset();
  }

  const fuzz::ScratchDir& dir_;
  tstrhost::Driver driver_{fuzz::linkedModule()};
  std::unique_ptr<tstrhost::Stream> stream_;
  int uses_ = 0;
  int32_t baseline_ = 0;
};

struct Converted {
  int16_t status = 0;
  std::vector<tstrhost::RecordedToken> tokens;
  std::vector<tstrhost::ErrorRecord> errors;
};

// One TstrService over `script`; checks the hand-backs of the tokens it made
// when the stream returns them at once.
Converted serviceOnce(tstrhost::Stream& stream, tstrhost::Driver& driver,
                      std::vector<Upstream> script) {
  stream.clearTokens();
  driver.clearErrors();
  const std::size_t frees = stream.tokenFreeStatuses().size();
  stream.script(std::move(script));
  Converted out;
  out.status = stream.service();
  out.tokens = stream.tokens();
  out.errors = driver.errors();
  fuzz::checkTokenFrees(stream, frees);
  return out;
}

void checkCountedBlocks(tstrhost::Stream& stream, int32_t baseline, const char* when) {
  const int32_t left = ownBlocks(stream) - baseline;
  fuzz::check(left == 0, std::string("counted blocks left ") + when + ": " + std::to_string(left));
}

Converted convert(RuledStream& ruled, std::vector<Upstream> script) {
  tstrhost::Stream& stream = ruled.get();
  Converted out = serviceOnce(stream, ruled.driver(), std::move(script));
  checkCountedBlocks(stream, ruled.baseline(), "after a document");
  return out;
}

bool isWhiteSpaceMarkup(const tstrhost::RecordedToken& token) {
  if (!token.made || token.kind != TSTR_TOK_MARKUP) return false;
  return token.text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The tokens as lines, with white space outside the root element joined into
// one markup token (the parser reports it in pieces that depend on its input)
// and the trailing white space dropped.
std::string normalised(const Converted& converted) {
  std::vector<std::string> lines;
  std::string space;
  bool inSpace = false;
  for (const auto& token : converted.tokens) {
    if (isWhiteSpaceMarkup(token)) {
      space += token.text;
      inSpace = true;
      continue;
    }
    if (inSpace) lines.push_back("markup " + tstrhost::escapeBytes(space));
    space.clear();
    inSpace = false;
    lines.push_back(tstrhost::renderToken(token));
  }
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out + tstrhost::renderErrors(converted.errors);
}

struct Fixture {
  fuzz::ScratchDir rules;
  fuzz::ScratchDir files;
  fuzz::ScratchDir inputRules;  // style.xml built from the input
  fuzz::ScratchDir noRules;     // no style.xml
  RuledStream pieces{rules};
  RuledStream whole{rules};
  tstrhost::Driver driver{fuzz::linkedModule()};

  Fixture() { rules.write("style.xml", hardening::kEveryRuleStyle); }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

// How the document goes to the filter, as the header bytes say.
struct Delivery {
  bool lines = false;
  bool file = false;
  bool inPieces = false;  // text tokens cut as bytes 1 to 3 say
  tstrhost::End end = tstrhost::End::kEofToken;
};

std::vector<Upstream> scriptFor(const std::string& doc, const uint8_t* data,
                                const Delivery& delivery) {
  if (delivery.file) {
    const auto path = fixture().files.write("doc.xml", doc);
    return tstrhost::deliverFile(path.string(), data[1] % 8u, 0, delivery.end);
  }
  if (delivery.lines) return tstrhost::deliverLines(doc, delivery.end);
  if (!delivery.inPieces) return tstrhost::deliverWhole(doc, delivery.end);
  // Long documents are cut in longer pieces, so that no input makes more
  // than a few thousand tokens.
  const std::size_t scale = 1 + doc.size() / 4096;
  std::vector<std::size_t> cuts;
  const std::size_t lengths[3] = {scale * data[1], scale * (data[2] != 0 ? data[2] : data[1]),
                                  scale * (data[3] != 0 ? data[3] : data[1])};
  for (std::size_t at = 0, i = 0; at < doc.size(); ++i) {
    at += lengths[i % 3];
    if (at < doc.size()) cuts.push_back(at);
  }
  return tstrhost::deliverBytes(doc, cuts, delivery.end);
}

// A document in pieces converts as the same document in one token.
void checkSameAsWhole(const Converted& pieces, const Converted& whole) {
  fuzz::check(whole.status == 0, "a document parsed in pieces but not whole");
  const std::string a = normalised(pieces);
  const std::string b = normalised(whole);
  if (a != b) fuzz::fail("pieces and whole differ:\n--- pieces\n" + a + "--- whole\n" + b);
}

void runFixedRules(const std::string& doc, const uint8_t* data, const Delivery& delivery) {
  Fixture& f = fixture();
  const Converted pieces = convert(f.pieces, scriptFor(doc, data, delivery));
  const bool complete = pieces.status == 0 && delivery.end == tstrhost::End::kEofToken;
  if (complete) fuzz::checkZonesNest(pieces.tokens);
  if (delivery.inPieces && complete) {
    checkSameAsWhole(pieces, convert(f.whole, tstrhost::deliverWhole(doc, delivery.end)));
  }
}

int16_t loadRules(tstrhost::Stream& stream, bool withRules) {
  const fuzz::ScratchDir& dir = withRules ? fixture().inputRules : fixture().noRules;
  return stream.init(dir.path().string().c_str());
}

// The document on a stream of its own: first as the delivery says, then
// whole, with the tokens of the first held, and the stream freed and made
// again on the same object before they return, as the mode says.
void runInputRules(const std::string& doc, const uint8_t* data, const Delivery& delivery,
                   const Extension& ext) {
  Fixture& f = fixture();
  const bool withRules = !ext.rules.empty();
  const bool hold = (ext.mode & Extension::kHoldFirst) != 0;
  const bool renew = hold && (ext.mode & Extension::kRenew) != 0;
  tstrhost::Stream stream(fuzz::linkedModule(), f.driver,
                          hold ? ReleasePolicy::kHold : ReleasePolicy::kImmediate);
  fuzz::check(loadRules(stream, withRules) == 0, "the input's rules did not load");
  int32_t baseline = ownBlocks(stream);

  const Converted first = serviceOnce(stream, f.driver, scriptFor(doc, data, delivery));
  const bool complete = first.status == 0 && delivery.end == tstrhost::End::kEofToken;
  if (complete) fuzz::checkZonesNest(first.tokens);
  if (!hold) checkCountedBlocks(stream, baseline, "after a document");
  if (renew) {
    // The tokens held now outlive their stream; the new stream on the same
    // object counts only its own.
    f.driver.module().entries().tstrFree(stream.object());
    fuzz::check(f.driver.module().entries().tstrNew(stream.object()) == 1,
                "no stream made again on the same object");
    fuzz::check(loadRules(stream, withRules) == 0, "the rules did not load again");
    baseline = ownBlocks(stream);
  }
  if (!renew || (ext.mode & Extension::kHoldSecond) == 0) {
    stream.setReleasePolicy(ReleasePolicy::kImmediate);
  }
  const Converted whole = serviceOnce(stream, f.driver, tstrhost::deliverWhole(doc, delivery.end));
  stream.releaseHeld();
  fuzz::checkTokenFrees(stream, 0);
  checkCountedBlocks(stream, baseline, "once every token is back");
  fuzz::check(stream.ledgerProblems().empty(), stream.ledgerProblems());
  if (delivery.inPieces && complete) checkSameAsWhole(first, whole);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  const unsigned options = data[0];
  Delivery delivery;
  delivery.lines = (options & kLinesBit) != 0;
  delivery.file = (options & kFileBit) != 0;
  delivery.inPieces = !delivery.file && !delivery.lines && data[1] != 0;
  delivery.end = (options & kEodBit) != 0 ? tstrhost::End::kEod : tstrhost::End::kEofToken;
  std::size_t at = kHeader;
  if ((options & kExtendedBit) == 0) {
    const std::string body(reinterpret_cast<const char*>(data + at), size - at);
    runFixedRules(declaration(options & kDeclarationBits, data[3]) + body, data, delivery);
    return 0;
  }

  if (size < at + Extension::kFixed) return 0;
  Extension ext;
  ext.mode = data[at];
  ext.run = data[at + 1];
  ext.length = data[at + 2];
  const std::size_t ruleCount = data[at + 3] % (Extension::kMaxRules + 1);
  at += Extension::kFixed;
  if (size < at + ruleCount) return 0;
  ext.rules.assign(data + at, data + at + ruleCount);
  at += ruleCount;
  std::string body(reinterpret_cast<const char*>(data + at), size - at);
  fixture().inputRules.write("style.xml", styleFor(ext, body));
  if (ext.run != 0) body = expandRun(std::move(body), ext);
  runInputRules(declaration(options & kDeclarationBits, data[3]) + body, data, delivery, ext);
  return 0;
}
