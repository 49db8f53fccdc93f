// filter_module.cpp - load a filter module, ask it for its driver table and
// find the eight entries by name.
#include "filter_module.h"

#include "module_library.h"

#include <array>
#include <cstddef>

namespace tstrhost {
namespace {

constexpr std::string_view kDriverKind = TSTR_DRIVER_KIND;
constexpr std::string_view kThreading = TSTR_DRIVER_THREADING;
constexpr std::string_view kTableSymbol = TSTR_TABLE_SYMBOL;

// The entries every driver table must name, in the order of the table.
constexpr std::array<std::string_view, TSTR_TABLE_ENTRIES> kEntryNames = {
    TSTR_ENTRY_DRIVER_NEW, TSTR_ENTRY_DRIVER_FREE, TSTR_ENTRY_NEW,  TSTR_ENTRY_INIT,
    TSTR_ENTRY_SERVICE,    TSTR_ENTRY_TOKEN_FREE,  TSTR_ENTRY_FREE, TSTR_ENTRY_CAPABILITIES};

// Index of the word holding the null name after the last possible pair.
constexpr std::size_t kTableEnd = TSTR_TABLE_FIRST_ENTRY + 2 * TSTR_TABLE_ENTRIES;
// With the pairs starting at word 3, eight pairs fill words 3 to 18, so the closing null name is
// word 19 and a table has 20 words. The build stops if the constants drift apart, since
// readDriverTable reads up to that last word.
static_assert(kTableEnd + 1 == TSTR_TABLE_WORDS);

template <typename Fn>
Fn asFunction(TstrWord word) {
  // The word carries no type, so nothing checks that the function really has signature Fn; that
  // rests on the name it was listed under.
  return reinterpret_cast<Fn>(word);
}

// Stores the function of entry `index` (into kEntryNames) into `entries`.
void setEntry(DriverEntries& entries, std::size_t index, TstrWord function) {
  // The case numbers are positions in kEntryNames. Reordering that array means reordering these
  // cases too: the compiler would not notice, because each cast matches its own field.
  switch (index) {
    case 0:
      entries.driverNew = asFunction<TstrDriverNewFn>(function);
      break;
    case 1:
      entries.driverFree = asFunction<TstrDriverFreeFn>(function);
      break;
    case 2:
      entries.tstrNew = asFunction<TstrNewFn>(function);
      break;
    case 3:
      entries.tstrInit = asFunction<TstrInitFn>(function);
      break;
    case 4:
      entries.tstrService = asFunction<TstrServiceFn>(function);
      break;
    case 5:
      entries.tstrTokenFree = asFunction<TstrTokenFreeFn>(function);
      break;
    case 6:
      entries.tstrFree = asFunction<TstrFreeFn>(function);
      break;
    case 7:
      entries.tstrCapabilities = asFunction<TstrCapabilitiesFn>(function);
      break;
    default:
      break;
  }
}

// The string a table word points to, or "(null)".
std::string wordString(TstrWord word) {
  const char* text = reinterpret_cast<const char*>(word);
  return text == nullptr ? std::string("(null)") : "\"" + std::string(text) + "\"";
}

// Returns false so that a check can report and leave in one statement; callers that return a
// pointer ignore the result and return null themselves.
bool fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return false;
}

}  // namespace

bool readDriverTable(const TstrWord* table, std::string_view origin, DriverEntries* entries,
                     std::vector<std::string>* names, std::string* error) {
  const std::string where(origin);
  if (table == nullptr) return fail(error, "null driver table from " + where);
  const char* kind = reinterpret_cast<const char*>(table[TSTR_TABLE_KIND]);
  // The null test must come first, because comparing a string_view with a null char pointer is
  // undefined. The comparison is by content, so the module's string may live at another address.
  if (kind == nullptr || kDriverKind != kind) {
    return fail(error, "driver table of " + where + ": word 0 is " +
                           wordString(table[TSTR_TABLE_KIND]) + ", expected \"TstrIOFilter\"");
  }
  const char* threading = reinterpret_cast<const char*>(table[TSTR_TABLE_THREADING]);
  if (threading == nullptr || kThreading != threading) {
    return fail(error, "driver table of " + where + ": word 1 is " +
                           wordString(table[TSTR_TABLE_THREADING]) +
                           ", expected \"Multithreading\"");
  }
  if (table[TSTR_TABLE_VERSION] != TSTR_TABLE_VERSION_VALUE) {
    return fail(error, "driver table of " + where + ": word 2 is " +
                           std::to_string(table[TSTR_TABLE_VERSION]) + ", expected 2");
  }

  DriverEntries found;
  std::vector<std::string> order;
  std::array<bool, TSTR_TABLE_ENTRIES> seen = {};
  std::size_t word = TSTR_TABLE_FIRST_ENTRY;
  // The bound is tested before the word is read, so word 19 is never taken for a name. Each step
  // skips a name and its function, for example from word 3 to word 5.
  for (; word < kTableEnd && table[word] != 0; word += 2) {
    const std::string name(reinterpret_cast<const char*>(table[word]));
    // Unknown names are recorded too, but each uses up one of the eight pairs, so a required entry
    // is then missing and the table is refused below.
    order.push_back(name);
    for (std::size_t i = 0; i < kEntryNames.size(); ++i) {
      if (kEntryNames[i] != name) continue;
      if (seen[i]) {
        return fail(error, "entry " + name + " appears twice in driver table of " + where);
      }
      if (table[word + 1] == 0) {
        return fail(error, "entry " + name + " has a null function in driver table of " + where);
      }
      seen[i] = true;
      setEntry(found, i, table[word + 1]);
    }
  }
  // Leaving the loop earlier means a null name was already found; only a full table still needs
  // its end checked.
  if (word == kTableEnd && table[kTableEnd] != 0) {
    return fail(error, "driver table of " + where + " is not ended by a null name at word 19");
  }
  for (std::size_t i = 0; i < kEntryNames.size(); ++i) {
    if (!seen[i]) {
      return fail(
          error, "entry " + std::string(kEntryNames[i]) + " missing from driver table of " + where);
    }
  }
  // Outputs are written only after every check has passed, so a failure leaves them untouched.
  // Either pointer may be null.
  if (entries != nullptr) *entries = found;
  if (names != nullptr) *names = std::move(order);
  return true;
}

std::unique_ptr<FilterModule> FilterModule::load(const std::string& path, std::string* error) {
  // The constructor is private, which rules out make_unique. Ownership from the start means that
  // each early return below also unloads a module already loaded.
  std::unique_ptr<FilterModule> module(new FilterModule());
  module->path_ = path;
  std::string reason;
  module->handle_ = moduleLoad(path, &reason);
  if (module->handle_ == nullptr) {
    fail(error, "cannot load " + path + ": " + reason);
    return nullptr;
  }
  void* symbol = moduleSymbol(module->handle_, std::string(kTableSymbol).c_str());
  if (symbol == nullptr) {
    fail(error, path + " does not export flt_xml");
    return nullptr;
  }
  module->tableFn_ = reinterpret_cast<TstrTableFn>(symbol);
  if (!module->readTable(error)) return nullptr;
  return module;
}

std::unique_ptr<FilterModule> FilterModule::fromEntry(TstrTableFn entry, std::string* error) {
  if (entry == nullptr) {
    fail(error, "no flt_xml function given");
    return nullptr;
  }
  std::unique_ptr<FilterModule> module(new FilterModule());
  // handle_ stays null here, so the destructor has nothing to unload.
  module->path_ = "(linked in)";
  module->tableFn_ = entry;
  if (!module->readTable(error)) return nullptr;
  return module;
}

bool FilterModule::readTable(std::string* error) {
  // Starting from null turns an entry that reports success without storing a table into a "null
  // driver table" error.
  const void* given = nullptr;
  const int16_t status = tableFn_(&given);
  if (status != TSTR_STATUS_OK) {
    return fail(error, "flt_xml of " + path_ + " returned " + std::to_string(status));
  }
  table_ = static_cast<const TstrWord*>(given);
  return readDriverTable(table_, path_, &entries_, &names_, error);
}

FilterModule::~FilterModule() {
  // Driver and LiveStream call through entries() in their destructors, so they must be destroyed
  // before this object.
  if (handle_ != nullptr) moduleUnload(handle_);
}

}  // namespace tstrhost
