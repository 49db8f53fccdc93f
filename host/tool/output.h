// output.h - a document's token stream as fltxml prints it.
#ifndef HOST_TOOL_OUTPUT_H
#define HOST_TOOL_OUTPUT_H

#include <string>

#include "document.h"
#include "options.h"

namespace fltxml {

/// The tokens in `form`; `header` puts a line "== NAME" before a listing or
/// an outline (JSON objects name their file anyway).
std::string formatDocument(const DocumentResult& result, OutputForm form, bool header);

/// JSON Lines: one object per token, each ending in a line feed.
std::string formatJsonLines(const DocumentResult& result);

/// Zones indented by nesting with their own text shortened, then the fields.
std::string formatOutline(const DocumentResult& result);

}  // namespace fltxml

#endif  // HOST_TOOL_OUTPUT_H
