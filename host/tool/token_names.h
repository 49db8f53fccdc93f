// token_names.h - the short name of each token kind, as the listing, the JSON
// output and the summary write it.
#ifndef HOST_TOOL_TOKEN_NAMES_H
#define HOST_TOOL_TOKEN_NAMES_H

#include <string_view>

#include "records.h"

namespace fltxml {

/// "zone", "attr", "markup", "text", "para", "sent", "field" for made tokens;
/// "eof", "eod", "null" for the end passed back; "pass" for another upstream
/// token passed on; "made" for a made token of a kind the filter does not make.
std::string_view kindName(const tstrhost::RecordedToken& token);

}  // namespace fltxml

#endif  // HOST_TOOL_TOKEN_NAMES_H
