// init.cpp - TstrInit: takes the host's settings for a stream and loads the
// style rules when the style directory changes (styleDirLoad).
#include <cstring>
#include <string_view>

#include "core/core.h"
#include "filter/entries.h"
#include "filter/service.h"
#include "filter/stream_record.h"
#include "filter/style_dir.h"
#include "style/loader.h"
#include "style/rule_table.h"

extern "C" int16_t TstrInit(TstrWord* stream, const TstrWord* init) {
  FilterStream* filterStream = filterStreamOf(stream);
  if (filterStream == nullptr || filterStream->context == nullptr) return kStatusBadArg;
  xmlCbs* context = filterStream->context;

  // A document in progress ends here, without its final parse call.
  if (context->parser != nullptr) documentEnd(context);
  if (init == nullptr) return kStatusOk;

  filterStream->initWord2 = init[TSTR_INIT_WORD2];
  filterStream->initWord3 = init[TSTR_INIT_WORD3];
  filterStream->openMode = init[TSTR_INIT_OPEN_MODE];

  return styleDirLoad(context, reinterpret_cast<const char*>(init[TSTR_INIT_STYLE_PATH]));
}

int16_t styleDirLoad(xmlCbs* context, const char* path, const StyleLoadObserver* observer) {
  if (path == nullptr || path[0] == '\0') return kStatusOk;
  // stylePath holds at most kStylePathSize bytes with its NUL; a longer path is
  // refused and the rules loaded before stay.
  const size_t length = strnlen(path, kStylePathSize);
  if (length >= kStylePathSize) return kStatusBadArg;
  if (context->stylePath != nullptr && std::string_view(context->stylePath) == path) {
    return kStatusOk;
  }

  if (xmlCbsStylePathSet(context, path, length) != kStatusOk) return kStatusNoMemory;

  // A failed load releases stylePath itself, so that no rules are taken for loaded.
  const int16_t loaded = styleLoad(context, observer);
  // Without memory for the rule table the rules are searched list by list: the
  // same answers, only slower.
  if (loaded == kStatusOk) (void)ruleTableBuild(context);
  return loaded;
}
