// os_dir_unix.cpp - directory listings on POSIX.
//
// A listing reads the directory itself with readdir; "." and ".." come out like
// any other entry. A path where nothing exists is an empty listing, not a failure.
#include <dirent.h>
#include <sys/types.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "sysenv/os_dir_entry.h"
#include "sysenv/os_services.h"

static_assert(kOsNameMax >= NAME_MAX + 1, "an entry name must fit the find data");
// A 32-bit build without 64-bit offsets fails readdir on 64-bit inode numbers.
static_assert(sizeof(ino_t) == 8 && sizeof(off_t) == 8,
              "build with _FILE_OFFSET_BITS=64 (cmake/i386.cmake)");

OsDir* osOpenDir(const char* path) {
  if (path == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  const size_t length = std::strlen(path);
  auto* dir = static_cast<OsDir*>(osMalloc(sizeof(OsDir)));
  if (dir == nullptr) return nullptr;
  std::memset(dir, 0, sizeof(OsDir));
  dir->findHandle = -1;
  dir->pathCopy = static_cast<char*>(osMalloc(length + 1));
  if (dir->pathCopy == nullptr) {
    osFree(dir);
    return nullptr;
  }
  std::memcpy(dir->pathCopy, path, length + 1);
  // opendir accepts a trailing "/" as it is.
  DIR* stream = ::opendir(path);
  dir->findData.stream = stream;
  if (stream == nullptr) {
    if (errno != ENOENT) {
      const int reason = errno;
      osFree(dir->pathCopy);
      osFree(dir);
      errno = reason;
      return nullptr;
    }
    dir->endFlag = kOsDirEnded;  // nothing there: an empty listing
    return dir;
  }
  dir->findHandle = ::dirfd(stream);
  return dir;
}

OsDirEntry* osReadDir(OsDir* dir) {
  if (dir == nullptr || dir->endFlag != kOsDirReading || dir->findData.stream == nullptr) {
    return nullptr;
  }
  const int reason = errno;
  errno = 0;
  const dirent* next = ::readdir(static_cast<DIR*>(dir->findData.stream));
  if (next == nullptr) {
    // The end leaves errno as it was; a read error leaves its reason.
    if (errno == 0) {
      errno = reason;
      dir->endFlag = kOsDirEnded;
    } else {
      dir->endFlag = kOsDirFailed;
    }
    return nullptr;
  }
  errno = reason;
  const size_t length = ::strnlen(next->d_name, kOsNameMax - 1);
  std::memcpy(dir->findData.name, next->d_name, length);
  dir->findData.name[length] = '\0';
  return osDirEntryFromFind(dir);
}

int32_t osCloseDir(OsDir* dir) {
  if (dir == nullptr) return 0;
  if (dir->findData.stream != nullptr) ::closedir(static_cast<DIR*>(dir->findData.stream));
  osFree(dir->pathCopy);
  osFree(dir);
  return 0;
}
