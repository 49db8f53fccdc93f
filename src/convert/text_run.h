// text_run.h - conversion of one complete run of character data.
#ifndef CONVERT_TEXT_RUN_H
#define CONVERT_TEXT_RUN_H

#include <cstddef>

#include "core/xmlcbs.h"

/// Whether a run arriving now would be converted (an element is open and
/// nothing is failing or skipped); otherwise it is dropped.
inline bool textRunWanted(const xmlCbs* context) {
  return context != nullptr && context->zoneStack != nullptr &&
         context->convert.status == kStatusOk && context->convert.skipDepth == 0 &&
         context->convert.lostDepth == 0;
}

/// Converts one run of `length` bytes at `text` (no NUL needed); the token
/// copies them, so the caller keeps its buffer. `runGoesOn` says that the
/// bytes are the head of a longer run cut into text tokens, whose next part
/// comes in the next call: the field value is that of the whole run.
void convertTextRun(xmlCbs* context, const char* text, size_t length, bool runGoesOn = false);

/// Ends a cut run whose rest is dropped (conversion failed): its field value
/// is trimmed at the end where the run stopped.
void fieldRunClose(xmlCbs* context);

#endif  // CONVERT_TEXT_RUN_H
