// context.cpp - the per-stream xmlCbs context: creation, the reset after each
// document, and release with the debug log's closing lines.
#include <cstring>

#include "core/encoding_table.h"
#include "core/fields.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/report.h"
#include "core/token.h"
#include "core/xmlcbs.h"
#include "core/zone_stack.h"

namespace {

// The log holds document text: a log the filter makes is its owner's alone.
constexpr uint32_t kLogCreate =
    kOsOpenWriteOnly | kOsOpenCreate | kOsOpenExclusive | kOsOpenPrivate;
// An old log that cannot be removed is reused only when it is a regular file of
// the same user, reached without a link, and it is emptied through that handle.
constexpr uint32_t kLogReuse =
    kOsOpenWriteOnly | kOsOpenTruncate | kOsOpenRegularOnly | kOsOpenNoLink | kOsOpenPrivate;

// Opens the debug log when the file exists: it is emptied and begun again.
// The new file is created exclusively, so a link planted between the delete
// and the create is not followed.
OsFile openDebugLog() {
  const OsFile probe = osOpen(msg::kLogFileName, kOsOpenReadRegular, 0);
  if (probe == kOsNoFile) return kOsNoFile;
  osClose(probe);
  if (osUnlink(msg::kLogFileName) == 0) return osOpen(msg::kLogFileName, kLogCreate, 0);
  return osOpen(msg::kLogFileName, kLogReuse, 0);
}

}  // namespace

int16_t xmlCbsCreate(xmlCbs** result) {
  if (result == nullptr) return kStatusBadArg;
  *result = nullptr;
  auto* context = static_cast<xmlCbs*>(osCalloc(1, sizeof(xmlCbs)));
  if (context == nullptr) return kStatusNoMemory;
  context->logFile = kOsNoFile;
  context->msgBuf = static_cast<char*>(xmlCbsMalloc(context, kMsgBufSize));
  context->logLine = static_cast<char*>(osMalloc(kLogLineSize));
  if (context->msgBuf == nullptr || context->logLine == nullptr) {
    xmlCbsFree(context);
    return kStatusNoMemory;
  }
  context->msgBuf[0] = '\0';
  context->logLine[0] = '\0';
  context->logFile = openDebugLog();
  logWrite(context, msg::kLogStarts);
  *result = context;
  return kStatusOk;
}

int16_t xmlCbsCleanUp(xmlCbs* context) {
  if (context == nullptr) return kStatusBadArg;
  if (context->parser != nullptr) {
    // A parser that can serve the next document is kept (reset) instead of freed.
    if (context->spareParser == nullptr && context->parserRecycle != nullptr &&
        context->parserRecycle(context, context->parser)) {
      context->spareParser = context->parser;
      context->spareRelease = context->parserRelease;
    } else if (context->parserRelease != nullptr) {
      context->parserRelease(context->parser);
    }
  }
  context->parser = nullptr;
  context->parserRelease = nullptr;
  context->parserRecycle = nullptr;
  if (context->zoneStack != nullptr) {
    logWrite(context, msg::kLogCleanUpImbalance);
    zonePopAll(context, &context->zoneStack);
  }
  if (context->zoneDepth != 0) {
    logWrite(context, msg::kLogZoneLevel);
    context->zoneDepth = 0;
  }
  fieldListFree(context, &context->fieldList);
  return kStatusOk;
}

int16_t xmlCbsStylePathSet(xmlCbs* context, const char* path, size_t length) {
  xmlCbsStylePathDrop(context);
  context->stylePath = static_cast<char*>(xmlCbsMalloc(context, kStylePathSize));
  if (context->stylePath == nullptr) return kStatusNoMemory;
  std::memcpy(context->stylePath, path, length);
  context->stylePath[length] = '\0';
  return kStatusOk;
}

void xmlCbsStylePathDrop(xmlCbs* context) {
  if (context->stylePath == nullptr) return;
  xmlCbsMemFree(context, context->stylePath);
  context->stylePath = nullptr;
}

void xmlCbsFree(xmlCbs* context) {
  if (context == nullptr) return;
  if (context->zoneStack != nullptr) logWrite(context, msg::kLogFreeImbalance);
  xmlCbsCleanUp(context);
  if (context->spareParser != nullptr && context->spareRelease != nullptr) {
    context->spareRelease(context->spareParser);
  }
  context->spareParser = nullptr;
  encodingCacheFree(context);  // after the parsers that read with it
  // What the host still holds now outlives the context; it still counts as a leak below.
  tokenOrphanAll(context);
  xmlCbsStylePathDrop(context);
  if (context->styleRules != nullptr && context->rulesRelease != nullptr) {
    context->rulesRelease(context);
  }
  if (context->msgBuf != nullptr) {
    xmlCbsMemFree(context, context->msgBuf);
    context->msgBuf = nullptr;
  }
  if (logOpen(context)) {
    if (context->allocCount != 0) {
      logPrint(context, msg::kLogMemLeak, static_cast<long>(context->allocCount));
    }
    logWrite(context, msg::kLogEnds);
    osFlush(context->logFile);
    osClose(context->logFile);
    context->logFile = kOsNoFile;
  }
  xmlCbsCacheDrain(context);
  osFree(context->logLine);
  osFree(context);
}
