// tool_messages.h - the texts that fltxml prints about documents, files and
// its run, in one place.
#ifndef HOST_TOOL_TOOL_MESSAGES_H
#define HOST_TOOL_TOOL_MESSAGES_H

#include <string_view>

namespace fltxml::say {

inline constexpr std::string_view kProgram = "fltxml";

// Documents and files; each follows "NAME: ".
inline constexpr std::string_view kIsDirectory = "is a directory (use -r)";
inline constexpr std::string_view kCannotOpen = "cannot open: ";
inline constexpr std::string_view kCannotRead = "cannot read: ";
inline constexpr std::string_view kCannotReadDirectory = "cannot read the directory: ";
inline constexpr std::string_view kNothingMatches = "no file under it matches ";
inline constexpr std::string_view kNotRegular = "is not a regular file (";
// Follows kNotRegular: a name the environment layer refuses before any open.
inline constexpr std::string_view kDeviceOrPipeName = "a device or pipe name)";
inline constexpr std::string_view kError = "error: ";
// expat's text for a byte that begins no token, and what follows it when the
// byte is no UTF-8 in a document that declares no encoding.
inline constexpr std::string_view kInvalidToken = "not well-formed (invalid token)";
inline constexpr std::string_view kNotUtf8Hint =
    "; not UTF-8: declare its encoding, e.g. <?xml version=\"1.0\" encoding=\"windows-1252\"?>";
inline constexpr std::string_view kWarning = "warning: ";
// Follows "NAME: warning: COUNT" when a document made more reports than are kept.
inline constexpr std::string_view kReportsNotShown = " more reports not shown";

// Files the run would write; each follows "NAME".
inline constexpr std::string_view kPageIsInput =
    " is one of the documents to convert: name the page to write after --html";
inline constexpr std::string_view kPageNotOurs =
    " exists and is not a page that fltxml wrote: remove it, or use --force to replace it";
inline constexpr std::string_view kPageNotRegular = " exists and is not a regular file";
inline constexpr std::string_view kLogIsInput =
    " is one of the documents to convert: the filter would write its debug log over it";
inline constexpr std::string_view kStandardOutputIsInput =
    "standard output is one of the documents to convert";

// Standard output and temporary files; each follows "fltxml: ".
inline constexpr std::string_view kStandardOutput = "standard output: ";
inline constexpr std::string_view kTemporaryFile = "temporary file: ";

// Statuses of a document.
inline constexpr std::string_view kConverted = "converted";
inline constexpr std::string_view kFailed = "failed";

// The rule view; the first follows "line N: <rule> refused: ".
inline constexpr std::string_view kPatternRuleRefused =
    "its pattern or an attribute is not supported (the loader's message below says which)";

// A rule by pattern that says nothing it could do.
inline constexpr std::string_view kNoAction = "no action";
// What --explain says of an element; kExplainNoRule comes before what it
// became when no rule decided any of it.
inline constexpr std::string_view kExplainNoRule = "no rule: ";
inline constexpr std::string_view kExplainInsideSuppressed =
    "inside suppressed content: no rule is asked";
inline constexpr std::string_view kExplainAfterFailure =
    "after the conversion failed: no tokens, no rule is asked";
inline constexpr std::string_view kExplainLost = "not converted: no memory for it";
inline constexpr std::string_view kExplainInsideNoIndex = "inside a NoIndex zone: no field";
// Follows "result: NAME " when the rules did not load, so no document is converted.
inline constexpr std::string_view kExplainNotConverted =
    "not explained: the rules did not load, so TstrInit fails and no document is converted";

// `fltxml index` and `fltxml search` where the build has no Xapian; follows
// "fltxml: COMMAND".
inline constexpr std::string_view kIndexNotBuilt =
    ": not built into this fltxml (it needs Xapian, which this platform's build lacks)";

// The database of `fltxml index`; each follows "DB: ".
inline constexpr std::string_view kNotALayout =
    "holds something that is not an index of fltxml index (a directory with a XAPIANDB stub "
    "and its shards); name a new or empty directory";
// Follows "DB: zones A and B"; the prefix follows it.
inline constexpr std::string_view kSharedPrefix = " share the prefix ";
// Follows the prefix.
inline constexpr std::string_view kSharedPrefixMeans = ": a query of either finds both";
inline constexpr std::string_view kCannotWriteStub = "cannot write its stub file ";
inline constexpr std::string_view kBadStub = "its XAPIANDB lists a shard that is not there: ";

}  // namespace fltxml::say

#endif  // HOST_TOOL_TOOL_MESSAGES_H
