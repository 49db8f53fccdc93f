// report.cpp - error reports and failures, one line each.
#include "report.h"

#include "render.h"

namespace fltxml {

// A status without a case of its own gets the general "failure", so the result is never empty.
std::string_view statusMeaning(int16_t status) {
  switch (status) {
    case TSTR_STATUS_OK: return "success";
    case TSTR_STATUS_BAD_ARG: return "bad argument, refused request or parse error";
    case TSTR_STATUS_NO_MEMORY: return "out of memory";
    case TSTR_STATUS_FILE_ERROR: return "a file could not be opened, positioned or fully read";
    default: return "failure";
  }
}

std::string formatErrorReports(std::string_view name,
                               const std::vector<tstrhost::ErrorRecord>& errors) {
  std::string out;
  for (const tstrhost::ErrorRecord& error : errors) {
    std::string_view message = error.message;
    // Only line ends at the tail are cut; those inside the message are left to escapeBytes.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
      message.remove_suffix(1);
    }
    // A null message prints as "(null)", which keeps it apart from an empty one.
    out += std::string(name) + ": level " + std::to_string(error.level) + ": " +
           (error.messageNull ? std::string("(null)") : tstrhost::escapeBytes(message)) + "\n";
  }
  return out;
}

std::string formatDocumentReports(const DocumentResult& result) {
  std::string out = formatErrorReports(result.name, result.errors);
  // The status counts only when the document was serviced. The failure text below is tested on its
  // own, so a document can get both lines, one or neither; with no error reports either, the
  // result is empty.
  if (result.serviced && result.status != TSTR_STATUS_OK) {
    out += result.name + ": not converted: TstrService returned " +
           std::to_string(result.status) + " (" + std::string(statusMeaning(result.status)) +
           ")\n";
  }
  if (!result.failure.empty()) out += result.name + ": " + result.failure + "\n";
  return out;
}

}  // namespace fltxml
