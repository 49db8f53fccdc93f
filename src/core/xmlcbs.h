// xmlcbs.h - the driver and stream records and the per-stream xmlCbs context:
// the state that the parser callbacks share while a document is converted,
// the loaded rules, the message buffers and the debug log.
#ifndef CORE_XMLCBS_H
#define CORE_XMLCBS_H

#include <cstddef>
#include <cstdint>

#include "core/grow_buffer.h"
#include "core/status.h"
#include "core/token_slab.h"
#include "sysenv/os.h"
#include "tstr/host.h"

struct XML_ParserStruct;  // expat's parser; only the layers that drive it see its interface
struct StyleRules;
struct ZoneEntry;
struct FieldValue;
struct NameIndex;
struct EncodingCache;
struct PatternState;
struct ElementWatch;

// Fixed buffer sizes, including the terminating NUL.
inline constexpr size_t kMsgBufSize = 1024;
inline constexpr size_t kLogLineSize = 1024;
inline constexpr size_t kStylePathSize = 1024;

/// One per driver instance; ordinary heap memory.
struct FilterDriver {
  TstrErrFunc errFunc;
  void* errArg;
  // The slabs of freed streams that hold tokens the host has not returned
  // yet; each goes with its last token (see core/token_slab.h).
  OrphanSlabs orphans{};
};

/// One per stream; ordinary heap memory, zeroed when made.
struct FilterStream {
  TstrWord initWord2;
  TstrWord initWord3;
  TstrWord openMode;
  struct xmlCbs* context;
  // The observer of a watched stream's tags (filter/element_watch.h), set
  // only by a tool that shows what the conversion decided; null for every
  // stream of a host.
  const ElementWatch* watch;
};

/// The last markup event of a document or style file.
enum LastEvent : int32_t {
  kEventNone = 0,
  kEventStartTag = 1,
  kEventText = 2,
  kEventEndTag = 3,
};

/// Released small counted blocks, kept for reuse until the stream is freed:
/// zone entries, names, field values and the other small blocks of a
/// conversion (tokens come from their slabs). One list per size class; every
/// cached block is a plain heap block of at least its class's size and less
/// than the next class's (the largest class: less than 1040 bytes), linked
/// through its first word, and does not count in allocCount while it is
/// cached. So the cache holds at most 32 blocks per class, about 200 KiB.
inline constexpr size_t kBlockCacheClasses = 22;
inline constexpr uint16_t kBlockCacheDepth = 32;  // blocks kept per class
struct BlockCache {
  void* free[kBlockCacheClasses];
  uint16_t count[kBlockCacheClasses];
  bool active;  // from the first document parser's set-up to the release of the context
};

/// Releases what a higher layer left in the context: the layer that makes the
/// parser or the rules sets the function with them, so the context's reset and
/// release can end them without knowing their kind.
using ParserRelease = void (*)(XML_ParserStruct* parser);
/// Readies a parser whose document ended for the stream's next document:
/// true when it was kept (reset), false when it is to be freed.
using ParserRecycle = bool (*)(xmlCbs* context, XML_ParserStruct* parser);
using RulesRelease = void (*)(xmlCbs* context);

/// The conversion's state of the document in progress. Written and reset
/// only by convert (convertReset, convert/convert.h); core makes it zero with
/// the context and does not touch it.
struct ConvertState {
  int16_t status;         // status left by the conversion's callbacks
  int16_t inCdata;        // 1 inside a CDATA section
  int32_t lastEvent;      // a LastEvent
  int32_t skipDepth;      // depth of the suppressed element, 0 when none
  uint32_t noIndexDepth;  // open NoIndex zones; never below 0
  uint32_t lostDepth;     // open elements not on the stack because a push failed
  bool pendingHeld;       // `pending` holds a run now (an empty one too)
  const char* metaName;   // field name while a meta element's content is handed on
  // Character data held back until the parser's run is complete: expat cuts
  // runs where its input ends and inside CDATA sections; the pieces are
  // joined here before they are converted. The buffer is kept across the
  // runs of a document (released by convertReset); pendingHeld says whether
  // it holds one.
  GrowBuffer pending;
  // A held run whose pieces all lie side by side in the parser's input is
  // not copied: `heldAt` points to it there (and `pending` is empty) until
  // another piece, or the parser's return, copies it; null otherwise.
  const char* heldAt;
  size_t heldLength;
  // The matching of rules by pattern (convert/pattern_match.h): made at the
  // first start tag when the rules have patterns, released by convertReset.
  PatternState* pattern;
  // The parser's input buffer during the current call of XML_Parse, learned
  // at its first piece of character data; null before (cleared at each call
  // by convertInputMoved).
  const char* inputBegin;
  const char* inputEnd;
};

/// How many of a document's first bytes are held to read its declaration's encoding.
inline constexpr size_t kFeedHeadBytes = 256;

/// The filter's state of the document being fed. Written only by filter,
/// which resets the per-document part after each document (see
/// filter/service.h); parserHeapBytes spans documents.
struct FeedState {
  uint64_t documentBytes;    // bytes given to the parser for the current document
  uint64_t parserHeapBytes;  // heap of the parser or the spare: filter/parser_heap.h
  uint8_t docHead[4];  // the document's first bytes, which tell UTF-32 and UTF-16 from 8-bit text
  uint8_t docHeadLength;
  uint8_t docCarry[3];  // the end of the last piece, not yet parsed (see filter/feed.h)
  uint8_t docCarryLength;
  // Recoding to UTF-8 of a single-byte or UTF-32 document (filter/recode.h):
  // whether it is decided (a FeedRecode), the UTF-8 form of each byte, the
  // document's first bytes held until its declaration is whole, and the
  // characters fed so far and the bytes of each in the document.
  uint8_t recode;
  uint8_t recodeUnit;
  uint16_t headHeldLength;
  uint8_t headHeld[kFeedHeadBytes];
  const uint32_t* recodeForm;
  uint64_t recodedCharacters;
};

/// The per-stream context: user data of every parser callback. Each field
/// is written by one layer: the records `convert` and `feed` by theirs,
/// `styleRules`, `rulesRelease`, `status` and `lastEvent` by style, the host
/// words by filter, the rest by core.
struct xmlCbs {
  OsFile logFile;            // the open debug log, or kOsNoFile
  char* logLine;             // kLogLineSize bytes, ordinary heap memory
  int32_t allocCount;        // live counted blocks of this context
  StyleRules* styleRules;    // loaded rules, or null
  XML_ParserStruct* parser;  // the parser in use, or null
  ConvertState convert;      // the conversion's, of the document in progress
  int32_t zoneDepth;         // entries on the zone stack
  ZoneEntry* zoneStack;      // top entry
  FieldValue* fieldList;     // pending field values, newest first
  TstrWord hostHandle;       // the host stream object's self
  const TstrStreamOps* hostOps;
  FilterStream* stream;
  FilterDriver* driver;
  char* stylePath;  // counted, kStylePathSize bytes: directory of the loaded rules
  char* msgBuf;     // counted, kMsgBufSize bytes: messages are composed here

  // The style load's status and last event, for the time of one load
  // (style/loader.cpp); a document's are in `convert`.
  int16_t status;
  int32_t lastEvent;
  FeedState feed;         // the filter's, of the document being fed
  NameIndex* fieldIndex;  // lookup of fieldList by name; counted
  // The entry of fieldList that text of an element with the rule slot
  // `lastFieldKey` went to last: the next piece of the same field finds it
  // without hashing its name (fieldFindFor). Both null while the list is empty.
  const void* lastFieldKey;
  FieldValue* lastField;
  TokenSlabs tokenSlabs;          // the slabs made tokens are carved from (see token_slab.h)
  BlockCache blockCache;          // small blocks released since the first document
  ParserRelease parserRelease;    // ends `parser`; set with it
  ParserRecycle parserRecycle;    // keeps `parser` for the next document, or null
  XML_ParserStruct* spareParser;  // reset parser kept between documents, or null
  ParserRelease spareRelease;     // ends `spareParser`
  RulesRelease rulesRelease;      // ends `styleRules`; set with them
  EncodingCache* encodingCache;   // tables of the last declared encoding (core/encoding_table.h)
  int16_t encodingStatus;         // -22 when the last encoding's tables found no memory, else 0
};

/// Puts a parser in the context with the function that frees it at the next clean-up.
/// `recycle`, when given, may keep the parser for the next document instead.
inline void xmlCbsTakeParser(xmlCbs* context, XML_ParserStruct* parser, ParserRelease release,
                             ParserRecycle recycle = nullptr) {
  context->parser = parser;
  context->parserRelease = release;
  context->parserRecycle = recycle;
}
/// The parser kept from the stream's last document, or null; the context no longer holds it.
inline XML_ParserStruct* xmlCbsTakeSpareParser(xmlCbs* context) {
  XML_ParserStruct* spare = context->spareParser;
  context->spareParser = nullptr;
  return spare;
}

/// Sets stylePath to the `length` bytes at `path` (less than kStylePathSize),
/// in a new block: 0, or -22 with no stylePath left.
[[nodiscard]] int16_t xmlCbsStylePathSet(xmlCbs* context, const char* path, size_t length);
/// Releases stylePath; it becomes null.
void xmlCbsStylePathDrop(xmlCbs* context);

/// Makes a context: 0, -2 for a null address, -22 when memory runs out.
[[nodiscard]] int16_t xmlCbsCreate(xmlCbs** result);
/// Ends core's state of one document: the parser (kept as the spare or
/// freed), the zone stack and the pending fields; rules, stylePath, log and
/// count survive. The layers above end their own state of the document
/// around it (see documentEnd in filter/service.h). 0, or -2 for a null context.
int16_t xmlCbsCleanUp(xmlCbs* context);
/// Releases the context with everything it holds; writes the leak and closing lines.
void xmlCbsFree(xmlCbs* context);

#endif  // CORE_XMLCBS_H
