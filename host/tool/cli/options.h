// options.h - the command line of fltxml.
#ifndef HOST_TOOL_OPTIONS_H
#define HOST_TOOL_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "upstream.h"

namespace fltxml {

/// What is printed for each document.
enum class OutputForm {
  kListing,   // one token a line
  kJson,      // JSON Lines: one object per token
  kOutline,   // zones indented by nesting, then the fields
  kQuiet,     // nothing but errors (and the summary)
  kCount,     // one line per document: status and token counts by kind
  kText,      // the text as the index reads it
  kFields,    // one line per field: name and value
  kJsonDocs,  // one JSON object per document
  kHtml,      // one HTML page per document
};

/// How a document reaches the filter.
enum class Delivery {
  kStream,  // TOK_TEXT tokens of kStreamChunkSize bytes, read as the filter asks
  kWhole,   // one TOK_TEXT with the whole document
  kChunks,  // TOK_TEXT tokens of a fixed size
  kLines,   // one TOK_LINE per line
  kFile,    // one TOK_FILE naming the file, with an optional byte range
};

/// Size of the text tokens of the default delivery.
inline constexpr std::size_t kStreamChunkSize = std::size_t{64} * 1024;
/// Largest offset, count and chunk size: the data words of a token hold
/// signed 32-bit values.
inline constexpr uint64_t kLargestTokenNumber = 0x7fffffff;

/// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

/// Everything the command line sets.
struct ToolOptions {
  std::vector<std::string> inputs;  // as given; "-" is standard input
  OutputForm form = OutputForm::kListing;
  bool ascii = false;    // listing: every byte from 0x7f up as \xHH
  bool verbose = false;  // also the filter's own messages and statuses
  std::string htmlPath;  // --html: where the page goes
  bool force = false;    // --html may replace a file that is not a page of fltxml
  Delivery delivery = Delivery::kStream;
  std::size_t chunkSize = kStreamChunkSize;
  int64_t offset = 0;  // --file only
  int64_t count = 0;   // --file only; 0: to the end of the file
  tstrhost::End end = tstrhost::End::kEofToken;
  bool recursive = false;
  std::string include = "*.xml";  // -r: file names that are converted
  std::string styleDir;           // empty: TstrInit without a style directory
  std::string modulePath;         // empty: the default module
  std::string rulesDir;           // set: show the rules of this directory instead
  std::string explainFile;        // with rulesDir: explain this document under them
  bool log = false;
  std::string logDir;  // empty: the current directory
  unsigned jobs = 1;
  bool jobsGiven = false;
  bool summary = false;
  bool version = false;  // --version: print what would be loaded, then exit
};

/// What parsing the command line came to.
enum class ParseOutcome {
  kRun,         // `options` is filled
  kExit,        // help was printed; exit with kExitOk
  kUsageError,  // `reason` holds a one-line reason
};

/// Parses the command line into `options`; prints --help itself.
ParseOutcome parseOptions(int argc, char** argv, ToolOptions* options, std::string* reason);

}  // namespace fltxml

#endif  // HOST_TOOL_OPTIONS_H
