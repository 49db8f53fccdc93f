// report.h - error reports to the host's callback and the debug log's lines.
#ifndef CORE_REPORT_H
#define CORE_REPORT_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/xmlcbs.h"

/// True when the driver has both an error callback and a non-null argument.
bool canReportError(const xmlCbs* context);
/// Sends `message` at `level` through the driver's callback when it can be called.
void reportError(xmlCbs* context, int32_t level, const char* message);
/// Composes a message in msgBuf, cut short to fit; returns msgBuf.
[[gnu::format(printf, 2, 3)]] char* composeMessage(xmlCbs* context, const char* format, ...);
/// Makes msgBuf an empty string.
void clearMessage(xmlCbs* context);

/// Where and why a parser stopped, as the parser tells it.
struct ParseFailure {
  const char* reason;
  unsigned long long line;
  long long byteIndex;
};
/// Reports a parse failure with `format` (reason, line, byte index): the
/// message to the callback (when it can be called), "\n%s" of it to the log,
/// then msgBuf is emptied. A null `failure` sends nothing.
void reportParseFailure(xmlCbs* context, const char* format, const ParseFailure* failure);

/// True while the debug log is open.
inline bool logOpen(const xmlCbs* context) {
  return context != nullptr && context->logFile != kOsNoFile;
}
/// Writes bytes to the debug log when it is open; failures are not noticed.
void logWrite(xmlCbs* context, const void* bytes, size_t length);
inline void logWrite(xmlCbs* context, std::string_view text) {
  logWrite(context, text.data(), text.size());
}
/// Composes a line in logLine (cut short to fit), writes it, empties logLine.
[[gnu::format(printf, 2, 3)]] void logPrint(xmlCbs* context, const char* format, ...);

#endif  // CORE_REPORT_H
