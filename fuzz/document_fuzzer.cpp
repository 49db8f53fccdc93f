// Document bytes under a rich fixed rule set.
//
// Input: byte 0 chooses an XML declaration put in front (bits 0-2: none,
// UTF-8, UTF-16 with a byte order mark, ISO-8859-1, US-ASCII, UTF-16BE
// without one) and the delivery (bit 3: line tokens, bit 4: a file token,
// bit 5: the document ends with TOK_EOD); bytes 1 to 3 give a cycle of text
// token lengths (byte 1 of 0: the whole document in one token; multiplied for
// documents over 4 KiB); the rest is the document. Checks: every upstream token comes back, every
// made token is taken back, the stream's counted blocks return to what the rules hold, zones nest
// in every complete document, and a document delivered in pieces converts exactly as when delivered
// whole.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "hardening/support/documents.h"

namespace {

using tstrhost::Upstream;

constexpr std::size_t kHeader = 4;
constexpr int kUsesPerStream = 256;  // the host keeps a record per delivered token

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

std::string declaration(unsigned choice) {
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
    default:
      return {};
  }
}

// A stream with the rules loaded, renewed now and then so that the host's
// ledger stays small; its ledger is checked before it goes.
class RuledStream {
 public:
  explicit RuledStream(const fuzz::ScratchDir& dir) : dir_(dir) {}
  ~RuledStream() { retire(); }

  tstrhost::Stream& get() {
    if (stream_ == nullptr || ++uses_ > kUsesPerStream) {
      retire();
      stream_ = std::make_unique<tstrhost::Stream>(fuzz::linkedModule(), driver_);
      fuzz::check(stream_->init(dir_.path().string().c_str()) == 0, "rules did not load");
      baseline_ = fuzz::contextOf(*stream_)->allocCount;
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

Converted convert(RuledStream& ruled, std::vector<Upstream> script) {
  tstrhost::Stream& stream = ruled.get();
  stream.clearTokens();
  ruled.driver().clearErrors();
  const std::size_t frees = stream.tokenFreeStatuses().size();
  stream.script(std::move(script));
  Converted out;
  out.status = stream.service();
  out.tokens = stream.tokens();
  out.errors = ruled.driver().errors();
  fuzz::checkTokenFrees(stream, frees);
  fuzz::check(fuzz::contextOf(stream)->allocCount == ruled.baseline(),
              "counted blocks left after a document: " +
                  std::to_string(fuzz::contextOf(stream)->allocCount - ruled.baseline()));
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
  RuledStream pieces{rules};
  RuledStream whole{rules};

  Fixture() { rules.write("style.xml", hardening::kEveryRuleStyle); }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  Fixture& f = fixture();
  const unsigned options = data[0];
  const std::string doc =
      declaration(options & 7u) +
      std::string(reinterpret_cast<const char*>(data + kHeader), size - kHeader);
  const bool lines = (options & 0x08u) != 0;
  const bool file = (options & 0x10u) != 0;
  const tstrhost::End end = (options & 0x20u) != 0 ? tstrhost::End::kEod : tstrhost::End::kEofToken;

  std::vector<Upstream> script;
  if (file) {
    const auto path = f.files.write("doc.xml", doc);
    script = tstrhost::deliverFile(path.string(), data[1] % 8u, 0, end);
  } else if (lines) {
    script = tstrhost::deliverLines(doc, end);
  } else if (data[1] == 0) {
    script = tstrhost::deliverWhole(doc, end);
  } else {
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
    script = tstrhost::deliverBytes(doc, cuts, end);
  }

  const Converted pieces = convert(f.pieces, script);
  const bool complete = pieces.status == 0 && end == tstrhost::End::kEofToken;
  if (complete) fuzz::checkZonesNest(pieces.tokens);
  // Text tokens cut anywhere make the same document as one token.
  if (!file && !lines && data[1] != 0 && complete) {
    const Converted whole = convert(f.whole, tstrhost::deliverWhole(doc, end));
    fuzz::check(whole.status == 0, "a document parsed in pieces but not whole");
    const std::string a = normalised(pieces);
    const std::string b = normalised(whole);
    if (a != b) fuzz::fail("pieces and whole differ:\n--- pieces\n" + a + "--- whole\n" + b);
  }
  return 0;
}
