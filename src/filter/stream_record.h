// stream_record.h - the filter's record in a host stream object.
#ifndef FILTER_STREAM_RECORD_H
#define FILTER_STREAM_RECORD_H

#include "core/xmlcbs.h"

/// The FilterStream that TstrNew stored in the host stream object, or null.
inline FilterStream* filterStreamOf(const TstrWord* stream) {
  return stream == nullptr ? nullptr : reinterpret_cast<FilterStream*>(stream[TSTR_STREAM_PRIVATE]);
}

/// The stream's context, or null when there is no stream record.
inline xmlCbs* contextOf(const TstrWord* stream) {
  FilterStream* filterStream = filterStreamOf(stream);
  return filterStream != nullptr ? filterStream->context : nullptr;
}

#endif  // FILTER_STREAM_RECORD_H
