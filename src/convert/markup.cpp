// markup.cpp - tags rebuilt as markup text, and meta elements turned into a
// nested element with text.
#include <cstring>

#include "convert/convert.h"
#include "convert/pattern_match.h"
#include "convert/names.h"

namespace {

// Returns the position just past the copied bytes so that calls chain; it writes no NUL and checks
// no room, which the caller must have reserved.
char* append(char* at, const char* text, size_t length) {
  bytesCopy(at, text, length);
  return at + length;
}

}  // namespace

int16_t emitMarkupTag(xmlCbs* context, TokenText name, const char** attributes,
                      const TagLengths* lengths) {
  TokenRun run(context);
  return emitMarkupTag(context, run, name, attributes, lengths);
}

// Null `attributes` selects an end tag, and `lengths` is then not read. The length is summed first
// and the bytes written after, so both passes must count alike: `<p id="x">` is 1 + 2, then 2 + 1
// and four frame bytes, 10 in all.
int16_t emitMarkupTag(xmlCbs* context, TokenRun& run, TokenText name, const char** attributes,
                      const TagLengths* lengths) {
  if (context == nullptr || name.bytes == nullptr) return kStatusBadArg;
  const bool endTag = attributes == nullptr;
  size_t length = 0;
  if (endTag) {
    length = name.length + 3;  // "</" name ">"
  } else {
    if (lengths == nullptr) return kStatusBadArg;
    length = name.length + 2;  // "<" name ">"
    // A known total replaces the walk and its null-value check, so it must already cover the
    // names, values and frame bytes of all attributes.
    if (lengths->markupKnown) {
      length += lengths->markup;
    } else {
      size_t text = 0;
      // `text` counts strings, not pairs: pair 1 has its name at index 2 and its value at 3.
      for (const char** pair = attributes; pair[0] != nullptr; pair += 2, text += 2) {
        if (pair[1] == nullptr) return kStatusBadArg;
        length += lengths->of(attributes, text) + lengths->of(attributes, text + 1) +
                  TagLengths::kAttributeFrame;
      }
    }
  }
  // The tag is written into its token's own block.
  int16_t status = kStatusOk;
  char* at = nullptr;
  TstrToken* token = run.markup(length, &at, &status);
  if (token == nullptr) return status;
  // One pass over measured lengths; the frame bytes are stored, not copied.
  if (endTag) {
    at[0] = '<';
    at[1] = '/';
    at = append(at + 2, name.bytes, name.length);
  } else {
    at[0] = '<';
    at = append(at + 1, name.bytes, name.length);
    size_t text = 0;
    for (const char** pair = attributes; pair[0] != nullptr; pair += 2, text += 2) {
      at[0] = ' ';
      at = append(at + 1, pair[0], lengths->of(attributes, text));
      at[0] = '=';
      at[1] = '"';
      at = append(at + 2, pair[1], lengths->of(attributes, text + 1));
      at[0] = '"';
      ++at;
    }
  }
  // Fills the last measured byte; the token is passed on only once its text is complete.
  at[0] = '>';
  tokenPass(context, token);
  return kStatusOk;
}

// The first match wins, ASCII letter case ignored. `*result` borrows the attribute's own string
// and is null when the name is absent or has no value.
int16_t attrFind(const xmlCbs* context, const char** attributes, const char* name,
                 const char** result) {
  if (context == nullptr || attributes == nullptr || name == nullptr || result == nullptr) {
    return kStatusBadArg;
  }
  *result = nullptr;
  for (const char** pair = attributes; pair[0] != nullptr; pair += 2) {
    if (asciiEqualNoCase(pair[0], name)) {
      if (pair[1] == nullptr) return kStatusBadArg;
      *result = pair[1];
      return kStatusOk;
    }
  }
  return kStatusBadArg;
}

// A meta named "author" with content "X" is run through the element handlers as
// `<author>X</author>` would be. A missing or empty name is no error and produces nothing.
int16_t handleMeta(xmlCbs* context, const char** attributes) {
  if (context == nullptr || attributes == nullptr) return kStatusBadArg;
  const char* name = nullptr;
  if (attrFind(context, attributes, msg::kMetaName.data(), &name) != kStatusOk || name[0] == '\0') {
    return kStatusOk;
  }
  if (hasRule(context, &StyleRules::suppressRules, name) || patternChildSuppressed(context, name)) {
    context->convert.skipDepth = context->zoneDepth;
    return kStatusOk;
  }
  const char* content = nullptr;
  // When the second search fails too, `content` stays null and the element is opened and closed
  // without text.
  if (attrFind(context, attributes, msg::kMetaContent.data(), &content) != kStatusOk) {
    attrFind(context, attributes, msg::kMetaValue.data(), &content);
  }
  static const char* const kNoAttributes[] = {nullptr};
  startElementHandler(context, name, const_cast<const char**>(kNoAttributes));
  bool failed = context->convert.status != kStatusOk;
  if (!failed && content != nullptr) {
    // Restored after successful text, so the end handler sees the event the start left.
    const int32_t lastEvent = context->convert.lastEvent;
    // Set only while the text is handled, since it borrows the attribute's string.
    context->convert.metaName = name;
    charDataHandler(context, content, static_cast<int>(std::strlen(content)));
    context->convert.metaName = nullptr;
    failed = context->convert.status != kStatusOk;
    if (!failed) context->convert.lastEvent = lastEvent;
  }
  // The nested element is closed in every case, so the stack stays balanced.
  endElementHandler(context, name);
  if (failed || context->convert.status != kStatusOk) return kStatusBadArg;
  return kStatusOk;
}
