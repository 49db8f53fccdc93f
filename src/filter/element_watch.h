// element_watch.h - an observer of the tags of a document, for a tool that
// shows what the conversion decided for each element (the rule probe). The
// tool makes the stream's parser itself before it calls TstrService, which
// then converts with it: the parser TstrService would make, with element
// handlers that call the conversion's own and then the observer. No entry of
// the module calls this, so the module is built without it.
#ifndef FILTER_ELEMENT_WATCH_H
#define FILTER_ELEMENT_WATCH_H

#include <cstdint>

#include "core/xmlcbs.h"

/// What the observer is told; every call may read the context, none may keep
/// a pointer into it beyond the call.
struct ElementWatch {
  void* arg;
  /// Before the conversion sees a start tag of the document.
  void (*startBefore)(void* arg, xmlCbs* context, const char* name, const char** attributes);
  /// After the conversion saw it: `line` is the tag's line in the document.
  void (*startAfter)(void* arg, xmlCbs* context, const char* name, const char** attributes,
                     unsigned long line);
  /// After the conversion saw an end tag.
  void (*endAfter)(void* arg, xmlCbs* context);
};

/// Makes the document parser of the context's stream, which has none, as
/// TstrService does, and puts `watch` on it for the stream's next document:
/// 0, or -2 (no stream, a parser already there, none could be made). The
/// watch must outlive that document.
[[nodiscard]] int16_t elementWatchStart(xmlCbs* context, const ElementWatch* watch);
/// Takes the observer off the context's stream (the parser that called it
/// has gone with its document).
void elementWatchStop(xmlCbs* context);

#endif  // FILTER_ELEMENT_WATCH_H
