// options.h - the command line of fltxml.
#ifndef HOST_TOOL_OPTIONS_H
#define HOST_TOOL_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "upstream.h"

namespace fltxml {

/// How the token stream is printed.
enum class OutputForm {
  kListing,  // one token a line, as the host library renders it
  kJson,     // JSON Lines: one object per token
  kOutline,  // zones indented by nesting, then the fields
};

/// How a document reaches the filter.
enum class Delivery {
  kWhole,   // one TOK_TEXT with the whole document
  kChunks,  // TOK_TEXT tokens of a fixed size
  kLines,   // one TOK_LINE per line
  kFile,    // one TOK_FILE naming the file, with an optional byte range
};

/// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

/// Everything the command line sets.
struct ToolOptions {
  std::vector<std::string> inputs;  // as given; "-" is standard input
  OutputForm form = OutputForm::kListing;
  Delivery delivery = Delivery::kWhole;
  std::size_t chunkSize = 0;
  int64_t offset = 0;  // --file only
  int64_t count = 0;   // --file only; 0: to the end of the file
  tstrhost::End end = tstrhost::End::kEofToken;
  std::string styleDir;    // empty: TstrInit without a style directory
  std::string modulePath;  // empty: the default module
  std::string rulesDir;    // set: show the rules of this directory instead
  bool log = false;
  std::string logDir;      // empty: the current directory
  unsigned jobs = 1;
  bool jobsGiven = false;
  bool summary = false;
  bool version = false;    // --version: print what would be loaded, then exit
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
