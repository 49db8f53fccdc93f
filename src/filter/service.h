// service.h - parser set-up and parse driving of the service loop.
#ifndef FILTER_SERVICE_H
#define FILTER_SERVICE_H

#include <cstddef>
#include <cstdint>

#include "core/xmlcbs.h"

/// Ends the state of one document, each layer its own, in this order: the
/// conversion's (convertReset), core's (xmlCbsCleanUp: the parser is kept or
/// freed, the zone stack and fields released), then the feed's (feedReset),
/// which the parser's recycle reads. Called at every document's end, when
/// TstrInit cuts one short and before the stream is freed.
void documentEnd(xmlCbs* context);

/// Bytes of a file read and parsed at a time.
inline constexpr size_t kFileChunk = 16383;

/// Makes the document parser with the conversion handlers: 0, or -2.
[[nodiscard]] int16_t xmlParserSetup(xmlCbs* context);
/// Parses bytes (followed by a line feed for a line): 0, or -2 after reporting a parse error.
[[nodiscard]] int16_t parseBuffer(xmlCbs* context, const char* bytes, size_t length, bool line,
                                  bool final);
/// Parses the byte range of the file that a TOK_FILE token names: 0, -2, -22 or -145.
[[nodiscard]] int16_t parseFile(xmlCbs* context, const TstrToken* token, TstrWord openMode);

#endif  // FILTER_SERVICE_H
