// platform.h - the tool's own platform interface: every call of fltxml that
// differs between systems, with one implementation per platform
// (host/tool/posix/, host/tool/win32/), chosen by the build. Files are
// descriptors of the C runtime on both (on Windows made from the system's
// handles), and every failure leaves its reason in errno, so that the rest of
// the tool reads the same on both.
#ifndef HOST_TOOL_PLATFORM_H
#define HOST_TOOL_PLATFORM_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace fltxml::platform {

/// The descriptors of the standard streams.
inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

/// What a file is.
enum class FileKind {
  kRegular,
  kDirectory,
  kLink,
  kFifo,
  kCharDevice,
  kBlockDevice,
  kSocket,
  kOther
};

/// Which file a name reaches: its device (volume) and its number there, the
/// same for every name and link of one file.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t file = 0;

  bool operator==(const FileIdentity&) const = default;
};

/// What a status call found.
struct FileStatus {
  FileKind kind = FileKind::kOther;
  uint64_t size = 0;      // bytes, for a regular file
  FileIdentity identity;  // for files on disk (not pipes or devices on Windows)
};

/// Who may read a file the tool makes.
enum class FileAccess { kPrivate, kShared };

/// Makes the standard streams usable before anything else: a stream that is
/// not open is opened on the null device, so that no file the tool or the
/// filter opens becomes one of them; documents are read as bytes; a closed
/// pipe is a failed write, not a signal. Returns whether standard output was
/// not open.
bool prepareStandardStreams();

/// The reason for errno value `error`, as the system words it.
std::string errorText(int error);

/// Status of `path` itself: a link is not followed. False with errno set.
bool statLink(const std::string& path, FileStatus* status);
/// Status of what `path` names, through links. False with errno set.
bool statPath(const std::string& path, FileStatus* status);
/// Status of the open file `fd`. False with errno set.
bool statOpen(int fd, FileStatus* status);

/// `path` made absolute and normal; a name the system gives a device (on
/// Windows \\.\ and \\?\ names) is kept as it is.
std::string absolutePath(const std::string& path);

/// Whether `path` names this process's standard input (a name the system
/// gives it, or the same pipe or terminal as descriptor 0).
bool namesStandardInput(const std::string& path);

/// Opens `path` for reading without waiting for a pipe's other end and
/// without taking a terminal; -1 with errno set. The caller checks the kind.
int openForReading(const std::string& path);
/// Lets reads of a file from openForReading wait for data again.
void makeBlocking(int fd);
/// Makes or empties `path` for writing, never through a link and without
/// waiting; -1 with errno set. A private file is its owner's only.
int openForWriting(const std::string& path, FileAccess access);
/// Files the filter makes from now on are private (the debug log).
void makeNewFilesPrivate();

/// Reads up to `count` bytes (at `offset` for readAt); the number read, 0 at
/// the end, -1 with errno set. An interrupted call is retried.
long long readSome(int fd, void* buffer, std::size_t count);
long long readAt(int fd, void* buffer, std::size_t count, uint64_t offset);
/// Writes up to `count` bytes; the number written, -1 with errno set. An
/// interrupted call is retried.
long long writeSome(int fd, const void* buffer, std::size_t count);
/// Closes `fd`; false with errno set.
bool closeFile(int fd);

/// Whether `fd` is a terminal (a console on Windows) that shows the progress
/// line's control sequences.
bool isTerminal(int fd);

/// A temporary file for "w+b" that no other user can open and that is
/// removed when closed; null with errno set.
std::FILE* makeTemporaryFile();

/// Whether the file name `name` matches the shell pattern `pattern`
/// (*, ?, [...]), as -r --include compares them.
bool matchesPattern(const std::string& pattern, const std::string& name);

/// The length of the character each byte begins in the encoding named, for
/// counting a document's columns in characters: 1 for a byte that is a
/// character by itself (or none). False when the platform cannot tell, or
/// when every character of the encoding is one byte.
bool characterLengths(const std::string& encoding, std::array<uint8_t, 256>* lengths);

/// The directory of the running tool; empty when unknown.
std::string executableDirectory();

/// The module's file name: flt_xml.so, or flt_xml.dll on Windows.
extern const char kModuleFileName[];

/// What --version says of a module that is already loaded from `path`.
struct ModuleFacts {
  std::string version;  // "flt-xml 1.0.0", or why it is not known
  std::string expat;    // the expat it runs on, or why it is not known
};
/// False when `path` is not loaded in this process.
bool describeLoadedModule(const std::string& path, ModuleFacts* facts);

}  // namespace fltxml::platform

#endif  // HOST_TOOL_PLATFORM_H
