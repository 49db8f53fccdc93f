// floor_model.cpp - the floor as a filter module linked into the benchmark:
// its own driver table with the eight entries, so that the host library
// drives it exactly as it drives flt_xml.so (the same host stream object,
// putToken, TstrTokenFree and token digest).
#include <new>

#include "contenders.h"
#include "floor_stream.h"
#include "tstr_host.h"

namespace bench {

namespace {

using floor::FloorStream;

// The driver handle: the floor keeps nothing per driver.
int kDriver = 0;

// Reads the FloorStream back from the stream's private word. A null stream or a zero word gives
// null, which the entries below turn into TSTR_STATUS_BAD_ARG.
FloorStream* floorOf(TstrWord* stream) {
  return stream != nullptr ? reinterpret_cast<FloorStream*>(stream[TSTR_STREAM_PRIVATE]) : nullptr;
}

// Each driver gets the address of the same static int: a non-null handle with nothing allocated,
// which is why floorDriverFree has nothing to release.
int16_t floorDriverNew(void** driver, void* /*unused1*/, void* /*unused2*/,
                       const char* const* /*options*/) {
  if (driver == nullptr) return TSTR_STATUS_BAD_ARG;
  *driver = &kDriver;
  return TSTR_STATUS_OK;
}

int16_t floorDriverFree(void* /*driver*/) { return TSTR_STATUS_OK; }

// The non-throwing `new` turns a failed allocation into a status, so that no exception from it
// crosses the function table. The private word is written only once the object exists.
int16_t floorNew(TstrWord* stream) {
  if (stream == nullptr) return TSTR_STATUS_BAD_ARG;
  auto* floor = new (std::nothrow) FloorStream();
  if (floor == nullptr) return TSTR_STATUS_NO_MEMORY;
  stream[TSTR_STREAM_PRIVATE] = reinterpret_cast<TstrWord>(floor);
  return TSTR_STATUS_NEW_OK;
}

int16_t floorInit(TstrWord* stream, const TstrWord* init) {
  FloorStream* floor = floorOf(stream);
  if (floor == nullptr || init == nullptr) return TSTR_STATUS_BAD_ARG;
  // The init words are plain integers; this one holds the address of the style directory's C
  // string.
  const auto* styleDir = reinterpret_cast<const char*>(init[TSTR_INIT_STYLE_PATH]);
  return floor->init(styleDir) ? TSTR_STATUS_OK : TSTR_STATUS_BAD_ARG;
}

int16_t floorService(TstrWord* stream) {
  FloorStream* floor = floorOf(stream);
  return floor != nullptr ? floor->service(stream) : static_cast<int16_t>(TSTR_STATUS_BAD_ARG);
}

int16_t floorTokenFree(TstrWord* stream, TstrToken* token) {
  FloorStream* floor = floorOf(stream);
  return floor != nullptr ? floor->tokenFree(token) : static_cast<int16_t>(TSTR_STATUS_BAD_ARG);
}

void floorFree(TstrWord* stream) {
  // Deleting null does nothing, so a null stream or a second call passes through. Clearing the
  // word makes later calls on the stream fail with TSTR_STATUS_BAD_ARG instead of reaching the
  // deleted object.
  delete floorOf(stream);
  if (stream != nullptr) stream[TSTR_STREAM_PRIVATE] = 0;
}

int16_t floorCapabilities(TstrWord* /*stream*/, TstrWord* caps) {
  if (caps != nullptr) caps[TSTR_CAPS_VALUE] = TSTR_CAPS_FILTER;
  return TSTR_STATUS_OK;
}

// Turns an entry's address into a table word; the entries have different signatures, hence the
// template.
template <typename F>
TstrWord word(F* function) {
  return reinterpret_cast<TstrWord>(function);
}

// Three leading words (kind, threading, version), then eight pairs of an entry word and its
// function, then a closing 0: 3 + 16 + 1 = 20 words. A function must stay right behind its own
// entry word, since the words carry no types and the compiler cannot notice a swap.
const TstrWord kFloorTable[TSTR_TABLE_WORDS] = {
    reinterpret_cast<TstrWord>(TSTR_DRIVER_KIND),
    reinterpret_cast<TstrWord>(TSTR_DRIVER_THREADING),
    TSTR_TABLE_VERSION_VALUE,
    reinterpret_cast<TstrWord>(TSTR_ENTRY_DRIVER_NEW),
    word(&floorDriverNew),
    reinterpret_cast<TstrWord>(TSTR_ENTRY_DRIVER_FREE),
    word(&floorDriverFree),
    reinterpret_cast<TstrWord>(TSTR_ENTRY_NEW),
    word(&floorNew),
    reinterpret_cast<TstrWord>(TSTR_ENTRY_INIT),
    word(&floorInit),
    reinterpret_cast<TstrWord>(TSTR_ENTRY_SERVICE),
    word(&floorService),
    reinterpret_cast<TstrWord>(TSTR_ENTRY_TOKEN_FREE),
    word(&floorTokenFree),
    reinterpret_cast<TstrWord>(TSTR_ENTRY_FREE),
    word(&floorFree),
    reinterpret_cast<TstrWord>(TSTR_ENTRY_CAPABILITIES),
    word(&floorCapabilities),
    0,
};

// Hands out the address of the static table, not a copy, so it stays valid while the program runs.
int16_t floorTableEntry(const void** table) {
  if (table == nullptr) return TSTR_STATUS_BAD_ARG;
  *table = kFloorTable;
  return TSTR_STATUS_OK;
}

}  // namespace

std::unique_ptr<tstrhost::FilterModule> floorModule(std::string* error) {
  return tstrhost::FilterModule::fromEntry(&floorTableEntry, error);
}

// The error text stays in this function; a caller sees only null. Both labels are literals because
// the contender keeps just the pointer.
std::unique_ptr<Contender> makeFloorModel(const std::string& styleDir, bool hold) {
  std::string error;
  auto module = floorModule(&error);
  if (module == nullptr) return nullptr;
  return makeFilter(std::move(module), styleDir, &error, hold ? "floor, held" : "floor", hold);
}

}  // namespace bench
