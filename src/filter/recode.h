// recode.h - feeds a document in a single-byte encoding or in UTF-32 to its
// parser as UTF-8. The parser reads an encoding it does not know a character at a
// time, far off its own fast paths; the same document recoded to UTF-8, with
// the parser told so, gives the same tokens at the speed of UTF-8.
//
// A document of 8-bit units is recoded when it begins with an XML
// declaration, of ASCII alone, whose encoding is one the parser does not read
// itself and whose tables (core/encoding_table.h) have a UTF-8 form. Its
// first bytes are held until the declaration is whole (at most
// kFeedHeadBytes); every other document of 8-bit units is fed as it is. A
// UTF-32 document, which expat cannot read at all, is always recoded.
#ifndef FILTER_RECODE_H
#define FILTER_RECODE_H

#include <cstddef>
#include <cstdint>

#include "core/xmlcbs.h"

/// Whether the current document is recoded (FeedState::recode).
enum class FeedRecode : uint8_t { kUndecided = 0, kPlain, kRecoded };

/// Parses `length` bytes of a document of 8-bit units (the last ones when
/// `final`), recoded when its declaration says so; false when the parser
/// stopped with an error.
bool recodeFeed(xmlCbs* context, const char* bytes, size_t length, bool final);
/// Parses `length` bytes of a UTF-32 document (the last ones when `final`)
/// in its UTF-8 form, which the parser is told at the first: it reads no
/// UTF-32 itself. The bytes of a unit cut by the piece's end wait in the
/// context; a unit that is no character of XML, and one cut short at the
/// end, make the parser stop there. False when it stopped with an error.
bool recodeUtf32(xmlCbs* context, const char* bytes, size_t length, bool final, bool bigEndian);
/// Decides with the first bytes held so far, and parses them, before the
/// parser is made to parse what it holds: the document is recoded only if its
/// declaration is whole by then. False when the parser stopped with an error.
bool recodeHeadFlush(xmlCbs* context);
/// The byte index of the parser's error in the document's own bytes: the
/// parser counts the bytes of the UTF-8 form it was given.
long long recodeErrorIndex(const xmlCbs* context);

#endif  // FILTER_RECODE_H
