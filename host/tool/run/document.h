// document.h - one document through one stream: its source ahead, the
// formatter behind, and what the conversion came to.
#ifndef HOST_TOOL_DOCUMENT_H
#define HOST_TOOL_DOCUMENT_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "inputs.h"
#include "live_stream.h"
#include "options.h"
#include "records.h"
#include "sink_output.h"
#include "token_names.h"

namespace fltxml {

/// Why a document failed, as the tool says it.
struct DocumentError {
  std::string message;      // expat's error text, or the reason on the host's side
  bool positioned = false;  // line (and column) known
  uint64_t line = 0;
  bool columnKnown = false;
  uint64_t column = 0;
  std::string filterMessage;  // the filter's own message, when it sent one
};

/// What converting one document gave.
struct DocumentResult {
  std::string name;
  bool serviced = false;  // TstrService was called
  int16_t status = 0;     // its result
  bool stopped = false;   // the run stopped while the document was converted
  std::string failure;    // why the document failed on the host's side, if it did
  std::vector<tstrhost::ErrorRecord> errors;  // the filter's reports, as many as are kept
  uint64_t reportsDropped = 0;                // reports past those kept
  DocumentError error;                        // set when the document failed
  std::vector<DocumentError> warnings;        // every kept report but the error's own
  uint64_t bytes = 0;                         // bytes read (for --file: in the range to read)
  TokenCounts counts;

  /// True when TstrService returned 0 and the host saw nothing wrong.
  bool converted() const { return serviced && status == 0 && failure.empty(); }
};

/// Turns the tokens of documents into printed bytes; one per worker.
class Formatter {
 public:
  virtual ~Formatter() = default;
  /// Before the first token of a document.
  virtual void begin(const Input& input, DocumentWriter& out) {
    (void)input;
    (void)out;
  }
  /// One token as putToken received it.
  virtual void token(const tstrhost::TokenView& token, DocumentWriter& out) = 0;
  /// False when token() does nothing (the form shows only what a document
  /// came to), so that it is not called.
  virtual bool readsTokens() const { return true; }
  /// After the document, with what it came to.
  virtual void end(const DocumentResult& result, DocumentWriter& out) {
    (void)result;
    (void)out;
  }
};

/// Converts `input` on `stream`: its tokens go through `formatter` into
/// `slot` as they arrive. A set `stop` ends the document early.
DocumentResult convertDocument(tstrhost::LiveStream& stream, const ToolOptions& options,
                               const Input& input, Formatter& formatter, OutputSlot& slot,
                               const std::atomic<bool>& stop);

}  // namespace fltxml

#endif  // HOST_TOOL_DOCUMENT_H
