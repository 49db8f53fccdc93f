// format_outline.cpp - a quick look at a document: its zones as a tree, each
// with its own text shortened, then the fields. Each zone keeps only the
// start of its text, and its line is printed as soon as that is known; the
// lines under it wait in a buffer that spills to a temporary file, so any
// document takes bounded memory.
#include <memory>
#include <vector>

#include "formats.h"
#include "spill_buffer.h"
#include "report.h"
#include "text_display.h"

namespace fltxml {
namespace {

constexpr std::size_t kTextLimit = 60;
// Text kept per zone: enough to squeeze white space and still fill the limit.
constexpr std::size_t kTextKept = 16 * kTextLimit;
constexpr std::string_view kIndent = "  ";

// An open zone. Its line waits for its text, which is known when the zone
// ends or has kept kTextKept bytes; until then the lines of its closed
// descendants wait in `after`, since they follow its own.
struct Zone {
  std::string name;
  std::string attributes;  // `name="value"` for each attribute
  std::string text;        // the zone's own text, children's text left out
  std::size_t depth = 0;
  bool childSinceText = false;
  bool written = false;  // its line has gone to `after` of an open ancestor or out
  SpillBuffer after;
};

class Outline : public Formatter {
 public:
  Outline(bool header, bool ascii)
      : header_(header), escape_(ascii ? Escape::kAscii : Escape::kListing) {}

  void begin(const Input& input, DocumentWriter&) override {
    name_ = input.name;
    open_.clear();
    waiting_.clear();
    // The document itself: its line is the header and the text outside any zone.
    open_.push_back(std::make_unique<Zone>());
    waiting_.push_back(0);
    fields_.clear();
  }

  void token(const tstrhost::TokenView& token, DocumentWriter& writer) override {
    if (!token.made()) return;
    switch (token.kind) {
      case TSTR_TOK_ZONE:
        if (token.zoneBegins()) {
          auto zone = std::make_unique<Zone>();
          zone->name = displayText(token.name(), escape_);
          zone->depth = open_.size() - 1;
          open_.back()->childSinceText = true;
          waiting_.push_back(open_.size());
          open_.push_back(std::move(zone));
        } else if (open_.size() > 1) {
          if (!open_.back()->written) place(writer);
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
        if (zone.text.size() >= kTextKept && !zone.written) place(writer);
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
    for (; open_.size() > 1; open_.pop_back()) {
      if (!open_.back()->written) place(writer);
    }
    if (!open_.back()->written) place(writer);
    std::string& out = writer.buffer();
    if (!fields_.empty()) out += "fields:\n" + fields_;
    open_.clear();
    waiting_.clear();
  }

 private:
  // The line of the innermost open zone, now that its text is known.
  std::string lineOf(const Zone& zone) const {
    const std::string text = shortened(zone.text, kTextLimit);
    std::string line;
    if (&zone == open_.front().get()) {
      if (header_) line += "== " + displayName(name_) + "\n";
      if (!text.empty()) line += "(outside any zone)  \"" + displayText(text, escape_) + "\"\n";
      return line;
    }
    for (std::size_t i = 0; i < zone.depth; ++i) line += kIndent;
    line += zone.name;
    if (!zone.attributes.empty()) line += " [" + zone.attributes + "]";
    if (!text.empty()) line += "  \"" + displayText(text, escape_) + "\"";
    line += "\n";
    return line;
  }

  // Places the line of the innermost open zone, and the lines that waited
  // for it, after the line of the nearest open zone still waiting, or out.
  void place(DocumentWriter& writer) {
    Zone& zone = *open_.back();
    zone.written = true;
    waiting_.pop_back();
    const std::string line = lineOf(zone);
    if (waiting_.empty()) {
      writer.buffer() += line;
      writer.maybeFlush();
      zone.after.drain([&writer](std::string_view bytes) {
        writer.buffer().append(bytes);
        writer.maybeFlush();
      });
      return;
    }
    SpillBuffer& to = open_[waiting_.back()]->after;
    to.append(line);
    to.appendFrom(zone.after);
  }

  bool header_;
  Escape escape_;
  std::string name_;
  std::vector<std::unique_ptr<Zone>> open_;  // the document, then the open zones
  std::vector<std::size_t> waiting_;         // places in open_ of zones whose line waits
  std::string fields_;
};

}  // namespace

std::unique_ptr<Formatter> makeOutline(bool header, bool ascii) {
  return std::make_unique<Outline>(header, ascii);
}

}  // namespace fltxml
