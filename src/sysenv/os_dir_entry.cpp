// os_dir_entry.cpp - the listing's entries, the same on every platform.
#include "sysenv/os_dir_entry.h"

#include <cstdint>
#include <cstring>

OsDirEntry* osDirEntryFromFind(OsDir* dir) {
  if (dir->count != UINT32_MAX) ++dir->count;
  OsDirEntry& entry = dir->entry;
  entry.number = 1;
  entry.position = dir->count;
  const size_t length = std::strlen(dir->findData.name);
  entry.nameLength = static_cast<uint16_t>(length);
  std::memcpy(entry.name, dir->findData.name, length + 1);
  return &entry;
}

OsDirEntry* osReadDirEntry(OsDir* dir, void* /*unused1*/, void* /*unused2*/) {
  return osReadDir(dir);
}
