// os_services.h - the environment layer's other services: libraries, file
// status, directories and listings, whole-file locks, process control, and
// figures about the disk, the memory and the process.
//
// Same conventions as os.h: 32-bit file handles with -1 for none, -1 (or null)
// on failure with the reason in errno. The filter itself calls none of these.
// No platform header is included here: the records whose layout is the
// system's own are defined by the platform's folder (see OsStatRecord).
#ifndef SYSENV_OS_SERVICES_H
#define SYSENV_OS_SERVICES_H

#include <cstddef>
#include <cstdint>

#include "sysenv/os.h"

// --- Dynamic libraries ------------------------------------------------------

/// Loads the library `name`; returns its handle, or null.
void* osLibLoad(const char* name);
/// Returns the address of `symbol` in `library`, or null (ENOENT when it is missing).
void* osLibSymbol(void* library, const char* symbol);
/// Unloads a library loaded by osLibLoad; 0 or -1.
int32_t osLibFree(void* library);

// --- File status, times and permissions ---------------------------------------

/// The system's file status record, with 64-bit sizes on every build. Its
/// fields are the platform's (st_size, st_mode, ...): "os_stat.h" in the
/// platform's folder defines it for the code that reads them.
struct OsStatRecord;

/// Fills `record` with the status of `path`; 0 or -1.
int32_t osStat(const char* path, OsStatRecord* record);
/// Fills `record` with the status of an open file; 0 or -1.
int32_t osFstat(OsFile file, OsStatRecord* record);
/// Sets the end of the file at `length` and leaves the position there; 0 or -1.
int32_t osTruncate(OsFile file, int32_t length);
/// Sets the access and modification times of `path` to now; 0 or -1.
/// `times` and `mode` are not used.
int32_t osTouch(const char* path, const void* times, int32_t mode);
/// Tests access to `path` as access() does, without the execute test (bit 1); 0 or -1.
int32_t osAccess(const char* path, int32_t mode);

/// The mode bits that osChmod keeps: owner read and owner write.
inline constexpr int32_t kOsModeOwnerRead = 0x100;
inline constexpr int32_t kOsModeOwnerWrite = 0x080;

/// Sets the permissions of `path` to `mode` & (owner read | owner write); 0 or -1.
int32_t osChmod(const char* path, int32_t mode);

// --- Directories, names and process state ---------------------------------------

/// Makes `path` the current directory; 0 or -1.
int32_t osChdir(const char* path);
/// Creates the directory `path` (permissions 0777 less the umask); 0 or -1.
int32_t osMkdir(const char* path);
/// Removes the empty directory `path`; 0 or -1.
int32_t osRmdir(const char* path);
/// Writes the current directory into `buffer` of `size` bytes; returns `buffer`, or
/// null. A null buffer gives a new heap block to release with osFree.
char* osGetcwd(char* buffer, size_t size);
/// Sets the file creation mask; returns the previous one.
int32_t osUmask(int32_t mask);
/// Returns a new name in `directory` (the system's temporary directory when null
/// or empty) that begins with `prefix` and does not exist yet, in a heap block to
/// release with osFree; null when the directory is not there or no name is free.
char* osTempName(const char* directory, const char* prefix);
/// Renames `from` to `to`; 0 or -1.
int32_t osRename(const char* from, const char* to);

// --- Process control ------------------------------------------------------------

/// Runs `command` through the shell; returns its exit status (128 + the signal
/// number when a signal ended it), or -1 when it could not be run. A null command
/// asks whether a shell is there (non-zero when it is).
int32_t osSystem(const char* command);
/// Ends the process at once with `code`: no exit handlers, no stream flushing.
[[noreturn]] void osExit(int32_t code);
/// Sleeps `microseconds` / 1000 whole milliseconds (rounded down); returns 0.
int32_t osSleep(uint32_t microseconds);

// --- Directory listings ---------------------------------------------------------

/// Room for one entry name with its NUL.
inline constexpr size_t kOsNameMax = 260;

/// The system listing and its current entry.
struct OsFindData {
  void* stream;           // the platform's open listing; null when none
  char name[kOsNameMax];  // name of the current entry
};

/// One entry as osReadDir hands it out.
struct OsDirEntry {
  uint32_t number;    // always 1
  uint32_t position;  // entries handed out so far, this one included
  uint16_t nameLength;
  char name[kOsNameMax];
};

/// Values of OsDir::endFlag.
inline constexpr uint16_t kOsDirReading = 0;  // entries may follow
inline constexpr uint16_t kOsDirEnded = 1;    // the listing is exhausted
inline constexpr uint16_t kOsDirFailed = 2;   // reading the listing failed

/// A directory listing, one heap block from osOpenDir to osCloseDir.
struct OsDir {
  int32_t findHandle;  // descriptor of the listing; -1 when none could be started
  uint32_t count;      // entries handed out so far
  uint16_t endFlag;    // kOsDirReading, kOsDirEnded or kOsDirFailed
  OsFindData findData;
  char* pathCopy;    // the path as given to osOpenDir
  OsDirEntry entry;  // overwritten by every osReadDir
};

/// Starts a listing of the directory `path` (a trailing "/" is accepted). A path
/// where nothing exists gives an empty listing; any other failure gives null.
OsDir* osOpenDir(const char* path);
/// Returns the next entry ("." and ".." included) in the listing's one entry
/// record, or null at the end, after a failed read and for a null listing. A
/// failed read sets endFlag to kOsDirFailed and leaves its reason in errno; the
/// end sets kOsDirEnded and leaves errno as it was. Both stay: later calls
/// return null.
OsDirEntry* osReadDir(OsDir* dir);
/// Same as osReadDir; the two further arguments are not used.
OsDirEntry* osReadDirEntry(OsDir* dir, void* unused1, void* unused2);
/// Ends the listing and releases it; 0 (also for a null listing).
int32_t osCloseDir(OsDir* dir);

// --- Disk, memory and process figures -------------------------------------------

/// A figure that the system does not report.
inline constexpr int32_t kOsUnknown = -1;

/// Figures of the file system holding a path. Counts that do not fit saturate at INT32_MAX.
struct OsDiskInfo {
  int32_t flags;      // the file system's mount flags (ST_RDONLY ...)
  int32_t blockSize;  // bytes per block of the counts below
  int32_t totalBlocks;
  int32_t freeBlocks;
  int32_t availableBlocks;  // free blocks that the caller may use
  int32_t totalFiles;
  int32_t freeFiles;
  int32_t fileSystemId;  // low 32 bits of the file-system identifier
  int32_t nameMax;       // longest name component
};

/// Fills `info` for the file system that holds `path`; 0 or -1.
int32_t osDiskSpace(const char* path, OsDiskInfo* info);

/// Memory figures; values that do not fit saturate at INT32_MAX, unknown ones are -1.
struct OsMemInfo {
  int32_t processors;
  int32_t pageSize;  // bytes
  int32_t physicalKiB;
  int32_t freePhysicalKiB;
  int32_t virtualKiB;      // address space available to the process
  int32_t freeVirtualKiB;  // of that, what is not mapped yet
};

/// Fills `info`; 0, or -1 for a null record.
int32_t osMemInfo(OsMemInfo* info);

/// Times and memory of the calling process.
struct OsProcessTimes {
  int64_t userTime;    // units of 100 ns; -1 when unknown
  int64_t systemTime;  // units of 100 ns; -1 when unknown
  int32_t freePhysicalPages;
  int32_t one;   // always 1
  int32_t zero;  // always 0
};

/// Fills `times` for the calling process; 0 even when the times cannot be read
/// (then they are -1 and errno holds the reason). -1 only for a null record.
int32_t osProcessTimes(void* unusedProcess, OsProcessTimes* times);
/// Returns the memory page size in bytes.
int32_t osPageSize();

// --- Whole-file locks -----------------------------------------------------------

/// Platform identifiers in OsVersionRecord: a POSIX build, and the Windows NT
/// family as the system's version query reports it.
inline constexpr uint32_t kOsPlatformPosix = 0x100;
inline constexpr uint32_t kOsPlatformWindowsNt = 2;

struct OsVersionRecord {
  uint32_t platformId;
};

/// Where the last lock or unlock was made.
struct OsLockPosition {
  uint32_t offset;
  uint32_t length;  // bytes of that range; 0 when the range was empty
};

/// A lock file. Locks are exclusive and held by the open handle, so a second
/// handle, also of the same process, cannot take an overlapping range.
struct OsFileLock {
  OsVersionRecord version;
  OsLockPosition position;
  char* pathCopy;  // null when nothing was opened
  OsFile file;     // -1 when none
};

/// Opens `path` with osOpen's `flags` into `lock` (taken as uninitialised); a null
/// path opens nothing and gives 0. 0, or -1 when the open fails. `mode` is not used.
int32_t osFileLockOpen(OsFileLock* lock, uint32_t flags, const char* path, int32_t mode);
/// Locks `length` bytes from `offset` exclusively, failing at once when another
/// handle holds any of them. A length of 0 means the file's current size; an empty
/// range locks nothing and succeeds. Needs a handle open for writing. 0 or -1.
int32_t osFileLock(OsFileLock* lock, int32_t unused, uint32_t offset, uint32_t length);
/// Unlocks `length` bytes from `offset` (0: the file's current size); 0 or -1.
int32_t osFileUnlock(OsFileLock* lock, int32_t unused1, uint32_t offset, uint32_t length,
                     int32_t unused2);
/// Unlocks the whole file, closes it and releases the path copy; 0.
int32_t osFileLockClose(OsFileLock* lock, int32_t unused);

// --- What a host program on this platform shares with the layer -----------------

/// Attempts at a free name before osTempName gives up; also for a caller that
/// makes the file itself and tries a new name when one was taken meanwhile.
inline constexpr int kOsTempNameAttempts = 64;
/// The system's handle of an open file: a HANDLE on Windows, the descriptor elsewhere.
intptr_t osSystemHandle(OsFile file);
/// errno for one of the system's error codes (GetLastError's on Windows), as
/// this layer translates them; elsewhere the code is errno already.
int osErrnoOf(uint32_t code);
/// Whether the file open as system handle `handle`, opened by the name `path`,
/// was reached through a link that the system did not show (wine's Unix links
/// seen from Windows); false where the system shows every link.
bool osReachedThroughLink(intptr_t handle, const char* path);
/// The errno with which the layer refuses to open `path` before any open
/// (on Windows a device, pipe or network name, a part the system would
/// rewrite), or 0: a host that opens names itself asks it first.
int osNameRefusal(const char* path);

// --- Services not offered -------------------------------------------------------
// Entries of the layer whose service this build does not offer. Each sets errno
// to ENOSYS.

/// Returns -1.
int32_t osNotSupportedInt1();
/// Returns -1.
int32_t osNotSupportedInt2();
/// Returns -1.
int32_t osNotSupportedInt3();
/// Returns null.
void* osNotSupportedPtr();

#endif  // SYSENV_OS_SERVICES_H
