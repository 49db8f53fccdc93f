// os_entry_win.cpp - the library entry of the Windows module. The filter does
// no work of its own at load or unload: every notification succeeds, and the
// per-thread ones are switched off at process attach, so that threads of the
// host start and end without calling into the module.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) ::DisableThreadLibraryCalls(instance);
  return TRUE;
}
