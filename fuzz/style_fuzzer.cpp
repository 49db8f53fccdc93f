// style.xml bytes, then a fixed document converted under whatever they gave.
// Input that begins with "P" is made into rules by pattern instead: each
// further line is the match pattern of one `rule` element (escaped for XML),
// its first byte choosing what the rule does, under a root that declares two
// prefixes; the document then also has namespaces and nested records to meet.
//
// Checks: the load ends in 0 or -2; a load that gives no rules leaves no
// counted block behind; the document converts completely, its zones nest,
// and its counted blocks all come back.
#include <cstdint>
#include <string>

#include "core/encoding_table.h"
#include "fuzz_support.h"
#include "hardening/support/documents.h"

namespace {

constexpr std::string_view kPatternDocument =
    "<rss xmlns:x=\"X\" xmlns=\"D\"><channel><title>F</title><item a=\"1\"><x:p id=\"i\">p"
    "<x:div class=\"nav menu\">n</x:div></x:p><item><title xmlns=\"X\">t</title></item>"
    "<meta name=\"title\" content=\"m\"/></item></channel></rss>";

// What the rule of one line does, by its first byte.
constexpr const char* kPatternActions[] = {
    "zone=\"Z\"",
    "zone=\"\"",
    "field=\"f\"",
    "field=\"f\" value=\"@id\" index=\"override\"",
    "field=\"g\" value=\"@a\"",
    "record=\"yes\"",
    "suppress=\"yes\"",
    "ignore=\"yes\"",
    "preserve=\"yes\"",
    "noindex=\"yes\"",
    "paragraph=\"both\" sentence=\"start\"",
    "record=\"yes\" field=\"r\"",
};

std::string xmlEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A style.xml of rules by pattern, one per line of `text`.
std::string patternStyle(std::string_view text) {
  std::string style = "<style.xml xmlns:h=\"X\" xmlns:d=\"D\">";
  if (!text.empty() && text[0] == '*') style += "<ignore xmltag=\"*\"/>";
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty()) continue;
    const auto action = static_cast<unsigned char>(line[0]) % std::size(kPatternActions);
    style += "<rule match=\"" + xmlEscaped(line.substr(1)) + "\" " + kPatternActions[action] + "/>";
  }
  return style + "<field xmltag=\"title\" fieldname=\"T\"/></style.xml>";
}

struct Fixture {
  fuzz::ScratchDir dir;
  tstrhost::Driver driver{fuzz::linkedModule()};
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& f = fixture();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool patterns = !input.empty() && input[0] == 'P';
  const std::string style = patterns ? patternStyle(input.substr(1)) : std::string(input);
  f.dir.write("style.xml", style);
  tstrhost::Stream stream(fuzz::linkedModule(), f.driver);
  f.driver.clearErrors();
  const int16_t loaded = stream.init(f.dir.path().string().c_str());
  fuzz::check(loaded == 0 || loaded == -2, "style load returned " + std::to_string(loaded));
  xmlCbs* context = fuzz::contextOf(stream);
  fuzz::check(context->parser == nullptr && context->zoneStack == nullptr &&
                  context->zoneDepth == 0 && context->status == 0,
              "the load left document state behind");
  if (context->styleRules == nullptr) {
    fuzz::check(context->stylePath == nullptr, "stylePath kept without rules");
    // The encoding tables of its style.xml stay with the stream by design.
    fuzz::check(context->allocCount - encodingCacheBlocks(context) == 1,
                "a failed load left counted blocks");
  }
  const int32_t withRules = context->allocCount;

  stream.script(tstrhost::deliverWhole(hardening::kRichDocument));
  fuzz::check(stream.service() == 0, "the fixed document did not convert");
  fuzz::checkZonesNest(stream.tokens());
  fuzz::checkTokenFrees(stream, 0);
  fuzz::check(context->allocCount == withRules, "counted blocks left after the document");
  fuzz::check(stream.ledgerProblems().empty(), stream.ledgerProblems());
  if (patterns) {
    stream.clearTokens();
    stream.script(tstrhost::deliverWhole(kPatternDocument));
    fuzz::check(stream.service() == 0, "the namespace document did not convert");
    fuzz::checkZonesNest(stream.tokens());
    fuzz::checkTokenFrees(stream, 0);
    fuzz::check(context->allocCount == withRules, "counted blocks left after the document");
    fuzz::check(stream.ledgerProblems().empty(), stream.ledgerProblems());
  }
  return 0;
}
