// format_html.cpp - a picture of a document: one self-contained HTML page
// (no script, no style or font from outside) per document, the token stream
// drawn as nested, labelled zone boxes with their attributes, text as it
// reads, markup greyed, breaks marked, NoIndex shaded, and a table of the
// fields. Standard output gets the path of each page.
#include <cerrno>
#include <filesystem>

#include "tstr/flt_xml.h"
#include "formats.h"
#include "platform.h"
#include "report.h"
#include "text_display.h"

namespace fltxml {
namespace {

// Builds a page in memory as tokens arrive and writes it out whenever at least 64 KiB have
// gathered. One formatter serves the documents in turn, with begin, then token for each token,
// then end; begin resets what the document before it left behind. Field rows are collected apart
// from the body, because their table follows it. A zone's label stays open while its attributes
// come in, and the depth count lets end close the zones that are still open.
constexpr std::size_t kPageBatch = std::size_t{64} * 1024;

// isOwnPage compares these bytes with the head of an existing file, so after a change here pages
// written earlier are no longer recognised. The policy forbids loading anything and makes an
// exception for inline style, which the style block needs.
constexpr const char kPageStart[] = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<title>)";

// The title begins with the tool's name: a page that starts so is one the
// tool wrote, and may be written over.
constexpr const char kPageTitle[] = "fltxml: ";

// Begins by closing the title, which kPageStart leaves open so that the document's name can be put
// in between.
constexpr const char kPageStyle[] = R"(</title>
<style>
body { font: 14px/1.5 sans-serif; margin: 1em 2em; color: #111; }
h1 { font-size: 1.2em; } .status { font-weight: normal; color: #555; }
.zone { border: 1px solid #7a8fb0; border-radius: 4px; margin: 4px 0 4px 1em; padding: 2px 6px; }
.zone > .label { font: 12px monospace; color: #1f3f7a; }
.attr { color: #7a4a00; margin-left: .6em; }
.noindex { background: #e4e4e4; border-style: dashed; }
.text { white-space: pre-wrap; }
.markup { white-space: pre-wrap; color: #999; font: 12px monospace; }
.para, .sent { color: #b00; font-weight: bold; margin: 0 .2em; }
.error { color: #b00; }
table { border-collapse: collapse; margin-top: 1em; }
td, th { border: 1px solid #bbb; padding: 2px 8px; text-align: left; vertical-align: top; }
</style></head><body>
)";

constexpr const char kParaMark[] = "<span class=\"para\" title=\"paragraph break\">&para;</span>";
constexpr const char kSentMark[] = "<span class=\"sent\" title=\"sentence break\">|</span>";

// Bytes as HTML text: controls escaped as the listing escapes them, then the
// characters that HTML gives a meaning.
void appendHtml(std::string& out, std::string_view bytes) {
  // Controls are escaped first, and the result is then translated one character at a time, so an
  // ampersand added here is not translated again: a<b becomes a&lt;b.
  for (const char c : displayText(bytes, Escape::kText)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
        break;
    }
  }
}

}  // namespace

std::string htmlPagePath(const std::string& path, std::size_t index, std::size_t documents) {
  if (documents <= 1) return path;
  const std::filesystem::path given(path);
  std::filesystem::path numbered = given;
  // Only the file name changes and the directory stays. The index counts from 0 and the pages from
  // 1: out/page.html with index 1 of 3 documents gives out/page-2.html.
  numbered.replace_filename(given.stem().string() + "-" + std::to_string(index + 1) +
                            given.extension().string());
  return numbered.string();
}

bool isOwnPage(const std::string& path) {
  const std::string head = std::string(kPageStart) + kPageTitle;
  const int fd = platform::openForReading(path);
  // A file that is missing or cannot be opened gives false as well, so false does not prove that a
  // foreign file is there.
  if (fd < 0) return false;
  std::string found(head.size(), '\0');
  std::size_t got = 0;
  // A read may deliver less than was asked for, so it is repeated until the whole head is there. A
  // file shorter than the head ends the loop early and is not taken for a page.
  while (got < found.size()) {
    const long long n = platform::readSome(fd, found.data() + got, found.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  platform::closeFile(fd);
  return got == head.size() && found == head;
}

namespace {

// Owns the descriptor of the page being written. Failures are thrown as OutputError, and the
// destructor closes a page that end did not reach.
class Html : public Formatter {
 public:
  Html(std::string path, std::size_t documents) : path_(std::move(path)), documents_(documents) {}
  ~Html() override { closePage(); }

  void begin(const Input& input, DocumentWriter&) override {
    page_ = htmlPagePath(path_, input.index, documents_);
    // Never through a link, never into a FIFO or device.
    fd_ = platform::openForWriting(page_, platform::FileAccess::kShared);
    platform::FileStatus status;
    // The opened file is examined and not its path, so the answer holds for the very file that
    // will be written.
    if (fd_ < 0 || !platform::statOpen(fd_, &status) ||
        status.kind != platform::FileKind::kRegular) {
      // Taken before closePage, since closing may change errno. A file that opened but is not a
      // regular one has no error of its own and gets EINVAL.
      const int error = fd_ < 0 ? errno : EINVAL;
      closePage();
      throw OutputError(displayName(page_) + ": " + platform::errorText(error));
    }
    name_ = input.name;
    depth_ = 0;
    labelOpen_ = false;
    fields_.clear();
    // Assigned and not appended, which drops anything left from a page that broke off.
    out_ = kPageStart;
    out_ += kPageTitle;
    appendHtml(out_, name_);
    out_ += kPageStyle;
    out_ += "<h1>";
    appendHtml(out_, name_);
    out_ += "</h1>\n<div class=\"document\">\n";
  }

  void token(const tstrhost::TokenView& token, DocumentWriter&) override {
    if (!token.made()) return;
    // Attributes belong inside the label, so any other made token closes it first. For a zone that
    // ends at once, the label's div is thus closed before the zone's.
    if (token.kind != TSTR_TOK_ZONEATTR) closeLabel();
    switch (token.kind) {
      case TSTR_TOK_ZONE:
        if (token.zoneBegins()) {
          const bool noIndex = token.name() == FLT_XML_NOINDEX_ZONE;
          out_ += noIndex ? "<div class=\"zone noindex\">" : "<div class=\"zone\">";
          out_ += "<div class=\"label\">";
          appendHtml(out_, token.name());
          labelOpen_ = true;
          ++depth_;
        } else if (depth_ > 0) {
          out_ += "</div>\n";
          --depth_;
        }
        break;
      case TSTR_TOK_ZONEATTR:
        // An attribute that does not follow the start of a zone has no label to go into and is
        // dropped.
        if (!labelOpen_) break;
        out_ += "<span class=\"attr\">";
        appendHtml(out_, token.name());
        out_ += "=&quot;";
        appendHtml(out_, token.value());
        out_ += "&quot;</span>";
        break;
      case TSTR_TOK_TEXT:
        out_ += "<span class=\"text\">";
        appendHtml(out_, token.text);
        out_ += "</span>";
        break;
      case TSTR_TOK_MARKUP:
        out_ += "<span class=\"markup\">";
        appendHtml(out_, token.text);
        out_ += "</span>";
        break;
      case TSTR_TOK_PARA:
        out_ += kParaMark;
        break;
      case TSTR_TOK_SENT:
        out_ += kSentMark;
        break;
      case TSTR_TOK_FIELD:
        // Goes to the separate buffer, which is not written in batches and so grows with the
        // fields until the end of the document.
        fields_ += "<tr><td>";
        appendHtml(fields_, token.name());
        fields_ += "</td><td class=\"text\">";
        appendHtml(fields_, token.value());
        fields_ +=
            token.fieldOverrides() ? "</td><td>override</td></tr>\n" : "</td><td></td></tr>\n";
        break;
      default:
        break;
    }
    if (out_.size() >= kPageBatch) writeOut();
  }

  void end(const DocumentResult& result, DocumentWriter& writer) override {
    closeLabel();
    // Closes zones that never got an end token, for instance when conversion stopped midway: with
    // a depth of 2, two tags are added before the one for the document's div.
    for (; depth_ > 0; --depth_) out_ += "</div>";
    out_ += "\n</div>\n";
    if (!result.converted()) {
      out_ += "<p class=\"error\">";
      appendHtml(out_, result.error.message);
      out_ += "</p>\n";
    }
    out_ += "<table class=\"fields\"><tr><th>field</th><th>value</th><th></th></tr>\n";
    out_ += fields_;
    out_ += "</table>\n</body></html>\n";
    writeOut();
    const bool closed = platform::closeFile(fd_);
    // Cleared before the result is tested, so that the destructor does not close the same
    // descriptor again after the throw.
    fd_ = -1;
    if (!closed) throw OutputError(displayName(page_) + ": " + platform::errorText(errno));
    // Reached only when everything was written and closed, so a listed path stands for a finished
    // page.
    writer.buffer() += displayName(page_) + "\n";
  }

 private:
  void closeLabel() {
    if (!labelOpen_) return;
    out_ += "</div>";
    labelOpen_ = false;
  }
  void writeOut() {
    // This view points into out_, which must stay unchanged until the loop is done.
    std::string_view bytes = out_;
    while (!bytes.empty()) {
      const long long n = platform::writeSome(fd_, bytes.data(), bytes.size());
      // A write that takes no bytes counts as a full disk; going on would repeat it forever.
      if (n <= 0)
        throw OutputError(displayName(page_) + ": " + platform::errorText(n < 0 ? errno : ENOSPC));
      // A write may take only part of the bytes; the rest goes into the next round.
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    out_.clear();
  }
  // May be called more than once: -1 marks that no page is open.
  void closePage() {
    if (fd_ >= 0) platform::closeFile(fd_);
    fd_ = -1;
  }

  std::string path_;
  std::size_t documents_;
  std::string page_;
  std::string name_;
  int fd_ = -1;
  std::size_t depth_ = 0;
  bool labelOpen_ = false;
  std::string out_;
  std::string fields_;
};

}  // namespace

std::unique_ptr<Formatter> makeHtml(const std::string& path, std::size_t documents) {
  return std::make_unique<Html>(path, documents);
}

}  // namespace fltxml
