// driver.cpp - the driver-level entries: DriverNew, DriverFree, TstrCapabilities.
#include <string_view>

#include "core/core.h"
#include "filter/entries.h"
#include "filter/stream_record.h"

// Makes and ends the driver record, and answers a stream's capability query. DriverNew gathers the
// options in a zeroed record and hands it out only once an error function is known; until then
// `*driver` stays null. DriverFree needs the record to find its orphans, so these go first.
extern "C" int16_t DriverNew(void** driver, void* /*unused1*/, void* /*unused2*/,
                             const char* const* options) {
  if (driver == nullptr) return kStatusBadArg;
  *driver = nullptr;
  if (options == nullptr) return kStatusBadArg;  // the list must be present
  auto* record = static_cast<FilterDriver*>(osCalloc(1, sizeof(FilterDriver)));
  if (record == nullptr) return kStatusNoMemory;
  // Keys and values alternate, and only a null in a key's place ends the list. Unknown keys are
  // skipped; of a repeated key the last value counts.
  for (const char* const* pair = options; pair[0] != nullptr; pair += 2) {
    const std::string_view key = pair[0];
    if (key == msg::kOptionErrFunc) {
      record->errFunc = reinterpret_cast<TstrErrFunc>(reinterpret_cast<uintptr_t>(pair[1]));
    } else if (key == msg::kOptionErrArg) {
      record->errArg = const_cast<char*>(pair[1]);
    }
  }
  // Also reached when the key was given with a null value.
  if (record->errFunc == nullptr) {
    osFree(record);
    return kStatusBadArg;
  }
  *driver = record;
  return kStatusOk;
}

extern "C" int16_t DriverFree(void* driver) {
  if (driver == nullptr) return kStatusBadArg;
  orphansFree(static_cast<FilterDriver*>(driver));
  osFree(driver);
  return kStatusOk;
}

extern "C" int16_t TstrCapabilities(TstrWord* stream, TstrWord* caps) {
  if (filterStreamOf(stream) == nullptr || caps == nullptr) {
    return kStatusBadArg;
  }
  caps[TSTR_CAPS_VALUE] = kCapabilities;
  return kStatusOk;
}
