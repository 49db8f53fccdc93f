// render.h - recorded tokens and error reports as lines of text, one per
// token, with every byte visible; tests compare against these lines.
#ifndef HOST_RENDER_H
#define HOST_RENDER_H

#include <string>
#include <string_view>
#include <vector>

#include "records.h"

namespace tstrhost {

/// `bytes` with backslash, double quote, \n, \r and \t escaped by a backslash
/// and every other byte below 0x20 or from 0x7f up as \xHH (lower-case hex).
std::string escapeBytes(std::string_view bytes);

/// One token as a line without its line feed, e.g. `zone+ doc`,
/// `attr id="7"`, `text "A"`, `field title="A" override`, `eof`, `pass 300`.
/// Faults show: ` !dataB`, ` len=N`, ` dataB=0x..`, `zone?` for an end marker
/// other than 0 or 1, `(null)` for a null name or value, `made K` for a made
/// token of a kind the filter does not make, `pass 258` for a text token
/// passed on unconsumed.
std::string renderToken(const RecordedToken& token);

/// Every token as a line ending in a line feed.
std::string renderTokens(const std::vector<RecordedToken>& tokens);

/// Every report as `error LEVEL: MESSAGE` ending in a line feed.
std::string renderErrors(const std::vector<ErrorRecord>& errors);

}  // namespace tstrhost

#endif  // HOST_RENDER_H
