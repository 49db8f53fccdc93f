// report.h - the lines fltxml writes to standard error about a document.
#ifndef HOST_TOOL_REPORT_H
#define HOST_TOOL_REPORT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records.h"

namespace fltxml {

struct DocumentResult;

/// What a non-zero status of the filter means.
std::string_view statusMeaning(int16_t status);

/// "NAME: level N: MESSAGE\n" for every report; trailing line feeds of a
/// message are dropped and the rest escaped, so each report is one line.
std::string formatErrorReports(std::string_view name,
                               const std::vector<tstrhost::ErrorRecord>& errors);

/// What standard error gets for a document: a warning line per report of the
/// filter ("NAME:LINE:COLUMN: warning: MESSAGE" where a place is known, else
/// "NAME: warning: MESSAGE"; with `verbose` the reports with their levels
/// instead), then one line when it failed ("NAME:LINE:COLUMN: error:
/// MESSAGE", "NAME: REASON"), and with `verbose` the status.
std::string formatDocumentReports(const DocumentResult& result, bool verbose);

/// A name fit for a message: controls and bidi controls escaped.
std::string displayName(std::string_view name);

}  // namespace fltxml

#endif  // HOST_TOOL_REPORT_H
