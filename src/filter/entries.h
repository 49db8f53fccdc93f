// entries.h - the driver and stream entries named in the driver table. The
// filter layer is the stage of the host's chain: it owns the entries, the
// streams, TstrInit and the service loop that feeds the parser.
#ifndef FILTER_ENTRIES_H
#define FILTER_ENTRIES_H

#include <cstdint>

#include "tstr/host.h"

extern "C" {
int16_t DriverNew(void** driver, void* unused1, void* unused2, const char* const* options);
int16_t DriverFree(void* driver);
int16_t TstrNew(TstrWord* stream);
int16_t TstrInit(TstrWord* stream, const TstrWord* init);
int16_t TstrService(TstrWord* stream);
int16_t TstrTokenFree(TstrWord* stream, TstrToken* token);
void TstrFree(TstrWord* stream);
int16_t TstrCapabilities(TstrWord* stream, TstrWord* caps);
}

#endif  // FILTER_ENTRIES_H
