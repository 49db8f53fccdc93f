// module_library.h - the platform's dynamic loader, as the host library uses
// it: load a module file, find its exported table function, unload it. One
// implementation per platform (host/lib/posix/, host/lib/win32/), chosen by
// the build.
#ifndef TSTR_HOST_MODULE_LIBRARY_H
#define TSTR_HOST_MODULE_LIBRARY_H

#include <string>

namespace tstrhost {

/// Loads the module at `path`; returns its handle, or null with the loader's
/// reason in `reason`.
void* moduleLoad(const std::string& path, std::string* reason);
/// Returns the address of the exported `symbol`, or null.
void* moduleSymbol(void* module, const char* symbol);
/// Unloads a module that moduleLoad returned.
void moduleUnload(void* module);

}  // namespace tstrhost

#endif  // TSTR_HOST_MODULE_LIBRARY_H
