// format_lines.cpp - the line-based forms: the listing, counts, text, fields
// and quiet; and the choice of a form.
#include <cstdio>

#include "tstr/flt_xml.h"
#include "formats.h"
#include "listing_line.h"
#include "report.h"
#include "text_display.h"
#include "tool_messages.h"

namespace fltxml {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kHeader = "== ";
constexpr std::string_view kFieldJoin = "<>";

// Shared by the listing and the fields form, which call it from begin(), ahead of any token, and
// only when their header flag is set.
void appendHeader(std::string& out, std::string_view name) {
  out += kHeader;
  out += displayName(name);
  out += '\n';
}

// One token a line, as the help text describes.
class Listing : public Formatter {
 public:
  Listing(bool header, bool ascii)
      : header_(header), escape_(ascii ? Escape::kAscii : Escape::kListing) {}

  void begin(const Input& input, DocumentWriter& out) override {
    if (header_) appendHeader(out.buffer(), input.name);
  }

  void token(const tstrhost::TokenView& token, DocumentWriter& writer) override {
    ShownLine out(writer);
    line(out, token);
  }

 private:
  // The listing's line in place in the writer's room, shown as `escape_` says.
  struct Line {
    // A reference to the caller's ShownLine, so a Line must not outlive the call to line() that
    // makes it.
    ShownLine& out;
    Escape escape;

    void add(std::string_view bytes) { out.add(bytes); }
    void add(char c) { out.add(c); }
    // The only member that applies the escape form; both add() overloads pass their bytes on as
    // given. writeListingLine can thus fill the line without being told which escape was chosen.
    void addShown(std::string_view bytes) { out.addShown(bytes, escape); }
  };

  void line(ShownLine& out, const tstrhost::TokenView& token) const {
    Line line{out, escape_};
    tstrhost::writeListingLine(line, token, tstrhost::MarkupForm::kQuoted);
    out.add('\n');
  }

  bool header_;
  Escape escape_;
};

// Nothing but what the run reports on standard error.
class Quiet : public Formatter {
 public:
  void token(const tstrhost::TokenView&, DocumentWriter&) override {}
  bool readsTokens() const override { return false; }
};

// One line per document: its status and its tokens by kind.
class Count : public Formatter {
 public:
  void token(const tstrhost::TokenView&, DocumentWriter&) override {}
  bool readsTokens() const override { return false; }
  // The figures come from the result's counts, not from token(), which is why readsTokens() can
  // answer false.
  void end(const DocumentResult& result, DocumentWriter& writer) override {
    std::string& out = writer.buffer();
    out += displayName(result.name);
    out += ": ";
    out += result.converted() ? say::kConverted : say::kFailed;
    out += ", " + std::to_string(result.counts.total()) + " tokens:";
    // The index doubles as the TokenClass value, so className() and byClass must keep the same
    // order. Classes with a count of zero are printed too, which gives each document's line the
    // same columns.
    for (std::size_t i = 0; i < kMadeClasses; ++i) {
      out += ' ';
      out += className(static_cast<TokenClass>(i));
      out += ' ' + std::to_string(result.counts.byClass[i]);
    }
    out += '\n';
  }
};

// The text as the index reads it, one document after another.
class Text : public Formatter {
 public:
  explicit Text(bool terminal) : terminal_(terminal) {}
  void begin(const Input&, DocumentWriter&) override {
    text_.reset();
    // Starting as a newline means that a document without indexed text prints nothing at all, not
    // an empty line.
    lastByte_ = '\n';
  }
  void token(const tstrhost::TokenView& token, DocumentWriter& writer) override {
    // Called for each token, even those that print nothing, because textOf() also follows the
    // zones that switch indexing off and on.
    const std::string_view text = text_.textOf(token);
    // Also guards text.back() below, which needs at least one byte.
    if (text.empty()) return;
    if (terminal_) {
      appendDisplay(writer.buffer(), text, Escape::kText);
    } else {
      writer.buffer().append(text);
    }
    lastByte_ = text.back();
  }
  void end(const DocumentResult&, DocumentWriter& writer) override {
    // Ends an unfinished last line so that the next document starts on its own: "abc" gains a
    // newline, "abc\n" stays as it is.
    if (lastByte_ != '\n') writer.buffer() += '\n';
  }

 private:
  bool terminal_;
  IndexedText text_;
  char lastByte_ = '\n';
};

// One line per field: NAME=VALUE.
class Fields : public Formatter {
 public:
  explicit Fields(bool header) : header_(header) {}
  void begin(const Input& input, DocumentWriter& out) override {
    if (header_) appendHeader(out.buffer(), input.name);
  }
  void token(const tstrhost::TokenView& token, DocumentWriter& writer) override {
    if (!token.made() || token.kind != TSTR_TOK_FIELD) return;
    std::string& out = writer.buffer();
    appendDisplay(out, token.name(), Escape::kListing);
    out += '=';
    // The value is printed whole: occurrences joined with "<>" stay on one line and are not split
    // by fieldValues().
    appendDisplay(out, token.value(), Escape::kListing);
    out += '\n';
  }

 private:
  bool header_;
};

}  // namespace

std::string_view IndexedText::textOf(const tstrhost::TokenView& token) {
  if (!token.made()) return {};
  if (token.kind == TSTR_TOK_ZONE && token.name() == FLT_XML_NOINDEX_ZONE) {
    // A depth, not a flag, so nested zones of this name work: begin, begin, end leaves 1, and text
    // stays out until the second end. Markers that neither begin nor end a zone leave it alone.
    noIndexDepth_ += token.zoneBegins() ? 1 : token.zoneEnds() ? -1 : 0;
    return {};
  }
  if (token.kind != TSTR_TOK_TEXT || noIndexDepth_ > 0) return {};
  // A view of the token's own text, not a copy.
  return token.text;
}

// The views point into the caller's bytes, which must outlive the result.
std::vector<std::string_view> fieldValues(std::string_view value) {
  std::vector<std::string_view> values;
  for (std::size_t join; (join = value.find(kFieldJoin)) != std::string_view::npos;) {
    values.push_back(value.substr(0, join));
    // For "ab<>c" the join is at 2, so 4 bytes go and "c" remains.
    value.remove_prefix(join + kFieldJoin.size());
  }
  // The tail is added even when empty, so the result has one value more than there are joins: ""
  // gives one empty value, "a<>" gives "a" and "".
  values.push_back(value);
  return values;
}

std::unique_ptr<Formatter> makeListing(bool header, bool ascii) {
  return std::make_unique<Listing>(header, ascii);
}

std::unique_ptr<Formatter> makeFormatter(const ToolOptions& options,
                                         const FormatSettings& settings) {
  switch (options.form) {
    case OutputForm::kJson:
      return makeJsonLines();
    case OutputForm::kOutline:
      return makeOutline(settings.header, options.ascii);
    case OutputForm::kQuiet:
      return std::make_unique<Quiet>();
    case OutputForm::kCount:
      return std::make_unique<Count>();
    case OutputForm::kText:
      return std::make_unique<Text>(settings.stdoutIsTerminal);
    case OutputForm::kFields:
      return std::make_unique<Fields>(settings.header);
    case OutputForm::kJsonDocs:
      return makeJsonDocs();
    case OutputForm::kHtml:
      return makeHtml(options.htmlPath, settings.documents);
    // Leaves the switch for the return below, which also serves any value without a case.
    case OutputForm::kListing:
      break;
  }
  return makeListing(settings.header, options.ascii);
}

}  // namespace fltxml
