// format_outline.cpp - a quick look at a document: its zones as a tree, each
// with its own text shortened, then the fields. The tree is printed when the
// document ends; each zone keeps only the start of its text.
#include <memory>
#include <vector>

#include "formats.h"
#include "report.h"
#include "text_display.h"

namespace fltxml {
namespace {

constexpr std::size_t kTextLimit = 60;
// Text kept per zone: enough to squeeze white space and still fill the limit.
constexpr std::size_t kTextKept = 16 * kTextLimit;
constexpr std::string_view kIndent = "  ";

struct Zone {
  std::string name;
  std::string attributes;  // `name="value"` for each attribute
  std::string text;        // the zone's own text, children's text left out
  bool childSinceText = false;
  std::vector<std::unique_ptr<Zone>> children;
};

class Outline : public Formatter {
 public:
  Outline(bool header, bool ascii)
      : header_(header), escape_(ascii ? Escape::kAscii : Escape::kListing) {}

  void begin(const Input& input, DocumentWriter&) override {
    name_ = input.name;
    document_ = std::make_unique<Zone>();
    open_ = {document_.get()};
    fields_.clear();
  }

  void token(const tstrhost::TokenView& token, DocumentWriter&) override {
    if (!token.made()) return;
    switch (token.kind) {
      case TSTR_TOK_ZONE:
        if (token.zoneBegins()) {
          auto zone = std::make_unique<Zone>();
          zone->name = displayText(token.name(), escape_);
          open_.back()->childSinceText = true;
          open_.back()->children.push_back(std::move(zone));
          open_.push_back(open_.back()->children.back().get());
        } else if (open_.size() > 1) {
          open_.pop_back();
        }
        break;
      case TSTR_TOK_ZONEATTR: {
        std::string& attributes = open_.back()->attributes;
        if (!attributes.empty()) attributes += ' ';
        attributes +=
            displayText(token.name(), escape_) + "=\"" + displayText(token.value(), escape_) + "\"";
        break;
      }
      case TSTR_TOK_TEXT: {
        // Pieces on either side of a child zone are kept apart by a space.
        Zone& zone = *open_.back();
        if (zone.text.size() >= kTextKept) break;
        if (zone.childSinceText && !zone.text.empty()) zone.text += ' ';
        zone.childSinceText = false;
        zone.text.append(token.text.substr(0, kTextKept));
        break;
      }
      case TSTR_TOK_FIELD:
        fields_ += std::string(kIndent) + displayText(token.name(), escape_) + " = \"" +
                   displayText(token.value(), escape_) + "\"" +
                   (token.fieldOverrides() ? " (override)" : "") + "\n";
        break;
      default:
        break;
    }
  }

  void end(const DocumentResult&, DocumentWriter& writer) override {
    std::string& out = writer.buffer();
    if (header_) out += "== " + displayName(name_) + "\n";
    const std::string outside = shortened(document_->text, kTextLimit);
    if (!outside.empty()) out += "(outside any zone)  \"" + displayText(outside, escape_) + "\"\n";
    for (const auto& zone : document_->children) print(*zone, 0, writer);
    if (!fields_.empty()) out += "fields:\n" + fields_;
    document_.reset();
    open_.clear();
  }

 private:
  void print(const Zone& zone, std::size_t depth, DocumentWriter& writer) const {
    std::string& out = writer.buffer();
    for (std::size_t i = 0; i < depth; ++i) out += kIndent;
    out += zone.name;
    if (!zone.attributes.empty()) out += " [" + zone.attributes + "]";
    const std::string text = shortened(zone.text, kTextLimit);
    if (!text.empty()) out += "  \"" + displayText(text, escape_) + "\"";
    out += "\n";
    writer.maybeFlush();
    for (const auto& child : zone.children) print(*child, depth + 1, writer);
  }

  bool header_;
  Escape escape_;
  std::string name_;
  std::unique_ptr<Zone> document_;
  std::vector<Zone*> open_;
  std::string fields_;
};

}  // namespace

std::unique_ptr<Formatter> makeOutline(bool header, bool ascii) {
  return std::make_unique<Outline>(header, ascii);
}

}  // namespace fltxml
