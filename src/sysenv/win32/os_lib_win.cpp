// os_lib_win.cpp - dynamic libraries on Windows (LoadLibraryA, GetProcAddress,
// FreeLibrary). A path may be written with "/"; the system is given
// backslashes, which is what it documents for library paths.
#include <cerrno>
#include <cstring>

#include "os_win.h"
#include "sysenv/os_services.h"

using namespace oswin;

void* osLibLoad(const char* name) {
  if (name == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  if (!pathFits(name)) return nullptr;
  char path[kPathMax];
  const size_t length = std::strlen(name);
  for (size_t i = 0; i <= length; ++i) path[i] = name[i] == '/' ? '\\' : name[i];
  // No message box for a library that cannot be loaded: the caller is told.
  const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE library = ::LoadLibraryA(path);
  const DWORD why = ::GetLastError();
  ::SetErrorMode(previous);
  if (library == nullptr) {
    errno = errnoOf(why);
    return nullptr;
  }
  return reinterpret_cast<void*>(library);
}

void* osLibSymbol(void* library, const char* symbol) {
  if (library == nullptr || symbol == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  const FARPROC address = ::GetProcAddress(static_cast<HMODULE>(library), symbol);
  if (address == nullptr) {
    failWithLastError();
    return nullptr;
  }
  return reinterpret_cast<void*>(address);
}

int32_t osLibFree(void* library) {
  if (library == nullptr) return failWith(EINVAL);
  return ::FreeLibrary(static_cast<HMODULE>(library)) ? 0 : failWithLastError();
}
