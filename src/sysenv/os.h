// os.h - file and memory services of the environment layer.
//
// Plain functions with the shape of the standard library's calls. Every
// failure is reported the same way: -1 (or null) as result, the reason in
// errno. Nothing else in the filter knows the platform.
#ifndef SYSENV_OS_H
#define SYSENV_OS_H

#include <atomic>
#include <cstddef>
#include <cstdint>

/// A file handle; kOsNoFile stands for none and is what a failed open returns.
using OsFile = int32_t;
inline constexpr OsFile kOsNoFile = -1;

/// Open flags (the values of the Windows runtime library's open flags).
enum OsOpenFlag : uint32_t {
  kOsOpenWriteOnly = 0x0001,
  kOsOpenReadWrite = 0x0002,  // ignored when kOsOpenWriteOnly is also set
  kOsOpenDeleteOnClose = 0x0040,
  kOsOpenCreate = 0x0100,
  kOsOpenTruncate = 0x0200,
  kOsOpenExclusive = 0x0400,  // with kOsOpenCreate: fail when the file exists
  // Bits of this layer's own (unused by the runtime library's open flags):
  kOsOpenRegularOnly = 0x00100000,   // never block; only a regular file opens
  kOsOpenNoLink = 0x00200000,        // fail when the path's last part is a symbolic link
  kOsOpenPrivate = 0x00400000,       // owner-only; an existing file must be the caller's
  kOsOpenSystemFlags = 0xFF000000u,  // system file flags; accepted and ignored here
};

/// The two flag values of the runtime library's convention.
inline constexpr uint32_t kOsOpenReadExisting = 0;
inline constexpr uint32_t kOsOpenWriteCreate = kOsOpenWriteOnly | kOsOpenCreate;  // 257
/// Reading a file that must be a regular one (style.xml, files named by tokens).
// cppcheck-suppress badBitmaskCheck ; the two meanings, spelled out
inline constexpr uint32_t kOsOpenReadRegular = kOsOpenReadExisting | kOsOpenRegularOnly;

/// Origins for osSeek.
enum OsSeekOrigin : int32_t { kOsSeekSet = 0, kOsSeekCur = 1, kOsSeekEnd = 2 };

/// Start-up hook; has nothing to do.
void osInit();

/// Opens `path`; returns a handle positioned at offset 0, or -1. `mode` is not used.
/// A directory never opens (EISDIR). With kOsOpenRegularOnly the open never waits
/// (for a pipe's other end, a device) and fails with ENXIO for anything but a
/// regular file; with kOsOpenNoLink a symbolic link fails with ELOOP; with
/// kOsOpenPrivate a new file gets owner read and write only, an existing one of
/// another user fails with EACCES, and an existing one of the caller is made its
/// owner's alone (or the open fails). These checks come before any truncation:
/// a file that fails them is left as it was. On Windows a device or network
/// path, or a name the system would rewrite, fails before any open
/// (docs/windows.md).
OsFile osOpen(const char* path, uint32_t flags, int32_t mode);
/// Reads up to `count` bytes; returns the number read (0 at the end), or -1.
int32_t osRead(OsFile file, void* buffer, uint32_t count);
/// Writes `count` bytes at the current position; returns the number written, or -1.
int32_t osWrite(OsFile file, const void* buffer, uint32_t count);
/// Moves the position; returns the new position, or -1.
int32_t osSeek(OsFile file, int32_t offset, int32_t origin);
/// Returns the file's size (low 32 bits), or -1.
int32_t osFileSize(OsFile file);
/// Writes the file's buffers to disk, then sets its modification time to now; 0 or -1.
int32_t osFlush(OsFile file);
/// Closes the handle; 0 or -1. A file opened with kOsOpenDeleteOnClose is then removed.
int32_t osClose(OsFile file);
/// Deletes the file; 0 or -1.
int32_t osUnlink(const char* path);

/// Heap memory: the standard library's calls; osFree ignores null.
void* osMalloc(size_t size);
void* osCalloc(size_t count, size_t size);
void* osRealloc(void* block, size_t size);
void osFree(void* block);
/// Bytes usable in a block from osMalloc, osCalloc or osRealloc: at least the
/// size asked for; 0 for null.
size_t osMallocSize(const void* block);

// Fault injection for tests. Each call arms the calling thread: the n-th
// following operation of the kind fails as the system would make it fail
// (n = 1 is the next one); 0 disarms. Costs one test of a process-wide flag
// until a program first arms a fault or resets the allocation counter.

/// The file operations that can be made to fail, and the errno each fails with:
/// open EACCES, read EIO, write ENOSPC, seek EINVAL, size EIO, flush EIO (the
/// modification time is still set), close EIO (the handle stays open).
enum class OsFileOp { kOpen, kRead, kWrite, kSeek, kSize, kFlush, kClose, kCount };

/// Makes the n-th following heap allocation (malloc, calloc, realloc) fail with ENOMEM.
void osFaultHeap(uint64_t n);
/// Makes the n-th following file operation of `op` fail.
void osFaultFile(OsFileOp op, uint64_t n);
/// Counts the reuse of a cached heap block as an allocation, so that fault
/// injection reaches allocations that a cache serves: true when an armed fault
/// makes it fail now. Until a program first uses fault injection this is one
/// test of a process-wide flag, and no allocation is counted.
inline bool osHeapReuseFails();
/// Number of heap allocations made on this thread since the counter was last reset.
uint64_t osHeapAllocations();
void osHeapAllocationsReset();

/// Set once a program first arms a fault or resets the allocation counter.
/// Not exported from the module, so that testing it needs no indirection.
#if defined(__GNUC__) && !defined(__MINGW32__)
extern std::atomic<bool> osFaultsInUse __attribute__((visibility("hidden")));
#else
extern std::atomic<bool> osFaultsInUse;
#endif
/// The counted, failable part of osHeapReuseFails.
bool osHeapReuseFaultFires();
inline bool osHeapReuseFails() {
  return osFaultsInUse.load(std::memory_order_relaxed) && osHeapReuseFaultFires();
}

#endif  // SYSENV_OS_H
