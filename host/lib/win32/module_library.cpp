// module_library.cpp - modules loaded with LoadLibraryA. The reason for a
// failure is the system's message for its error code, with the code.
#include "module_library.h"

#include <windows.h>

#include <string>

namespace tstrhost {
namespace {

std::string systemMessage(DWORD code) {
  char text[512];
  DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, text, sizeof(text), nullptr);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                        text[length - 1] == ' ' || text[length - 1] == '.')) {
    --length;
  }
  std::string message(text, length);
  if (message.empty()) message = "error";
  return message + " (system error " + std::to_string(code) + ")";
}

}  // namespace

void* moduleLoad(const std::string& path, std::string* reason) {
  // The system documents backslashes in library paths.
  std::string systemPath = path;
  for (char& c : systemPath) {
    if (c == '/') c = '\\';
  }
  // A module that cannot be loaded is reported to the caller, not in a message box.
  const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = ::LoadLibraryA(systemPath.c_str());
  const DWORD code = ::GetLastError();
  ::SetErrorMode(previous);
  if (module == nullptr && reason != nullptr) *reason = systemMessage(code);
  return reinterpret_cast<void*>(module);
}

void* moduleSymbol(void* module, const char* symbol) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module), symbol));
}

void moduleUnload(void* module) { ::FreeLibrary(static_cast<HMODULE>(module)); }

}  // namespace tstrhost
