// document_watch.h - the observer of a document's elements on the probe's
// stream: for each start tag, what the conversion made of the element and
// which rules decided it, from the state the conversion left and the rules
// by pattern that held for the element.
#ifndef PROBE_DOCUMENT_WATCH_H
#define PROBE_DOCUMENT_WATCH_H

#include <cstdint>
#include <vector>

#include "filter/element_watch.h"
#include "probe/rule_probe.h"
#include "probe/rule_watch.h"

namespace probe {

/// Watches one document of a stream whose rules `load` watched.
struct DocumentWatch {
  const RuleWatch* load;
  std::vector<ElementExplained> elements;
  std::vector<std::size_t> open;  // the open elements' places in `elements`
  // What the conversion was in before the current start tag.
  int32_t skipBefore = 0;
  int16_t statusBefore = 0;
  uint32_t lostBefore = 0;
  GrowBuffer matches{};        // PatternMatch records of the current start tag (counted)
  bool matchesLacked = false;  // no memory to find them: rules by pattern go untold
};

/// The observer to put on the stream: it fills `watch->elements`.
ElementWatch documentObserver(DocumentWatch* watch);

/// Gives back what the watch holds in the context's memory.
void documentWatchEnd(DocumentWatch* watch, xmlCbs* context);

}  // namespace probe

#endif  // PROBE_DOCUMENT_WATCH_H
