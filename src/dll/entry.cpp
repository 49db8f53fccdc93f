// entry.cpp - the module's one exported function and its constant driver table.
#include <cstddef>

#include "filter/entries.h"
#include "core/messages.h"
#include "core/status.h"
#include "os_export.h"
#include "sysenv/os.h"

namespace {

// The driver table: 20 words, built at compile time, never written.
struct DriverTable {
  const char* kind;
  const char* threading;
  TstrWord version;
  const char* driverNewName;
  TstrDriverNewFn driverNew;
  const char* driverFreeName;
  TstrDriverFreeFn driverFree;
  const char* tstrNewName;
  TstrNewFn tstrNew;
  const char* tstrInitName;
  TstrInitFn tstrInit;
  const char* tstrServiceName;
  TstrServiceFn tstrService;
  const char* tstrTokenFreeName;
  TstrTokenFreeFn tstrTokenFree;
  const char* tstrFreeName;
  TstrFreeFn tstrFree;
  const char* tstrCapabilitiesName;
  TstrCapabilitiesFn tstrCapabilities;
  const char* end;
};

// Three single words, eight pairs of name and function and the closing null make 3 + 16 + 1 = 20.
// A member added without changing the count stops the build here.
static_assert(sizeof(DriverTable) == TSTR_TABLE_WORDS * sizeof(TstrWord),
              "the driver table is 20 words");

// The initialisers go by position, so each name must stand directly before its function. Swapped
// names would still compile, and so would TstrNew and TstrService swapped, since their signatures
// are the same.
constexpr DriverTable kDriverTable = {
    msg::kDriverKind,
    msg::kThreading,
    TSTR_TABLE_VERSION_VALUE,
    msg::kEntryDriverNew,
    DriverNew,
    msg::kEntryDriverFree,
    DriverFree,
    msg::kEntryNew,
    TstrNew,
    msg::kEntryInit,
    TstrInit,
    msg::kEntryService,
    TstrService,
    msg::kEntryTokenFree,
    TstrTokenFree,
    msg::kEntryFree,
    TstrFree,
    msg::kEntryCapabilities,
    TstrCapabilities,
    nullptr,
};

}  // namespace

// On a 32-bit build the token record has the host's layout exactly.
static_assert(sizeof(void*) != 4 || sizeof(TstrToken) == 40, "TstrToken is 40 bytes");
// Holds trivially where pointers are not 4 bytes wide, so only a 32-bit build checks the offsets.
static_assert(sizeof(void*) != 4 || offsetof(TstrToken, kind) == 22, "kind at offset 22");
static_assert(sizeof(void*) != 4 || offsetof(TstrToken, dataA) == 24, "dataA at offset 24");

// Hands out the address of the one constant table: the caller has nothing to release, and each
// successful call gives the same pointer.
extern "C" OS_EXPORT int16_t flt_xml(const void** table) {
  // Comes before the argument check, so it runs even when the call returns -2.
  osInit();
  if (table == nullptr) return kStatusBadArg;
  *table = &kDriverTable;
  return kStatusOk;
}
