// stream.cpp - the stream entries TstrNew, TstrFree and TstrTokenFree.
#include "filter/entries.h"
#include "filter/xmlcbs.h"

namespace {

FilterStream* filterStreamOf(const TstrWord* stream) {
  return stream == nullptr ? nullptr
                           : reinterpret_cast<FilterStream*>(stream[TSTR_STREAM_PRIVATE]);
}

// Releases one payload block: through the context while it lives, else with
// the heap directly (the token outlived its stream; there is no count to lower).
void releaseBlock(xmlCbs* context, TstrWord block) {
  void* pointer = reinterpret_cast<void*>(block);
  if (pointer == nullptr) return;
  if (context != nullptr) {
    xmlCbsMemFree(context, pointer);
  } else {
    osFree(pointer);
  }
}

}  // namespace

int16_t tokenRelease(xmlCbs* context, TstrToken* token) {
  if (token == nullptr) return kStatusOk;
  switch (token->kind) {
    case TOK_TEXT:
      releaseBlock(context, token->dataB);
      break;
    case TOK_PARA:
    case TOK_SENT:
    case TOK_MARKUP:
      releaseBlock(context, reinterpret_cast<TstrWord>(token->text));
      break;
    case TOK_FIELD:
    case TOK_ZONEATTR:
      releaseBlock(context, token->dataA);
      releaseBlock(context, token->dataD);
      break;
    case TOK_ZONE:
      releaseBlock(context, token->dataA);
      break;
    default:
      return kStatusBadArg;
  }
  releaseBlock(context, reinterpret_cast<TstrWord>(token));
  return kStatusOk;
}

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
  context->status = kStatusOk;
  context->hostHandle = stream[TSTR_STREAM_SELF];
  context->hostOps = reinterpret_cast<const TstrStreamOps*>(stream[TSTR_STREAM_OPS]);
  context->driver = reinterpret_cast<FilterDriver*>(stream[TSTR_STREAM_DRIVER]);
  context->stream = filterStream;
  return kStatusNewOk;
}

extern "C" void TstrFree(TstrWord* stream) {
  FilterStream* filterStream = filterStreamOf(stream);
  if (filterStream == nullptr) return;
  xmlCbsFree(filterStream->context);
  osFree(filterStream);
  stream[TSTR_STREAM_PRIVATE] = 0;
}

extern "C" int16_t TstrTokenFree(TstrWord* stream, TstrToken* token) {
  FilterStream* filterStream = filterStreamOf(stream);
  xmlCbs* context = filterStream != nullptr ? filterStream->context : nullptr;
  return tokenRelease(context, token);
}
