// element_watch.h - an observer of the tags of a document, for a tool that
// shows what the conversion decided for each element (the rule probe). A
// stream with an observer gets parser handlers that call the conversion's
// own and then the observer; a stream without one gets the conversion's
// handlers themselves, so no host stream pays anything for it.
#ifndef FILTER_ELEMENT_WATCH_H
#define FILTER_ELEMENT_WATCH_H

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

/// Gives the parser the observing element handlers when the context's stream
/// has an observer (the conversion's own are set already). Defined in
/// element_watch.cpp.
void elementWatchSet(XML_ParserStruct* parser, const xmlCbs* context);

#endif  // FILTER_ELEMENT_WATCH_H
