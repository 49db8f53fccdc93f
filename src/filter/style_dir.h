// style_dir.h - what TstrInit does with the style directory of an init
// record. The rule probe (probe/) loads through it too, so that it sees the
// load a stream gets.
#ifndef FILTER_STYLE_DIR_H
#define FILTER_STYLE_DIR_H

#include <cstdint>

#include "style/loader.h"

/// Loads the rules of directory `path` into the context unless they are the
/// ones loaded from it: 0 (also for a null or empty path, which loads
/// nothing), -2 for a path of kStylePathSize bytes or more (the rules loaded
/// before stay), -22, or the loader's failure. After a load the per-name rule
/// table is built. `observer`, when given, sees every start tag of style.xml.
[[nodiscard]] int16_t styleDirLoad(xmlCbs* context, const char* path,
                                   const StyleLoadObserver* observer = nullptr);

#endif  // FILTER_STYLE_DIR_H
