// module_library.cpp - modules loaded with dlopen, each with its own symbols.
#include "module_library.h"

#include <dlfcn.h>

namespace tstrhost {

void* moduleLoad(const std::string& path, std::string* reason) {
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr && reason != nullptr) {
    const char* text = dlerror();
    *reason = text != nullptr ? text : "unknown reason";
  }
  return module;
}

void* moduleSymbol(void* module, const char* symbol) { return dlsym(module, symbol); }

void moduleUnload(void* module) { dlclose(module); }

}  // namespace tstrhost
