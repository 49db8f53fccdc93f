// feed.h - hands a document's bytes to its parser.
#ifndef FILTER_FEED_H
#define FILTER_FEED_H

#include <cstddef>
#include <string_view>

#include <expat.h>

#include "core/xmlcbs.h"

/// Parses `length` bytes of the document (the last ones when `final`); false
/// when the parser stopped with an error. In pieces that fit the parser's int
/// length. In a UTF-16 document every high surrogate must be followed by a
/// low one: a high surrogate without its low one is made a parse error at
/// its place (a lone low surrogate takes its place), the error that expat
/// 2.5.0 itself fails to give there. For that check the last unit (and an
/// odd byte) of a piece may wait in the context for the next piece.
bool feedDocument(xmlCbs* context, const char* bytes, size_t length, bool final);

/// The closing space of the document, in its own encoding (the end token
/// makes the final parse with it).
std::string_view feedClosingText(const xmlCbs* context);

/// Parses the bytes as they are, in pieces that fit the parser's int length;
/// false when the parser stopped with an error.
bool feedParse(xmlCbs* context, const char* bytes, size_t length, bool final);

/// Ends the feed's state of one document: its byte count, first bytes and
/// carried bytes (the parser's heap count spans documents).
void feedReset(xmlCbs* context);
/// Sets the parser to hold back a token cut by the end of a piece until
/// enough new input has come (expat's reparse deferral, which keeps a
/// document delivered in tiny pieces linear), where the expat has that switch.
void feedDeferCutTokens(XML_Parser parser);

/// Parses, not as the end of the document, what the parser held back of the
/// pieces fed so far; false when the parser stopped with an error. Where the
/// parser held something back depends on its buffer and so on what it served
/// before: after this, everything the pieces hold is converted, whatever they
/// were and whatever came before on the stream.
bool feedHeldBack(xmlCbs* context);

#endif  // FILTER_FEED_H
