// upstream.h - scripts of the tokens that the stream ahead of a filter delivers.
#ifndef HOST_UPSTREAM_H
#define HOST_UPSTREAM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tstr/host.h"

namespace tstrhost {

/// What one getToken call of the stream ahead does.
enum class UpstreamAction {
  kToken,      // deliver a token
  kNullToken,  // deliver a null token (status 0)
  kFail,       // deliver nothing and return `status`
};

/// One step of the stream ahead.
struct Upstream {
  UpstreamAction action = UpstreamAction::kToken;
  int16_t kind = 0;
  std::string bytes;     // TEXT and LINE: the text; FILE: the path
  bool measured = true;  // LINE: textLen holds the length; false: 0 and NUL-terminated
  TstrWord dataA = 0, dataB = 0, dataC = 0, dataD = 0;  // FILE: offset in B, count in C
  int16_t status = 0;                                   // kFail: the status getToken returns

  /// TOK_TEXT: dataB points to exactly `bytes` (no terminator), dataA = length.
  static Upstream text(std::string_view bytes);
  /// TOK_LINE: text = exactly `bytes`, textLen = length; when not `measured`,
  /// textLen = 0 and the text is NUL-terminated.
  static Upstream line(std::string_view bytes, bool measured = true);
  /// TOK_FILE: dataA = `path` (NUL-terminated), dataB = offset, dataC = count.
  static Upstream file(std::string_view path, TstrWord offset = 0, TstrWord count = 0);
  /// A token of any other kind with the given data words, to be passed on.
  static Upstream passThrough(int16_t kind, TstrWord dataA = 0, TstrWord dataB = 0,
                              TstrWord dataC = 0, TstrWord dataD = 0);
  /// A TOK_EOD token.
  static Upstream eod();
  /// A TOK_EOF token.
  static Upstream eof();
  /// getToken succeeds with a null token.
  static Upstream endNull();
  /// getToken returns `status` (an error is below -1) and no token.
  static Upstream fail(int16_t status);
};

/// How a scripted document ends.
enum class End {
  kEofToken,  // a TOK_EOF token
  kNull,      // a null token
  kEod,       // a TOK_EOD token
};

/// The step that ends a script as `end` says.
Upstream endStep(End end);
/// The whole document in one TOK_TEXT token, then the end.
std::vector<Upstream> deliverWhole(std::string_view doc, End end = End::kEofToken);
/// TOK_TEXT tokens of `n` bytes each (the last may be shorter; n = 0 is taken
/// as 1), then the end. An empty document gives no text token.
std::vector<Upstream> deliverChunks(std::string_view doc, std::size_t n, End end = End::kEofToken);
/// TOK_TEXT tokens cut at the byte positions given (sorted, clamped to the
/// document; a repeated position gives an empty token), then the end.
std::vector<Upstream> deliverBytes(std::string_view doc, std::vector<std::size_t> cuts,
                                   End end = End::kEofToken);
/// One TOK_LINE per line, without its line feed (a final line feed gives no
/// empty line after it), then the end.
std::vector<Upstream> deliverLines(std::string_view doc, End end = End::kEofToken,
                                   bool measured = true);
/// One TOK_FILE token, then the end.
std::vector<Upstream> deliverFile(std::string_view path, TstrWord offset = 0, TstrWord count = 0,
                                  End end = End::kEofToken);

}  // namespace tstrhost

#endif  // HOST_UPSTREAM_H
