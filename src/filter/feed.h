// feed.h - hands a document's bytes to its parser.
#ifndef FILTER_FEED_H
#define FILTER_FEED_H

#include <cstddef>

#include "core/xmlcbs.h"

/// Parses `length` bytes of the document (the last ones when `final`); false
/// when the parser stopped with an error. In pieces that fit the parser's int
/// length. In a UTF-16 document every high surrogate must be followed by a
/// low one: a high surrogate without its low one is made a parse error at
/// its place (a lone low surrogate takes its place), the error that expat
/// 2.5.0 itself fails to give there. For that check the last unit (and an
/// odd byte) of a piece may wait in the context for the next piece.
bool feedDocument(xmlCbs* context, const char* bytes, size_t length, bool final);

#endif  // FILTER_FEED_H
