// convert.h - the document parser's callbacks and the conversion helpers they
// share: what elements, attributes, character data, CDATA sections, references
// and other markup become under the rules. Rules are read only through ruleFind.
#ifndef CONVERT_CONVERT_H
#define CONVERT_CONVERT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <expat.h>

#include "core/core.h"

// Elements (start and end tags).
void startElementHandler(void* userData, const char* name, const char** attributes);
void endElementHandler(void* userData, const char* name);
/// Ends what a document left open when it ends before its root's end tag (cut
/// short by TOK_EOD, the end of input or a parse error): the text held back,
/// the zones that began (innermost first, each with its NoIndex zone) and the
/// fields gathered. Nothing is left open for the stream behind, and nothing
/// converted is lost. Does nothing when the document was complete.
void openElementsEnd(xmlCbs* context);

// The state of one document (ConvertState, core/xmlcbs.h).
/// Ends the conversion's state of a document: the held run's buffer goes
/// back; depths, the CDATA and meta marks, the last event and the status are
/// cleared, so that how a document ended does not change how the next one
/// converts. Called at every document's end, before xmlCbsCleanUp.
void convertReset(xmlCbs* context);
/// Tells the conversion that the parser's input buffer may have moved: called
/// before each call of XML_Parse (see ConvertState::inputBegin).
inline void convertInputMoved(xmlCbs* context) {
  context->convert.inputBegin = nullptr;
  context->convert.inputEnd = nullptr;
}

// Zones, fields and breaks.
/// The lengths of a start tag's texts, measured once for all of its tokens:
/// its name's and those of its first kTexts attribute names and values (the
/// texts after them are measured where they are used; a missing one is 0).
struct TagLengths {
  static constexpr size_t kTexts = 32;
  /// The bytes an attribute adds to the tag's markup besides its name and
  /// value: ' ' name '="' value '"'.
  static constexpr size_t kAttributeFrame = 4;
  size_t name;
  size_t count;  // texts measured
  size_t texts[kTexts];
  // The bytes the attributes take in the tag's markup, when `count` covers
  // them all and none lacks its value; else every attribute is measured again.
  size_t markup;
  bool markupKnown;

  void measure(const char** attributes) {
    count = 0;
    markup = 0;
    markupKnown = true;
    const char** text = attributes;
    for (; text[0] != nullptr && count + 1 < kTexts; text += 2) {
      texts[count] = std::strlen(text[0]);
      texts[count + 1] = text[1] != nullptr ? std::strlen(text[1]) : 0;
      if (text[1] == nullptr) markupKnown = false;
      markup += texts[count] + texts[count + 1] + kAttributeFrame;
      count += 2;
    }
    if (text[0] != nullptr) markupKnown = false;
  }
  size_t of(const char** attributes, size_t at) const {
    return at < count ? texts[at] : std::strlen(attributes[at]);
  }
  /// The bytes of the slots of a start tag's tokens (zone end and begin named
  /// `zone` bytes, the attributes, the markup) once `markupKnown`; more than
  /// kLargeSlot when some text is that long.
  size_t startTagBytes(size_t zone) const {
    if (zone > kLargeSlot || markup > kLargeSlot || name > kLargeSlot) return kLargeSlot + 1;
    size_t bytes = 2 * TokenRun::zoneBytes(zone) + TokenRun::markupBytes(name + 2 + markup);
    for (size_t at = 0; at < count; at += 2) {
      bytes += TokenRun::zoneAttrBytes(texts[at], texts[at + 1]);
    }
    return bytes;
  }
};

/// The zone name of an open element: its zone rule's name, or its own.
TokenText zoneNameFor(xmlCbs* context, ZoneEntry* element);
/// Passes on the begin of a zone named `name` and gives back its end token,
/// made at the same time so that a zone that began is sure to end: 0, -2 or -22
/// (nothing passed on). Each token holds its copy of the name in its own block.
[[nodiscard]] int16_t zoneBegin(xmlCbs* context, TokenText name, TstrToken** end);
/// zoneBegin with the tokens made in `run` (a start tag's tokens made together).
[[nodiscard]] int16_t zoneBegin(xmlCbs* context, TokenRun& run, TokenText name, TstrToken** end);
[[nodiscard]] int16_t emitZoneAttr(xmlCbs* context, TokenText name, TokenText value);
[[nodiscard]] int16_t emitZoneAttr(xmlCbs* context, TokenRun& run, TokenText name, TokenText value);
/// The breaks (and at a start tag the NoIndex zone) of the top element's start or end tag.
[[nodiscard]] int16_t emitBreaks(xmlCbs* context, bool endTag);
/// Ends the NoIndex zone that the top element's start tag began (its end token
/// was made with the begin, so this cannot fail); status is left as it was.
void emitNoIndexEnd(xmlCbs* context);
[[nodiscard]] int16_t emitFields(xmlCbs* context, FieldValue* first);

// Markup tags and meta elements.
/// The tag rebuilt as markup text: a start tag with `attributes` measured in
/// `lengths`, or an end tag (both null).
[[nodiscard]] int16_t emitMarkupTag(xmlCbs* context, TokenText name, const char** attributes,
                                    const TagLengths* lengths);
/// emitMarkupTag with the token made in `run`.
[[nodiscard]] int16_t emitMarkupTag(xmlCbs* context, TokenRun& run, TokenText name,
                                    const char** attributes, const TagLengths* lengths);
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
/// The parser's call has returned: a held run that still lies in its input
/// is copied, since the next call may move that input. When memory runs out
/// the run is converted as it stands and the conversion fails.
void pendingTextSettle(xmlCbs* context);
void cdataStartHandler(void* userData);
void cdataEndHandler(void* userData);
void defaultHandler(void* userData, const char* text, int length);
int externalEntityHandler(XML_Parser parser, const char* entityContext, const char* base,
                          const char* systemId, const char* publicId);
/// Appends `text` to the pending field `name`. `key`, when not null, is the
/// rule slot of the element whose text it is (one slot per name, letter case
/// ignored): a piece with the key of the last piece goes to the same entry
/// without a lookup.
[[nodiscard]] int16_t fieldValueAppend(xmlCbs* context, const char* name, const char* text,
                                       size_t length, const void* key = nullptr);

// Entity references inside CDATA sections.
[[nodiscard]] int16_t checkEntityRef(xmlCbs* context, const char* text, size_t length,
                                     char** result, size_t* resultLength);
[[nodiscard]] int16_t entityLookup(xmlCbs* context, const char* name, char** result);
[[nodiscard]] int16_t utf8Encode(xmlCbs* context, uint32_t codePoint, char** result);

// Debug log mirror.
// The writers, called only while the log is open; the callers test that inline.
void logStartTagWrite(xmlCbs* context, const char* name, const char** attributes);
void logEndTagWrite(xmlCbs* context, const char* name);
void logTextWrite(xmlCbs* context, const char* text, int32_t length);
inline void logStartTag(xmlCbs* context, const char* name, const char** attributes) {
  if (logOpen(context)) logStartTagWrite(context, name, attributes);
}
inline void logEndTag(xmlCbs* context, const char* name) {
  if (logOpen(context)) logEndTagWrite(context, name);
}
inline void logText(xmlCbs* context, const char* text, int32_t length) {
  if (logOpen(context)) logTextWrite(context, text, length);
}

#endif  // CONVERT_CONVERT_H
