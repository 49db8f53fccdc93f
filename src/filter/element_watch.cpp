// element_watch.cpp - the element handlers of a stream with an observer: the
// conversion's handler first, then the observer, which so sees each element
// as the conversion left it.
#include "filter/element_watch.h"

#include <expat.h>

#include "convert/convert.h"

namespace {

const ElementWatch* watchOf(const xmlCbs* context) {
  return context != nullptr && context->stream != nullptr ? context->stream->watch : nullptr;
}

void watchedStart(void* userData, const char* name, const char** attributes) {
  auto* context = static_cast<xmlCbs*>(userData);
  const ElementWatch* watch = watchOf(context);
  if (watch != nullptr && watch->startBefore != nullptr) {
    watch->startBefore(watch->arg, context, name, attributes);
  }
  const unsigned long line =
      context != nullptr && context->parser != nullptr
          ? static_cast<unsigned long>(XML_GetCurrentLineNumber(context->parser))
          : 0;
  startElementHandler(userData, name, attributes);
  if (watch != nullptr && watch->startAfter != nullptr) {
    watch->startAfter(watch->arg, context, name, attributes, line);
  }
}

void watchedEnd(void* userData, const char* name) {
  auto* context = static_cast<xmlCbs*>(userData);
  endElementHandler(userData, name);
  const ElementWatch* watch = watchOf(context);
  if (watch != nullptr && watch->endAfter != nullptr) watch->endAfter(watch->arg, context);
}

}  // namespace

void elementWatchSet(XML_ParserStruct* parser, const xmlCbs* context) {
  if (parser == nullptr || watchOf(context) == nullptr) return;
  XML_SetElementHandler(parser, watchedStart, watchedEnd);
}
