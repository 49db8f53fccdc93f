// element_watch.cpp - the element handlers of a watched stream: the
// conversion's handler first (after the observer's look before a start
// tag), then the observer, which so sees each element as the conversion
// left it.
#include "filter/element_watch.h"

#include <expat.h>

#include "convert/convert.h"
#include "filter/parser_heap.h"
#include "filter/service.h"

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

int16_t elementWatchStart(xmlCbs* context, const ElementWatch* watch) {
  if (context == nullptr || context->stream == nullptr || context->parser != nullptr) {
    return kStatusBadArg;
  }
  // The parser's heap is counted for the stream, as inside TstrService.
  const ParserHeapScope counting(context);
  const int16_t made = xmlParserSetup(context);
  if (made != kStatusOk) return made;
  context->stream->watch = watch;
  XML_SetElementHandler(context->parser, watchedStart, watchedEnd);
  return kStatusOk;
}

void elementWatchStop(xmlCbs* context) {
  if (context != nullptr && context->stream != nullptr) context->stream->watch = nullptr;
}
