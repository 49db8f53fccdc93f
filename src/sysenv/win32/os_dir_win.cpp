// os_dir_win.cpp - directory listings on Windows, through the runtime
// library's _findfirst64 and _findnext64.
//
// The listing's pattern is the path with every "/" turned into a backslash,
// one trailing backslash dropped, and "\*" appended. A path where nothing
// matches is an empty listing, not a failure. The find handle of the runtime
// library is pointer-sized; it is kept whole in the find data, and the 32-bit
// find handle of the record is its low half, for show.
#include <io.h>

#include <cerrno>
#include <cstring>

#include "os_win.h"
#include "sysenv/os_dir_entry.h"
#include "sysenv/os_services.h"

namespace {

constexpr intptr_t kNoListing = -1;

// Fills the listing's find data with the name of `found`.
void keepName(OsDir* dir, const __finddata64_t& found) {
  const size_t length = ::strnlen(found.name, kOsNameMax - 1);
  std::memcpy(dir->findData.name, found.name, length);
  dir->findData.name[length] = '\0';
}

intptr_t listingOf(const OsDir* dir) { return reinterpret_cast<intptr_t>(dir->findData.stream); }

}  // namespace

OsDir* osOpenDir(const char* path) {
  if (path == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  const size_t length = std::strlen(path);
  // The pattern: the path, its "/" as backslashes, less one trailing backslash,
  // then "\*" and the NUL: two bytes more than the path with its NUL.
  char* pattern = static_cast<char*>(osMalloc(length + 3));
  if (pattern == nullptr) return nullptr;
  size_t end = 0;
  for (; end < length; ++end) pattern[end] = path[end] == '/' ? '\\' : path[end];
  if (end > 0 && pattern[end - 1] == '\\') --end;
  pattern[end++] = '\\';
  pattern[end++] = '*';
  pattern[end] = '\0';

  auto* dir = static_cast<OsDir*>(osMalloc(sizeof(OsDir)));
  if (dir == nullptr) {
    osFree(pattern);
    return nullptr;
  }
  std::memset(dir, 0, sizeof(OsDir));
  dir->findHandle = -1;
  dir->pathCopy = static_cast<char*>(osMalloc(length + 1));
  if (dir->pathCopy == nullptr) {
    osFree(pattern);
    osFree(dir);
    return nullptr;
  }
  std::memcpy(dir->pathCopy, path, length + 1);

  __finddata64_t found;
  const intptr_t listing = oswin::pathFits(pattern) ? ::_findfirst64(pattern, &found) : kNoListing;
  const int reason = errno;
  osFree(pattern);
  if (listing == kNoListing) {
    if (reason != ENOENT) {
      osFree(dir->pathCopy);
      osFree(dir);
      errno = reason;
      return nullptr;
    }
    dir->endFlag = kOsDirEnded;  // nothing there: an empty listing
    return dir;
  }
  dir->findData.stream = reinterpret_cast<void*>(listing);
  dir->findHandle = static_cast<int32_t>(listing);
  keepName(dir, found);
  return dir;
}

OsDirEntry* osReadDir(OsDir* dir) {
  if (dir == nullptr || dir->endFlag != kOsDirReading || dir->findData.stream == nullptr) {
    return nullptr;
  }
  // The first call hands out the entry found when the listing started.
  if (dir->count != 0) {
    const int reason = errno;
    __finddata64_t found;
    if (::_findnext64(listingOf(dir), &found) != 0) {
      // The end (ENOENT: no more files) leaves errno as it was; a failed read
      // leaves its reason and is told from the end.
      if (errno == ENOENT) {
        errno = reason;
        dir->endFlag = kOsDirEnded;
      } else {
        dir->endFlag = kOsDirFailed;
      }
      return nullptr;
    }
    errno = reason;
    keepName(dir, found);
  }
  return osDirEntryFromFind(dir);
}

int32_t osCloseDir(OsDir* dir) {
  if (dir == nullptr) return 0;
  if (dir->findData.stream != nullptr) ::_findclose(listingOf(dir));
  osFree(dir->pathCopy);
  osFree(dir);
  return 0;
}
