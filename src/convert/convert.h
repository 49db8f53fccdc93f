// convert.h - the document parser's callbacks and the conversion helpers they
// share: what elements, attributes, character data, CDATA sections, references
// and other markup become under the rules. Rules are read only through ruleFind.
#ifndef CONVERT_CONVERT_H
#define CONVERT_CONVERT_H

#include <cstddef>
#include <cstdint>

#include <expat.h>

#include "core/core.h"

// Elements (start and end tags).
void startElementHandler(void* userData, const char* name, const char** attributes);
void endElementHandler(void* userData, const char* name);

// Zones, fields and breaks.
/// The zone name of an open element: its zone rule's name, or its own.
const char* zoneNameFor(xmlCbs* context, ZoneEntry* element);
/// Passes on the begin of a zone named `name` and gives back its end token,
/// made at the same time so that a zone that began is sure to end: 0, -2 or -22
/// (nothing passed on). Each token holds its copy of the name in its own block.
[[nodiscard]] int16_t zoneBegin(xmlCbs* context, const char* name, TstrToken** end);
[[nodiscard]] int16_t emitZoneAttr(xmlCbs* context, const char* name, const char* value);
/// The breaks (and at a start tag the NoIndex zone) of the top element's start or end tag.
[[nodiscard]] int16_t emitBreaks(xmlCbs* context, bool endTag);
/// Ends the NoIndex zone that the top element's start tag began (its end token
/// was made with the begin, so this cannot fail); status is left as it was.
void emitNoIndexEnd(xmlCbs* context);
[[nodiscard]] int16_t emitFields(xmlCbs* context, FieldValue* first);

// Markup tags and meta elements.
[[nodiscard]] int16_t emitMarkupTag(xmlCbs* context, const char* name, const char** attributes,
                                    bool endTag);
int16_t attrFind(const xmlCbs* context, const char** attributes, const char* name,
                 const char** result);
[[nodiscard]] int16_t handleMeta(xmlCbs* context, const char** attributes);

// Character data, CDATA sections, other markup, external entities.
/// Converts one complete run of character data (the parser's runs are joined first).
void charDataHandler(void* userData, const char* text, int length);
/// Registered with the parser: collects its pieces of character data into runs.
void charDataReceive(void* userData, const char* text, int length);
/// Converts the run held back by charDataReceive, if any.
void pendingTextFlush(xmlCbs* context);
void cdataStartHandler(void* userData);
void cdataEndHandler(void* userData);
void defaultHandler(void* userData, const char* text, int length);
int externalEntityHandler(XML_Parser parser, const char* entityContext, const char* base,
                          const char* systemId, const char* publicId);
[[nodiscard]] int16_t fieldValueAppend(xmlCbs* context, const char* name, const char* text,
                                       size_t length);

// Entity references inside CDATA sections.
[[nodiscard]] int16_t checkEntityRef(xmlCbs* context, const char* text, size_t length,
                                     char** result, size_t* resultLength);
[[nodiscard]] int16_t entityLookup(xmlCbs* context, const char* name, char** result);
[[nodiscard]] int16_t utf8Encode(xmlCbs* context, uint32_t codePoint, char** result);

// Debug log mirror.
void logStartTag(xmlCbs* context, const char* name, const char** attributes);
void logEndTag(xmlCbs* context, const char* name);
void logText(xmlCbs* context, const char* text, int32_t length);

#endif  // CONVERT_CONVERT_H
