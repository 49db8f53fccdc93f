// stream.cpp - the stream entries TstrNew, TstrFree and TstrTokenFree.
#include "core/core.h"
#include "filter/entries.h"
#include "filter/service.h"
#include "filter/stream_record.h"

extern "C" int16_t TstrNew(TstrWord* stream) {
  if (stream == nullptr) return kStatusBadArg;
  xmlCbs* context = nullptr;
  const int16_t made = xmlCbsCreate(&context);
  if (made != kStatusOk) return made;
  auto* filterStream = static_cast<FilterStream*>(osCalloc(1, sizeof(FilterStream)));
  if (filterStream == nullptr) {
    xmlCbsFree(context);
    return kStatusNoMemory;
  }
  filterStream->context = context;
  stream[TSTR_STREAM_PRIVATE] = reinterpret_cast<TstrWord>(filterStream);
  context->hostHandle = stream[TSTR_STREAM_SELF];
  context->hostOps = reinterpret_cast<const TstrStreamOps*>(stream[TSTR_STREAM_OPS]);
  context->driver = reinterpret_cast<FilterDriver*>(stream[TSTR_STREAM_DRIVER]);
  context->stream = filterStream;
  return kStatusNewOk;
}

extern "C" void TstrFree(TstrWord* stream) {
  FilterStream* filterStream = filterStreamOf(stream);
  if (filterStream == nullptr) return;
  // A document in progress ends first, each layer ending its own state.
  documentEnd(filterStream->context);
  xmlCbsFree(filterStream->context);
  osFree(filterStream);
  stream[TSTR_STREAM_PRIVATE] = 0;
}

namespace {

// A token that is not a live one of the stream's current slab: one of its
// other slabs, an orphan, or none of ours. Kept out of line, so that the
// usual return stays a few instructions.
[[gnu::noinline]] int16_t tokenFreeElsewhere(TstrWord* stream, xmlCbs* context, TstrToken* token) {
  if (context != nullptr && slabRelease(context->tokenSlabs, token)) {
    --context->allocCount;
    return kStatusOk;
  }
  // A token left by a freed stream (perhaps before a new one was made on the
  // same object) goes back to the heap; the current stream is not touched.
  FilterDriver* driver = context != nullptr
                             ? context->driver
                             : reinterpret_cast<FilterDriver*>(stream[TSTR_STREAM_DRIVER]);
  if (orphanTake(driver, token)) return kStatusOk;
  // Not ours to release: no stream here (never made, or freed), or another's token.
  return kStatusBadArg;
}

}  // namespace

extern "C" int16_t TstrTokenFree(TstrWord* stream, TstrToken* token) {
  if (token == nullptr) return kStatusOk;
  if (stream == nullptr) return kStatusBadArg;
  // A token of this stream's current slab: the usual case.
  xmlCbs* context = contextOf(stream);
  if (context != nullptr && slabReleaseCurrent(context->tokenSlabs, token)) {
    --context->allocCount;
    return kStatusOk;
  }
  return tokenFreeElsewhere(stream, context, token);
}
