// source.h - the stream ahead for one document: it reads the document as the
// filter asks for tokens, so nothing but the token being parsed is held
// (with --whole, the whole document).
#ifndef HOST_TOOL_SOURCE_H
#define HOST_TOOL_SOURCE_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "inputs.h"
#include "live_stream.h"
#include "options.h"
#include "sink_output.h"

namespace fltxml {

/// Delivers one document as the options say, then its end token.
class DocumentSource : public tstrhost::TokenSource {
 public:
  /// Bytes of standard input kept for the column of an error.
  static constexpr std::size_t kRecentBytes = 1 << 20;

  /// `fd` is the open document; `writer` is flushed before standard input is
  /// read (so output keeps up with a slow pipe); a set `stop` ends the document.
  DocumentSource(const ToolOptions& options, const Input& input, int fd, DocumentWriter& writer,
                 const std::atomic<bool>& stop);

  int16_t next(tstrhost::UpstreamSlot& slot) override;

  /// Bytes of the document read so far (for --file: in the range to read).
  uint64_t bytes() const { return bytes_; }
  /// Why reading failed, or empty.
  const std::string& readError() const { return readError_; }
  /// The last bytes read (standard input only) and the offset of the first.
  const std::string& recent() const { return recent_; }
  uint64_t recentStart() const { return recentStart_; }

 private:
  /// Reads up to `want` bytes into `out` (appending); false on a read error.
  bool readSome(tstrhost::ByteBuffer& out, std::size_t want, std::size_t* got);
  /// The next token of the document's bytes; `delivered` false when none is left.
  int16_t nextData(tstrhost::UpstreamSlot& slot, bool* delivered);
  int16_t nextLine(tstrhost::UpstreamSlot& slot, bool* delivered);
  int16_t endToken(tstrhost::UpstreamSlot& slot);
  void keepRecent(const char* bytes, std::size_t length);

  const ToolOptions& options_;
  const Input& input_;
  int fd_;
  DocumentWriter& writer_;
  const std::atomic<bool>& stop_;
  bool dataDone_ = false;
  bool endDone_ = false;
  uint64_t bytes_ = 0;
  std::string readError_;
  std::string recent_;
  uint64_t recentStart_ = 0;
  tstrhost::ByteBuffer lineBuffer_;  // --lines: bytes read past the line delivered
  std::size_t linePos_ = 0;
  bool lineEof_ = false;
};

}  // namespace fltxml

#endif  // HOST_TOOL_SOURCE_H
