// report.h - the lines fltxml writes to standard error about a document.
#ifndef HOST_TOOL_REPORT_H
#define HOST_TOOL_REPORT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document.h"
#include "records.h"

namespace fltxml {

/// What a non-zero status of the filter means.
std::string_view statusMeaning(int16_t status);

/// "NAME: level N: MESSAGE\n" for every report; trailing line feeds of a
/// message are dropped and other bytes escaped, so each report is one line.
std::string formatErrorReports(std::string_view name,
                               const std::vector<tstrhost::ErrorRecord>& errors);

/// The error reports of the document, then a line saying why it failed.
std::string formatDocumentReports(const DocumentResult& result);

}  // namespace fltxml

#endif  // HOST_TOOL_REPORT_H
