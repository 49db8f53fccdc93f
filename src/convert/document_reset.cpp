// document_reset.cpp - ends the conversion's state of one document.
#include "convert/convert.h"
#include "convert/pattern_match.h"

void convertReset(xmlCbs* context) {
  if (context == nullptr) return;
  ConvertState& state = context->convert;
  growRelease(context, state.pending);
  patternStateFree(context);
  state.pendingHeld = false;
  state.heldAt = nullptr;
  state.heldLength = 0;
  convertInputMoved(context);
  // A document that ended inside a CDATA section, a NoIndex zone or a
  // suppressed element must not change how the next one converts.
  state.status = kStatusOk;
  state.inCdata = 0;
  state.lastEvent = kEventNone;
  state.skipDepth = 0;
  state.noIndexDepth = 0;
  state.lostDepth = 0;
  state.metaName = nullptr;
}
