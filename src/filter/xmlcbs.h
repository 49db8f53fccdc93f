// xmlcbs.h - the filter's chief header: driver and stream records, the
// per-stream xmlCbs context, counted memory and the context's services
// (error reports, debug log lines).
#ifndef FILTER_XMLCBS_H
#define FILTER_XMLCBS_H

#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "filter/tokens.h"
#include "sysenv/os.h"
#include "tstr/host.h"

struct StyleRules;
struct ZoneEntry;
struct FieldValue;
struct FieldIndex;

// Fixed buffer sizes, including the terminating NUL.
inline constexpr size_t kMsgBufSize = 1024;
inline constexpr size_t kLogLineSize = 1024;
inline constexpr size_t kStylePathSize = 1024;

/// One per driver instance; ordinary heap memory.
struct FilterDriver {
  TstrErrFunc errFunc;
  void* errArg;
};

/// One per stream; ordinary heap memory, zeroed when made.
struct FilterStream {
  TstrWord initWord2;
  TstrWord initWord3;
  TstrWord openMode;
  struct xmlCbs* context;
};

/// The last markup event of a document or style file.
enum LastEvent : int32_t {
  kEventNone = 0,
  kEventStartTag = 1,
  kEventText = 2,
  kEventEndTag = 3,
};

/// Character data held back until the parser's run is complete: expat cuts
/// runs where its input ends and inside CDATA sections; the pieces are joined
/// here before they are converted. A counted block of the context.
struct PendingText {
  char* data;       // counted block of `capacity` bytes, or null
  size_t length;    // bytes held
  size_t capacity;
};

/// Released small counted blocks, kept for reuse while a document is converted:
/// most blocks of a conversion (tokens, their texts and names, zone entries)
/// are small and live only until the host hands the token back. One list per
/// size class; every cached block is a plain heap block of at least its
/// class's size, linked through its first word, and does not count in
/// allocCount while it is cached.
inline constexpr size_t kBlockCacheClasses = 12;
inline constexpr uint16_t kBlockCacheDepth = 32;  // blocks kept per class
struct BlockCache {
  void* free[kBlockCacheClasses];
  uint16_t count[kBlockCacheClasses];
  bool active;  // from the document parser's set-up to the reset after the document
};

/// The per-stream context: user data of every parser callback.
struct xmlCbs {
  OsFile logFile;            // the open debug log, or kOsNoFile
  char* logLine;             // kLogLineSize bytes, ordinary heap memory
  int32_t allocCount;        // live counted blocks of this context
  StyleRules* styleRules;    // loaded rules, or null
  XML_Parser parser;         // the parser in use, or null
  int16_t status;            // status left by the parser callbacks
  int16_t inCdata;           // 1 inside a CDATA section
  int32_t lastEvent;         // a LastEvent
  int32_t zoneDepth;         // entries on the zone stack
  int32_t skipDepth;         // depth of the suppressed element, 0 when none
  uint32_t noIndexDepth;     // open NoIndex zones; never below 0
  const char* metaName;      // field name while a meta element's content is handed on
  ZoneEntry* zoneStack;      // top entry
  FieldValue* fieldList;     // pending field values, newest first
  TstrWord hostHandle;       // the host stream object's self
  const TstrStreamOps* hostOps;
  FilterStream* stream;
  FilterDriver* driver;
  char* stylePath;           // counted, kStylePathSize bytes: directory of the loaded rules
  char* msgBuf;              // counted, kMsgBufSize bytes: messages are composed here

  uint32_t lostDepth;        // open elements not on the stack because a push failed
  uint8_t docHead[2];        // the document's first bytes, which tell UTF-16 from 8-bit text
  uint8_t docHeadLength;
  PendingText pending;       // character data not yet converted
  FieldIndex* fieldIndex;    // lookup of fieldList by name; counted
  BlockCache blockCache;     // small blocks released during the current document
};

// Counted memory: every block the filter obtains while it parses or loads rules.

/// A new block of `size` bytes, or null (null context, size 0, negative count, no memory).
void* xmlCbsMalloc(xmlCbs* context, size_t size);
/// The resized block, or null with the old block still valid; the count is unchanged.
void* xmlCbsRealloc(xmlCbs* context, void* block, size_t size);
/// Releases the block and lowers the count; nothing when either is null.
void xmlCbsMemFree(xmlCbs* context, void* block);
/// Starts reusing released small blocks (the document parser was set up).
void xmlCbsCacheStart(xmlCbs* context);
/// Gives every cached block back to the heap and stops reusing blocks.
void xmlCbsCacheDrain(xmlCbs* context);
/// A counted copy of `length` bytes of `text` with a NUL after them, or null.
char* xmlCbsStrndup(xmlCbs* context, const char* text, size_t length);
/// A counted copy of the NUL-terminated `text`, or null (also for a null text).
char* xmlCbsStrdup(xmlCbs* context, const char* text);

/// Owner of one counted block: releases it unless it was handed on with release().
class CountedBlock {
 public:
  CountedBlock(xmlCbs* context, void* block) : context_(context), block_(block) {}
  CountedBlock(const CountedBlock&) = delete;
  CountedBlock& operator=(const CountedBlock&) = delete;
  ~CountedBlock() { xmlCbsMemFree(context_, block_); }
  template <typename T = char>
  T* get() const { return static_cast<T*>(block_); }
  explicit operator bool() const { return block_ != nullptr; }
  void* release() {
    void* block = block_;
    block_ = nullptr;
    return block;
  }
  void reset(void* block) {
    xmlCbsMemFree(context_, block_);
    block_ = block;
  }

 private:
  xmlCbs* context_;
  void* block_;
};

// Context lifecycle.

/// Makes a context: 0, -2 for a null address, -22 when memory runs out.
int16_t xmlCbsCreate(xmlCbs** result);
/// Ends the state of one document; rules, stylePath, log and count survive.
int16_t xmlCbsCleanUp(xmlCbs* context);
/// Releases the context with everything it holds; writes the leak and closing lines.
void xmlCbsFree(xmlCbs* context);

// Reports and the debug log.

/// True when the driver has both an error callback and a non-null argument.
bool canReportError(const xmlCbs* context);
/// Sends `message` at `level` through the driver's callback when it can be called.
void reportError(xmlCbs* context, int32_t level, const char* message);
/// Composes a message in msgBuf, cut short to fit; returns msgBuf.
[[gnu::format(printf, 2, 3)]] char* composeMessage(xmlCbs* context, const char* format, ...);
/// Makes msgBuf an empty string.
void clearMessage(xmlCbs* context);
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
/// Reports a parse error of `parser`: the message to the callback (when it can
/// be called), "\n%s" of it to the log, then msgBuf is emptied.
void reportParseError(xmlCbs* context, XML_Parser parser, const char* format);

/// Makes one token of `kind` without passing it on; null with `status` -2 or -22.
TstrToken* tokenMake(xmlCbs* context, int16_t kind, TstrWord first, TstrWord second,
                     TstrWord third, int16_t flag, int16_t* status);
/// Passes a made token to the stream behind; it belongs to the host from now on.
void tokenPass(xmlCbs* context, TstrToken* token);
/// Makes one token of `kind` and passes it on; 0, -2 or -22.
int16_t emitToken(xmlCbs* context, int16_t kind, TstrWord first, TstrWord second,
                  TstrWord third, int16_t flag);
/// Releases a made token and its payload through the context (null context: heap).
int16_t tokenRelease(xmlCbs* context, TstrToken* token);

#endif  // FILTER_XMLCBS_H
