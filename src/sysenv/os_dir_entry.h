// os_dir_entry.h - what a listing does alike on every platform: turning the
// name the platform found into the listing's entry.
#ifndef SYSENV_OS_DIR_ENTRY_H
#define SYSENV_OS_DIR_ENTRY_H

#include "sysenv/os_services.h"

/// Counts one more entry and fills dir->entry from dir->findData.name; returns it.
OsDirEntry* osDirEntryFromFind(OsDir* dir);

#endif  // SYSENV_OS_DIR_ENTRY_H
