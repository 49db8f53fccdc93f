// tool_run.h - runs the built fltxml as a child process for the tool tests,
// and small helpers over what it prints.
#ifndef TESTS_TOOL_SUPPORT_TOOL_RUN_H
#define TESTS_TOOL_SUPPORT_TOOL_RUN_H

#include <string>
#include <string_view>
#include <vector>

namespace tooltest {

/// What one run of the tool gave.
struct ToolResult {
  int exitCode = -1;   // -1 when it did not exit normally
  std::string out;     // standard output, its line ends made line feeds
  std::string err;     // standard error, likewise
  std::string rawOut;  // standard output as the tool wrote it
};

/// What the tool's standard output is.
enum class ToolOutput {
  kPipe,      // a pipe that the test reads
  kClosed,    // not open at all
  kNoReader,  // a pipe whose reading end is closed before the tool writes
};

/// Runs fltxml with `args` in `cwd` (the current directory when empty), with
/// `input` on its standard input. On Windows the tool ends its lines in
/// CR LF; `out` and `err` hold them as line feeds, so that the tests read
/// the same on both platforms (rawOut keeps them).
ToolResult runTool(const std::vector<std::string>& args, const std::string& cwd = {},
                   const std::string& input = {}, ToolOutput output = ToolOutput::kPipe);

/// `path` as the tool shows a path it made absolute: normal, in the
/// platform's form (on Windows with its drive and backslashes).
std::string shownPath(const std::string& path);

/// What --version says on this platform of our module's own version, of its
/// expat, and of the expat of a module without one (Windows modules carry no
/// packaging note and keep their expat inside). "@VERSION@" stands for the
/// tool's version.
extern const char kOurModuleVersion[];
extern const char kOurModuleExpat[];
extern const char kNoExpat[];

/// Whether a file name may hold any byte but '/' and NUL, as on POSIX.
/// Windows names hold no control characters, and the tool reads them in the
/// system's ANSI code page.
extern const bool kNamesAreBytes;

/// The path of a bundled example, e.g. example("article.xml").
std::string example(std::string_view name);

/// The lines of `text`, without their line feeds.
std::vector<std::string> linesOf(std::string_view text);

/// Whether `lines` holds every one of `wanted` in that order (others between).
bool containsInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted);

/// A listing with each run of markup lines that hold only white space joined
/// into one line: expat cuts such markup where its input pieces end.
std::string joinBlankMarkup(std::string_view listing);

/// The host library's rendering with each markup text in double quotes, as
/// the tool's listing writes it.
std::string quoteMarkup(std::string_view listing);

/// The whole file.
std::string readFile(const std::string& path);

}  // namespace tooltest

#endif  // TESTS_TOOL_SUPPORT_TOOL_RUN_H
