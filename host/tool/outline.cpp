// outline.cpp - a quick look at a document: its zones as a tree, each with
// its own text shortened, then the fields.
#include <memory>
#include <vector>

#include "output.h"
#include "render.h"
#include "text_display.h"

namespace fltxml {
namespace {

constexpr std::size_t kTextLimit = 60;
constexpr std::string_view kIndent = "  ";
constexpr TstrWord kZoneMarkerMask = 0xffff;

struct Zone {
  std::string name;
  std::string attributes;  // ` name="value"` for each attribute
  std::string text;        // the zone's own text, children's text left out
  bool childSinceText = false;
  std::vector<std::unique_ptr<Zone>> children;
};

void print(const Zone& zone, std::size_t depth, std::string* out) {
  for (std::size_t i = 0; i < depth; ++i) *out += kIndent;
  *out += displayText(zone.name);
  if (!zone.attributes.empty()) *out += " [" + zone.attributes + "]";
  const std::string text = shortened(zone.text, kTextLimit);
  if (!text.empty()) *out += "  \"" + displayText(text) + "\"";
  *out += "\n";
  for (const auto& child : zone.children) print(*child, depth + 1, out);
}

}  // namespace

std::string formatOutline(const DocumentResult& result) {
  Zone document;  // holds the top zones and any text outside every zone
  std::vector<Zone*> open{&document};
  std::string fields;
  for (const tstrhost::RecordedToken& token : result.tokens) {
    if (!token.made) continue;
    switch (token.kind) {
      case TSTR_TOK_ZONE:
        if ((token.dataB & kZoneMarkerMask) == TSTR_ZONE_BEGIN) {
          auto zone = std::make_unique<Zone>();
          zone->name = token.name;
          open.back()->childSinceText = true;
          open.back()->children.push_back(std::move(zone));
          open.push_back(open.back()->children.back().get());
        } else if (open.size() > 1) {
          open.pop_back();
        }
        break;
      case TSTR_TOK_ZONEATTR: {
        std::string& attributes = open.back()->attributes;
        if (!attributes.empty()) attributes += ' ';
        attributes += displayText(token.name) + "=\"" + displayText(token.value) + "\"";
        break;
      }
      case TSTR_TOK_TEXT: {
        // Pieces on either side of a child zone are kept apart by a space.
        Zone& zone = *open.back();
        if (zone.childSinceText && !zone.text.empty()) zone.text += ' ';
        zone.childSinceText = false;
        zone.text += token.text;
        break;
      }
      case TSTR_TOK_FIELD: {
        const bool override = (token.flags & TSTR_FIELD_FLAG_NO_OVERRIDE) == 0;
        fields += std::string(kIndent) + displayText(token.name) + " = \"" +
                  displayText(token.value) + "\"" + (override ? " (override)" : "") + "\n";
        break;
      }
      default:
        break;
    }
  }
  std::string out;
  const std::string outside = shortened(document.text, kTextLimit);
  if (!outside.empty()) out += "(outside any zone)  \"" + displayText(outside) + "\"\n";
  for (const auto& zone : document.children) print(*zone, 0, &out);
  if (!fields.empty()) out += "fields:\n" + fields;
  return out;
}

}  // namespace fltxml
