// module_facts_win.cpp - what --version says of a loaded Windows module. A
// DLL carries no packaging note, and our module links its expat in without
// exporting it; a module that does export XML_ExpatVersion is asked.
#include "module_library.h"
#include "platform.h"

namespace fltxml::platform {
namespace {

constexpr const char kExpatVersionSymbol[] = "XML_ExpatVersion";
constexpr const char kNoVersion[] = "not recorded in the module";
constexpr const char kExpatInside[] = "not exported (a Windows module links its expat in)";

}  // namespace

bool describeLoadedModule(const std::string& path, ModuleFacts* facts) {
  // A second reference to the loaded module: LoadLibraryA of a loaded module
  // only counts it again.
  void* module = tstrhost::moduleLoad(path, nullptr);
  if (module == nullptr) return false;
  facts->version = kNoVersion;
  using VersionFn = const char* (*)();
  void* symbol = tstrhost::moduleSymbol(module, kExpatVersionSymbol);
  if (symbol == nullptr) {
    facts->expat = kExpatInside;
  } else {
    const char* version = reinterpret_cast<VersionFn>(symbol)();
    facts->expat = version != nullptr ? version : "unknown";
  }
  tstrhost::moduleUnload(module);
  return true;
}

}  // namespace fltxml::platform
