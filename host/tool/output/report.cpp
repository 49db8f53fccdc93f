// report.cpp - error lines as compilers and xmlwf print them.
#include "report.h"

#include "document.h"
#include "text_display.h"
#include "tool_messages.h"

namespace fltxml {
namespace {

// Builds the lines that standard error gets for a document and returns them as strings, printing
// nothing itself. formatDocumentReports puts warnings or raw reports first, then the reason for a
// failure, then the status. Names and messages pass through displayText before they are joined, so
// the line feeds that end the lines are the ones added here.
std::string_view withoutLineEnds(std::string_view message) {
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.remove_suffix(1);
  }
  return message;
}

}  // namespace

std::string displayName(std::string_view name) { return displayText(name, Escape::kName); }

std::string_view statusMeaning(int16_t status) {
  switch (status) {
    case TSTR_STATUS_OK:
      return "success";
    case TSTR_STATUS_BAD_ARG:
      return "bad argument, refused request or parse error";
    case TSTR_STATUS_NO_MEMORY:
      return "out of memory";
    case TSTR_STATUS_FILE_ERROR:
      return "a file could not be opened, positioned or fully read";
    default:
      return "failure";
  }
}

std::string formatErrorReports(std::string_view name,
                               const std::vector<tstrhost::ErrorRecord>& errors) {
  std::string out;
  for (const tstrhost::ErrorRecord& error : errors) {
    // A null message is shown as "(null)", which keeps it apart from an empty one.
    out += displayName(name) + ": level " + std::to_string(error.level) + ": " +
           (error.messageNull ? std::string("(null)")
                              : displayText(withoutLineEnds(error.message), Escape::kName)) +
           "\n";
  }
  return out;
}

std::string formatDocumentReports(const DocumentResult& result, bool verbose) {
  const std::string name = displayName(result.name);
  // "NAME:LINE:COLUMN: " where the place is known, else "NAME: ".
  const auto placed = [&name](const DocumentError& place) {
    if (!place.positioned) return name + ": ";
    return name + ":" + std::to_string(place.line) +
           (place.columnKnown ? ":" + std::to_string(place.column) : std::string()) + ": ";
  };
  std::string out;
  if (verbose) {
    out += formatErrorReports(result.name, result.errors);
  } else {
    for (const DocumentError& warning : result.warnings) {
      out += placed(warning) + std::string(say::kWarning) +
             displayText(withoutLineEnds(warning.message), Escape::kName) + "\n";
    }
  }
  // The count of dropped reports is given in both modes, since neither list above can show them.
  if (result.reportsDropped != 0) {
    out += name + ": " + std::string(say::kWarning) + std::to_string(result.reportsDropped) +
           std::string(say::kReportsNotShown) + "\n";
  }
  // A stopped document gets no error line, but the warnings gathered so far are still returned.
  if (result.converted() || result.stopped) return out;
  const DocumentError& error = result.error;
  // The order of the cases matters: a known place wins over `failure`, and the error's message
  // without a place is the last resort. The `failure` text is printed without the error label.
  if (error.positioned) {
    out +=
        placed(error) + std::string(say::kError) + displayText(error.message, Escape::kName) + "\n";
  } else if (!result.failure.empty()) {
    out += name + ": " + displayText(result.failure, Escape::kName) + "\n";
  } else {
    out +=
        name + ": " + std::string(say::kError) + displayText(error.message, Escape::kName) + "\n";
  }
  // The status is printed only if the filter was really called for this document; otherwise the
  // field would say nothing about it.
  if (verbose && result.serviced && result.status != TSTR_STATUS_OK) {
    out += name + ": TstrService returned " + std::to_string(result.status) + " (" +
           std::string(statusMeaning(result.status)) + ")\n";
  }
  return out;
}

}  // namespace fltxml
