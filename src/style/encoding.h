// encoding.h - the unknown-encoding handler of the document and style.xml
// parsers: encodings that expat does not read itself are read through the
// tables of core/encoding_table.h, built from the platform's converter.
#ifndef STYLE_ENCODING_H
#define STYLE_ENCODING_H

#include <expat.h>

#include "core/xmlcbs.h"

/// Makes `parser` ask the context's encoding tables for an encoding it does not know.
void encodingHandlerSet(XML_Parser parser, xmlCbs* context);

#endif  // STYLE_ENCODING_H
