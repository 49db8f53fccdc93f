// os_lib_unix.cpp - dynamic libraries on POSIX (dlopen, dlsym, dlclose).
//
// The dynamic loader reports its failures as text, not in errno. A library that
// cannot be loaded gives: for a path, the reason it cannot be found (ENOENT ...)
// or ELIBBAD when the file is there but is no loadable library; for a bare name,
// searched on the library path, ELIBACC. A missing symbol gives ENOENT.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "os_stat.h"
#include "sysenv/os_services.h"

void* osLibLoad(const char* name) {
  if (name == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library != nullptr) return library;
  if (std::strchr(name, '/') == nullptr) {
    errno = ELIBACC;
    return nullptr;
  }
  OsStatRecord status;
  if (::stat64(name, &status) == 0) errno = ELIBBAD;
  return nullptr;
}

void* osLibSymbol(void* library, const char* symbol) {
  // A null handle would mean "every loaded object" to dlsym; it is no library here.
  if (library == nullptr || symbol == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  ::dlerror();  // clear an older message, so that a fresh one marks this failure
  void* address = ::dlsym(library, symbol);
  if (address == nullptr && ::dlerror() != nullptr) {
    errno = ENOENT;
    return nullptr;
  }
  return address;
}

int32_t osLibFree(void* library) {
  if (library == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (::dlclose(library) != 0) {
    errno = EINVAL;
    return -1;
  }
  return 0;
}
