// rule_view.h - what a style directory's style.xml gives, as the loader
// itself builds it, with a warning for every rule element passed over. The
// rule view and a conversion share it, so both say the same about a load.
#ifndef HOST_TOOL_RULE_VIEW_H
#define HOST_TOOL_RULE_VIEW_H

#include <cstdint>
#include <string>
#include <vector>

#include "records.h"

namespace fltxml {

/// What DIR/style.xml is before any loader opens it.
enum class StyleFileState {
  kMissing,   // no such file: converting without rules
  kReadable,  // a regular file that can be opened
  kRefused,   // there, but a FIFO, device or directory, or it cannot be opened
};

/// Looks at DIR/style.xml; `problem` says what is wrong with a refused one.
StyleFileState checkStyleFile(const std::string& dir, std::string* problem);

/// What loading DIR/style.xml as TstrInit does comes to.
struct StyleAnalysis {
  bool started = false;  // the load ran
  std::string problem;   // why it did not run
  int16_t status = 0;    // the loader's result
  bool dropped = false;  // status 0 but no rules: the last start tag failed
  unsigned long droppedLine = 0;
  bool missing = false;
  bool empty = false;
  std::string rules;                  // the rule lists as text
  std::vector<std::string> warnings;  // "line N: ..." per element passed over
  std::vector<std::string> unread;    // "line N: ..." per attribute that no rule reads
  std::vector<tstrhost::ErrorRecord> reports;
  // With a document: it was converted under the rules, and what decided each element.
  bool explained = false;
  int16_t documentStatus = 0;
  std::vector<std::string> explain;  // "line L PATH: ..." per element
  std::vector<tstrhost::ErrorRecord> documentReports;
};

/// Loads `dir`/style.xml through the rule probe, as TstrInit would; `dir` is
/// absolute. With `document` (a file), converts it under the rules when they
/// load, and explains each of its elements.
StyleAnalysis analyseStyle(const std::string& dir, const std::string* document = nullptr);

/// A document to explain under the rules: its name as given and its path.
struct ExplainRequest {
  std::string name;
  std::string path;
};

/// What the analysis means for a conversion, one sentence.
std::string loadOutcome(const StyleAnalysis& analysis);

/// The sentence for a load that failed with `status`.
std::string failedLoadOutcome(int16_t status);

/// Prints the rules of `dir`/style.xml (newest first), the warnings with line
/// numbers and the outcome on standard output; the loader's error reports also
/// go to standard error. `name` is the directory as the user gave it. Returns
/// the exit status: 0 when the rules (or no rules, for a missing or empty
/// file) are in place, 1 when the file is refused, the load failed or dropped
/// the rules. With `explain`, then the explain of its document (see
/// explain_view.h), and 1 also when that document fails to convert.
int showRules(const std::string& name, const std::string& dir,
              const ExplainRequest* explain = nullptr);

}  // namespace fltxml

#endif  // HOST_TOOL_RULE_VIEW_H
