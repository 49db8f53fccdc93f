// formats.h - the printed forms of a document's tokens: the listing, JSON
// Lines, the outline, counts, text, fields, JSON documents and HTML pages.
#ifndef HOST_TOOL_FORMATS_H
#define HOST_TOOL_FORMATS_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document.h"
#include "options.h"

namespace fltxml {

/// How a run prints.
struct FormatSettings {
  bool header = false;            // several documents: listing and outline name each
  bool stdoutIsTerminal = false;  // --text escapes only for a terminal
  std::size_t documents = 0;      // --html: one page, or numbered pages
};

/// The formatter for `options.form`.
std::unique_ptr<Formatter> makeFormatter(const ToolOptions& options,
                                         const FormatSettings& settings);

/// The formatters of each form, for makeFormatter.
std::unique_ptr<Formatter> makeListing(bool header, bool ascii);
std::unique_ptr<Formatter> makeJsonLines();
std::unique_ptr<Formatter> makeJsonDocs();
std::unique_ptr<Formatter> makeOutline(bool header, bool ascii);
std::unique_ptr<Formatter> makeHtml(const std::string& path, std::size_t documents);

/// The page of document `index` of `documents`: `path` itself for one
/// document, else PATH-1.html, PATH-2.html ... (the number before the extension).
std::string htmlPagePath(const std::string& path, std::size_t index, std::size_t documents);

/// Whether the file at `path` begins as every page that fltxml writes.
bool isOwnPage(const std::string& path);

/// The text of a document as the index reads it: text tokens outside
/// NoIndex zones. Shared by --text and --json-docs.
class IndexedText {
 public:
  /// Starts a document.
  void reset() { noIndexDepth_ = 0; }
  /// The text that `token` adds, or nothing.
  std::string_view textOf(const tstrhost::TokenView& token);

 private:
  long noIndexDepth_ = 0;
};

/// The values a field token holds: its value split where the filter joined
/// occurrences with "<>".
std::vector<std::string_view> fieldValues(std::string_view value);

}  // namespace fltxml

#endif  // HOST_TOOL_FORMATS_H
