// document.h - one document through one stream: the delivery, the service
// call, and what came out.
#ifndef HOST_TOOL_DOCUMENT_H
#define HOST_TOOL_DOCUMENT_H

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"
#include "records.h"
#include "stream.h"

namespace fltxml {

/// A document to convert.
struct Input {
  std::string name;  // as the user gave it; used in every message
  std::string path;  // where to read it (absolute), or "-" for standard input
};

/// What converting one document gave.
struct DocumentResult {
  std::string name;
  bool serviced = false;  // TstrService was called
  int16_t status = 0;     // its result
  std::string failure;    // why the document failed on the host's side, if it did
  std::vector<tstrhost::RecordedToken> tokens;
  std::vector<tstrhost::ErrorRecord> errors;
  uint64_t bytes = 0;     // bytes delivered (for --file: in the range read)

  /// True when TstrService returned 0 and the host saw nothing wrong.
  bool converted() const { return serviced && status == 0 && failure.empty(); }
};

/// Delivers `input` as `options` say, runs one TstrService on `stream` and
/// records the tokens and the error reports made meanwhile.
DocumentResult convertDocument(tstrhost::Stream& stream, const ToolOptions& options,
                               const Input& input);

}  // namespace fltxml

#endif  // HOST_TOOL_DOCUMENT_H
