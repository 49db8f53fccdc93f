// report.cpp - error reports through the driver's callback, and the debug log's lines.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "core/report.h"

namespace {

// vsnprintf into a fixed buffer: the text is cut short to fit, never overruns.
void composeInto(char* buffer, size_t size, const char* format, va_list args) {
  // A size of 0 leaves no room even for the NUL, and the write to buffer[0] below needs one byte.
  if (buffer == nullptr || size == 0) return;
  const int written = std::vsnprintf(buffer, size, format, args);
  if (written < 0) buffer[0] = '\0';
}

}  // namespace

// A callback registered with a null argument counts as none, so such a host gets no reports.
bool canReportError(const xmlCbs* context) {
  return context != nullptr && context->driver != nullptr && context->driver->errFunc != nullptr &&
         context->driver->errArg != nullptr;
}

void reportError(xmlCbs* context, int32_t level, const char* message) {
  if (!canReportError(context) || message == nullptr) return;
  context->driver->errFunc(context->driver->errArg, level, message);
}

// The result is msgBuf itself, valid until the next message is composed or cleared; no argument
// may point into it.
char* composeMessage(xmlCbs* context, const char* format, ...) {
  if (context == nullptr || context->msgBuf == nullptr) return nullptr;
  va_list args;
  va_start(args, format);
  composeInto(context->msgBuf, kMsgBufSize, format, args);
  va_end(args);
  return context->msgBuf;
}

void clearMessage(xmlCbs* context) {
  if (context != nullptr && context->msgBuf != nullptr) context->msgBuf[0] = '\0';
}

void logWrite(xmlCbs* context, const void* bytes, size_t length) {
  if (!logOpen(context) || bytes == nullptr || length == 0) return;
  const char* at = static_cast<const char*>(bytes);
  while (length > 0) {  // osWrite takes 32-bit counts
    // 3221225472 bytes go out as pieces of 2147483647 and 1073741825.
    const uint32_t piece = length > INT32_MAX ? INT32_MAX : static_cast<uint32_t>(length);
    if (osWrite(context->logFile, at, piece) <= 0) return;
    at += piece;
    length -= piece;
  }
}

void logPrint(xmlCbs* context, const char* format, ...) {
  if (!logOpen(context) || context->logLine == nullptr) return;
  va_list args;
  va_start(args, format);
  composeInto(context->logLine, kLogLineSize, format, args);
  va_end(args);
  // Measures the text that was kept, since the length vsnprintf returns may exceed the buffer.
  logWrite(context, context->logLine, std::strlen(context->logLine));
  context->logLine[0] = '\0';
}

void reportParseFailure(xmlCbs* context, const char* format, const ParseFailure* failure) {
  if (context == nullptr) return;
  if (canReportError(context) && failure != nullptr) {
    composeMessage(context, format, failure->reason, failure->line, failure->byteIndex);
    reportError(context, kLevelError, context->msgBuf);
  }
  // The log line is built in logLine, so msgBuf can be its argument without overlap; a null msgBuf
  // becomes "" because %s needs a valid string.
  logPrint(context, msg::kLogMessageLine, context->msgBuf != nullptr ? context->msgBuf : "");
  // Must come last, since the callback and the log line both read msgBuf.
  clearMessage(context);
}
