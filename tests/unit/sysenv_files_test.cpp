// File and memory services of the environment layer, and its fault injection.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "support/fifo_watch.h"
#include "sysenv/os.h"
#include "sysenv_temp_dir.h"

namespace {

using SysenvFiles = SysenvTempDir;

// osOpen: what each flag combination does to a file that exists ("abcdef") or not.
// After the open, the test reads one byte, writes "XY" and closes.
struct OpenCase {
  const char* label;
  const char* initial;  // null: the file does not exist
  uint32_t flags;
  int openErrno;      // 0: the open succeeds
  bool readable;      // the read succeeds (it may find no byte)
  bool writable;      // the write succeeds
  const char* after;  // contents after the close; null: no file
};

constexpr OpenCase kOpenCases[] = {
    {"read, missing", nullptr, 0, ENOENT, false, false, nullptr},
    {"read, existing", "abcdef", 0, 0, true, false, "abcdef"},
    {"write create, existing keeps the tail", "abcdef", 0x101, 0, false, true, "XYcdef"},
    {"write create, missing", nullptr, 0x101, 0, false, true, "XY"},
    {"create only, missing", nullptr, 0x100, 0, true, false, ""},
    {"exclusive, existing", "abcdef", 0x501, EEXIST, false, false, "abcdef"},
    {"exclusive, missing", nullptr, 0x501, 0, false, true, "XY"},
    {"create truncate, existing", "abcdef", 0x301, 0, false, true, "XY"},
    {"create truncate read-only, existing", "abcdef", 0x300, 0, true, false, ""},
    {"truncate, missing", nullptr, 0x200, ENOENT, false, false, nullptr},
    {"truncate read-only, existing", "abcdef", 0x200, 0, true, false, ""},
    {"write only wins over read-write", "abcdef", 0x3, 0, false, true, "XYcdef"},
    {"read-write", "abcdef", 0x2, 0, true, true, "aXYdef"},
    {"delete on close", "abcdef", 0x42, 0, true, true, nullptr},
#ifndef _WIN32  // on Windows the system flag bits reach the system (tests/unit/win32/)
    {"system flag bits ignored", "abcdef", 0xFF000002u, 0, true, true, "aXYdef"},
#endif
    {"append and text bits ignored", "abcdef", 0x8000 | 0x4000 | 0x0008 | 0x2, 0, true, true,
     "aXYdef"},
};

TEST_F(SysenvFiles, OpenFlagCombinations) {
  for (const OpenCase& c : kOpenCases) {
    SCOPED_TRACE(c.label);
    const std::string file = c.initial ? makeFile("f", c.initial) : path("f");
    errno = 0;
    const OsFile handle = osOpen(file.c_str(), c.flags, 0);
    if (c.openErrno != 0) {
      EXPECT_EQ(handle, kOsNoFile);
      EXPECT_EQ(errno, c.openErrno);
    } else {
      ASSERT_NE(handle, kOsNoFile);
      char byte = 0;
      const int32_t got = osRead(handle, &byte, 1);
      if (c.readable) {
        EXPECT_GE(got, 0);
      } else {
        EXPECT_EQ(got, -1);
        EXPECT_EQ(errno, EBADF);
      }
      const int32_t put = osWrite(handle, "XY", 2);
      if (c.writable) {
        EXPECT_EQ(put, 2);
      } else {
        EXPECT_EQ(put, -1);
        EXPECT_EQ(errno, EBADF);
      }
      EXPECT_EQ(osClose(handle), 0);
    }
    const auto contents = readFile(file);
    if (c.after == nullptr) {
      EXPECT_FALSE(contents.has_value());
    } else {
      EXPECT_EQ(contents, std::string(c.after));
    }
    std::remove(file.c_str());
  }
}

TEST_F(SysenvFiles, OpenRefusesNullPath) {
  errno = 0;
  EXPECT_EQ(osOpen(nullptr, 0, 0), kOsNoFile);
  EXPECT_EQ(errno, EINVAL);
}

// POSIX only (mkfifo, /dev/null, fcntl): what the POSIX layer does with each
// kind. The Windows layer opens none of them, whatever the flags:
// SysenvWin.OnlyRegularFilesAreOpened (tests/unit/win32/).
#ifndef _WIN32
// Files that are no regular files. A directory never opens; with
// kOsOpenRegularOnly neither does a pipe or a device, and the open never waits
// for a pipe's other end.
enum class Kind { kDirectory, kPipe, kDevice, kRegular };

struct NotRegularCase {
  const char* label;
  Kind kind;
  uint32_t flags;
  int openErrno;  // 0: the open succeeds
};

constexpr NotRegularCase kNotRegularCases[] = {
    {"directory, read", Kind::kDirectory, kOsOpenReadExisting, EISDIR},
    {"directory, read regular", Kind::kDirectory, kOsOpenReadRegular, EISDIR},
    {"directory, read-write", Kind::kDirectory, kOsOpenReadWrite, EISDIR},
    {"pipe, read regular", Kind::kPipe, kOsOpenReadRegular, ENXIO},
    {"pipe, write regular", Kind::kPipe, kOsOpenRegularOnly | kOsOpenWriteOnly, ENXIO},
    {"pipe, read-write regular", Kind::kPipe, kOsOpenRegularOnly | kOsOpenReadWrite, ENXIO},
    {"pipe, truncate regular", Kind::kPipe, kOsOpenRegularOnly | kOsOpenTruncate | 1, ENXIO},
    {"device, read regular", Kind::kDevice, kOsOpenReadRegular, ENXIO},
    {"device, read", Kind::kDevice, kOsOpenReadExisting, 0},
    {"regular file, read regular", Kind::kRegular, kOsOpenReadRegular, 0},
};

TEST_F(SysenvFiles, OnlyRegularFilesOpenWhenAskedAndNothingWaits) {
  for (const NotRegularCase& c : kNotRegularCases) {
    SCOPED_TRACE(c.label);
    std::optional<testsupport::FifoWatch> pipe;
    std::string file = path("target");
    switch (c.kind) {
      case Kind::kDirectory:
        ASSERT_EQ(::mkdir(file.c_str(), 0700), 0);
        break;
      case Kind::kPipe:
        pipe.emplace(file);
        break;
      case Kind::kDevice:
        file = "/dev/null";
        break;
      case Kind::kRegular:
        makeFile("target", "abc");
        break;
    }
    errno = 0;
    const OsFile handle = osOpen(file.c_str(), c.flags, 0);
    if (pipe) {
      EXPECT_FALSE(pipe->readerWaited());
    }
    if (c.openErrno != 0) {
      EXPECT_EQ(handle, kOsNoFile);
      EXPECT_EQ(errno, c.openErrno);
    } else {
      ASSERT_NE(handle, kOsNoFile);
      EXPECT_EQ(::fcntl(handle, F_GETFL) & O_NONBLOCK, 0) << "the handle blocks as usual";
      EXPECT_EQ(osClose(handle), 0);
    }
    pipe.reset();
    std::filesystem::remove(path("target"));
  }
}

// POSIX only (symlink, chown, permission bits). The Windows counterpart, with
// reparse points and access lists: SysenvWin.NoLinkAndPrivateOpens.
// kOsOpenNoLink refuses a symbolic link; kOsOpenPrivate creates owner-only
// files and refuses another user's. A file refused is left as it was, also
// when truncation was asked.
TEST_F(SysenvFiles, NoLinkAndPrivateOpens) {
  constexpr uint32_t kEmptyForWriting = kOsOpenWriteOnly | kOsOpenTruncate;
  const std::string target = makeFile("target", "abcdef");
  const std::string link = path("link");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  errno = 0;
  EXPECT_EQ(osOpen(link.c_str(), kEmptyForWriting | kOsOpenNoLink, 0), kOsNoFile);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(readFile(target), "abcdef");

  const OsFile made = osOpen(path("made").c_str(), kOsOpenWriteCreate | kOsOpenPrivate, 0);
  ASSERT_NE(made, kOsNoFile);
  EXPECT_EQ(osClose(made), 0);
  struct stat info {};
  ASSERT_EQ(::stat(path("made").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const OsFile own = osOpen(target.c_str(), kEmptyForWriting | kOsOpenPrivate, 0);
  ASSERT_NE(own, kOsNoFile);
  EXPECT_EQ(osClose(own), 0);
  EXPECT_EQ(readFile(target), "");

  const std::string others = makeFile("others", "abcdef");
  if (::chown(others.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "needs root";
  errno = 0;
  EXPECT_EQ(osOpen(others.c_str(), kEmptyForWriting | kOsOpenPrivate, 0), kOsNoFile);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(readFile(others), "abcdef");
}

// POSIX only (permission bits); on Windows: SysenvWin.PrivateOpenOfAnExistingFile.
// A private open of an existing file of the caller leaves it to its owner
// alone, whatever its mode was: the group's and others' bits go, and the
// set-id and sticky bits with them, before the handle is handed out. A file
// refused keeps its mode.
TEST_F(SysenvFiles, PrivateOpenLeavesAnExistingFileToItsOwner) {
  struct Case {
    const char* label;
    mode_t before;
    uint32_t flags;
    mode_t after;
  };
  constexpr uint32_t kEmptyForWriting = kOsOpenWriteOnly | kOsOpenTruncate;
  constexpr uint32_t kReuse = kEmptyForWriting | kOsOpenRegularOnly | kOsOpenNoLink;
  const Case cases[] = {
      {"readable by all, emptied", 0644, kEmptyForWriting, 0600},
      {"writable by all, reused", 0666, kReuse, 0600},
      {"appended to", 0664, kOsOpenWriteCreate, 0600},
      {"read only", 0640, kOsOpenReadRegular, 0600},
      {"owner's execute bit stays", 0755, kOsOpenReadWrite, 0700},
      {"set-id and sticky bits go", 07644, kEmptyForWriting, 0600},
      {"already private", 0600, kEmptyForWriting, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string file = makeFile("old", "abcdef");
    ASSERT_EQ(::chmod(file.c_str(), c.before), 0);
    const OsFile handle = osOpen(file.c_str(), c.flags | kOsOpenPrivate, 0);
    ASSERT_NE(handle, kOsNoFile);
    struct stat info {};
    ASSERT_EQ(::fstat(handle, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.after) << "while open";
    EXPECT_EQ(osClose(handle), 0);
    std::filesystem::remove(file);
  }

  // Refused (a link, another user's file): the mode stays.
  const std::string target = makeFile("target", "abcdef");
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  const std::string link = path("link");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(osOpen(link.c_str(), kReuse | kOsOpenPrivate, 0), kOsNoFile);
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  const std::string others = makeFile("others", "abcdef");
  ASSERT_EQ(::chmod(others.c_str(), 0644), 0);
  if (::chown(others.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "needs root";
  EXPECT_EQ(osOpen(others.c_str(), kEmptyForWriting | kOsOpenPrivate, 0), kOsNoFile);
  ASSERT_EQ(::stat(others.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  EXPECT_EQ(readFile(others), "abcdef");
}
#endif  // _WIN32

TEST_F(SysenvFiles, ReadGivesTheRestThenZero) {
  const OsFile handle = osOpen(makeFile("f", "abcdef").c_str(), kOsOpenReadExisting, 0);
  ASSERT_NE(handle, kOsNoFile);
  char buffer[64] = {};
  EXPECT_EQ(osRead(handle, buffer, 4), 4);
  EXPECT_EQ(osRead(handle, buffer, sizeof(buffer)), 2);
  EXPECT_EQ(std::string(buffer, 2), "ef");
  EXPECT_EQ(osRead(handle, buffer, sizeof(buffer)), 0);
  EXPECT_EQ(osRead(handle, buffer, sizeof(buffer)), 0);
  EXPECT_EQ(osClose(handle), 0);
}

// osSeek on "abcdef": each case moves from where the previous one left the position.
struct SeekCase {
  int32_t offset;
  int32_t origin;
  int32_t expected;  // -1: fails with EINVAL and leaves the position
  char next;         // the byte read at the position afterwards ('\0': end of file)
};

constexpr SeekCase kSeekCases[] = {
    {0, kOsSeekEnd, 6, '\0'},  // the file's size
    {2, kOsSeekSet, 2, 'c'},   // reading 'c' moves to 3
    {1, kOsSeekCur, 4, 'e'},    {-2, kOsSeekEnd, 4, 'e'},
    {-1, kOsSeekSet, -1, 'f'},   // before the start
    {0, 3, -1, '\0'},            // no such origin
    {10, kOsSeekSet, 10, '\0'},  // beyond the end is a valid position
};

TEST_F(SysenvFiles, SeekOrigins) {
  const OsFile handle = osOpen(makeFile("f", "abcdef").c_str(), kOsOpenReadExisting, 0);
  ASSERT_NE(handle, kOsNoFile);
  int line = 0;
  for (const SeekCase& c : kSeekCases) {
    SCOPED_TRACE(line++);
    errno = 0;
    EXPECT_EQ(osSeek(handle, c.offset, c.origin), c.expected);
    if (c.expected == -1) {
      EXPECT_EQ(errno, EINVAL);
    }
    char byte = '\0';
    EXPECT_EQ(osRead(handle, &byte, 1), c.next == '\0' ? 0 : 1);
    EXPECT_EQ(byte, c.next);
  }
  EXPECT_EQ(osClose(handle), 0);
}

TEST_F(SysenvFiles, FileSize) {
  struct Case {
    const char* contents;
    int32_t size;
  };
  for (const Case& c : {Case{"", 0}, Case{"abcdef", 6}}) {
    const OsFile handle = osOpen(makeFile("f", c.contents).c_str(), kOsOpenReadExisting, 0);
    ASSERT_NE(handle, kOsNoFile);
    EXPECT_EQ(osFileSize(handle), c.size);
    EXPECT_EQ(osClose(handle), 0);
  }
}

// A size that a writer through another handle just made is seen at once: there is
// no buffering in the layer.
TEST_F(SysenvFiles, WritesGoStraightToTheFile) {
  const std::string file = path("f");
  const OsFile writer = osOpen(file.c_str(), kOsOpenWriteCreate, 0);
  ASSERT_NE(writer, kOsNoFile);
  const OsFile reader = osOpen(file.c_str(), kOsOpenReadExisting, 0);
  ASSERT_NE(reader, kOsNoFile);
  EXPECT_EQ(osWrite(writer, "hello", 5), 5);
  EXPECT_EQ(osFileSize(reader), 5);
  char buffer[8] = {};
  EXPECT_EQ(osRead(reader, buffer, sizeof(buffer)), 5);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_EQ(osClose(reader), 0);
  EXPECT_EQ(osClose(writer), 0);
}

// Only the modification time: the access time stays as it was.
TEST_F(SysenvFiles, FlushSetsModificationTimeWithoutWrites) {
  constexpr time_t kPast = 1'000'000'000;  // 2001
  for (const uint32_t flags : {kOsOpenReadExisting, kOsOpenWriteCreate}) {
    SCOPED_TRACE(flags);
    const std::string file = makeFile("f", "abc");
    const OsFile handle = osOpen(file.c_str(), flags, 0);
    ASSERT_NE(handle, kOsNoFile);
    // Set once the file is open: an open may count as an access itself
    // (wine's does, when it asks the file's kind).
    const timeval past[2] = {{kPast, 0}, {kPast, 0}};
    ASSERT_EQ(::utimes(file.c_str(), past), 0);
    const time_t before = ::time(nullptr);
    EXPECT_EQ(osFlush(handle), 0);
    struct stat status;
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_GE(status.st_mtime, before - 1);
    EXPECT_EQ(status.st_atime, kPast);
    EXPECT_EQ(osClose(handle), 0);
    EXPECT_EQ(readFile(file), std::string("abc"));
  }
}

// A delete-on-close file opened by a relative path is the one removed at the
// close, whatever the current directory is by then; a file that has since
// taken its name is left alone. POSIX only: on Windows nobody may read a file
// that is open for deletion without sharing its deletion, which the test's
// reader does not; the counterpart is
// SysenvWin.DeleteOnCloseRemovesTheOpenedFileAfterAChdir.
#ifndef _WIN32
TEST_F(SysenvFiles, DeleteOnCloseRemovesTheFileThatWasOpened) {
  constexpr uint32_t kDeleteOnClose = kOsOpenReadWrite | kOsOpenDeleteOnClose;
  const std::string elsewhere = path("elsewhere");
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  struct BackHere {
    std::filesystem::path previous = std::filesystem::current_path();
    ~BackHere() { std::filesystem::current_path(previous); }
  } backHere;
  std::filesystem::current_path(root_);
  makeFile("f", "opened");
  makeFile("elsewhere/f", "other");
  const OsFile moved = osOpen("f", kDeleteOnClose, 0);
  const OsFile replaced = osOpen("elsewhere/f", kDeleteOnClose, 0);
  std::filesystem::current_path(elsewhere);
  EXPECT_EQ(osClose(moved), 0);
  EXPECT_FALSE(exists(path("f"))) << "the opened file is removed";
  EXPECT_EQ(readFile(path("elsewhere/f")), std::string("other")) << "not the same name here";
  std::filesystem::current_path(root_);
  ASSERT_EQ(std::rename("elsewhere/f", "elsewhere/g"), 0);
  makeFile("elsewhere/f", "newcomer");
  EXPECT_EQ(osClose(replaced), 0);
  EXPECT_EQ(readFile(path("elsewhere/f")), std::string("newcomer"));
}
#endif  // _WIN32

// A move that would leave the 32-bit positions fails and leaves the position.
TEST_F(SysenvFiles, SeekPastTwoGibibytesFailsWithoutMoving) {
  constexpr int64_t kThreeGiB = int64_t{3} << 30;
  const std::string file = makeFile("big", "");
  std::filesystem::resize_file(file, kThreeGiB);  // sparse
  const OsFile handle = osOpen(file.c_str(), kOsOpenReadExisting, 0);
  ASSERT_NE(handle, kOsNoFile);
  ASSERT_EQ(osSeek(handle, INT32_MAX - 9, kOsSeekSet), INT32_MAX - 9);
  struct Case {
    int32_t offset;
    int32_t origin;
    int reason;
  };
  for (const Case& c : {Case{10, kOsSeekCur, EOVERFLOW}, Case{0, kOsSeekEnd, EOVERFLOW},
                        Case{-1, kOsSeekEnd, EOVERFLOW}, Case{-1, kOsSeekSet, EINVAL}}) {
    SCOPED_TRACE(std::to_string(c.offset) + " from " + std::to_string(c.origin));
    errno = 0;
    EXPECT_EQ(osSeek(handle, c.offset, c.origin), -1);
    EXPECT_EQ(errno, c.reason);
    EXPECT_EQ(osSeek(handle, 0, kOsSeekCur), INT32_MAX - 9) << "the position moved";
  }
  EXPECT_EQ(osSeek(handle, 9, kOsSeekCur), INT32_MAX);
  EXPECT_EQ(osClose(handle), 0);
}

// Operations on a handle that is not open fail with the system's reason.
TEST_F(SysenvFiles, BadHandleFails) {
#ifdef _WIN32
  // Windows hands a closed handle's value out again at once, also for the
  // system's own use, so only "no file" is a handle that is surely bad there.
  const OsFile closed = kOsNoFile;
#else
  const OsFile closed = osOpen(makeFile("f", "x").c_str(), kOsOpenReadExisting, 0);
  ASSERT_NE(closed, kOsNoFile);
  ASSERT_EQ(osClose(closed), 0);
#endif
  char byte = 0;
  const std::function<int32_t()> ops[] = {
      [&] { return osRead(closed, &byte, 1); },
      [&] { return osWrite(closed, &byte, 1); },
      [&] { return osSeek(closed, 0, kOsSeekSet); },
      [&] { return osFileSize(closed); },
      [&] { return osFlush(closed); },
      [&] { return osClose(closed); },
      [&] { return osRead(kOsNoFile, &byte, 1); },
  };
  for (size_t i = 0; i < std::size(ops); ++i) {
    SCOPED_TRACE(i);
    errno = 0;
    EXPECT_EQ(ops[i](), -1);
    EXPECT_EQ(errno, EBADF);
  }
}

TEST_F(SysenvFiles, Unlink) {
  const std::string file = makeFile("f", "x");
  EXPECT_EQ(osUnlink(file.c_str()), 0);
  EXPECT_FALSE(exists(file));
  errno = 0;
  EXPECT_EQ(osUnlink(file.c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
}

// Success never clears errno: a value left by the caller survives every operation.
TEST_F(SysenvFiles, SuccessLeavesErrnoAlone) {
  const std::string file = makeFile("f", "abc");
  OsFile handle = kOsNoFile;
  char byte = 0;
  const std::function<int32_t()> ops[] = {
      [&] { return (handle = osOpen(file.c_str(), kOsOpenReadWrite, 0)) == kOsNoFile ? -1 : 0; },
      [&] { return osRead(handle, &byte, 1) == 1 ? 0 : -1; },
      [&] { return osWrite(handle, "z", 1) == 1 ? 0 : -1; },
      [&] { return osSeek(handle, 0, kOsSeekSet); },
      [&] { return osFileSize(handle) == 3 ? 0 : -1; },
      [&] { return osFlush(handle); },
      [&] { return osClose(handle); },
      [&] { return osUnlink(file.c_str()); },
  };
  for (size_t i = 0; i < std::size(ops); ++i) {
    SCOPED_TRACE(i);
    errno = EDOM;
    EXPECT_EQ(ops[i](), 0);
    EXPECT_EQ(errno, EDOM);
  }
}

// --- Heap memory -------------------------------------------------------------

TEST(SysenvMemory, CallocZeroesAndReallocKeepsContents) {
  auto* block = static_cast<unsigned char*>(osCalloc(16, 4));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], 0) << i;
  std::memcpy(block, "0123456789", 10);
  for (const size_t size : {size_t{4096}, size_t{5}, size_t{1 << 20}}) {
    block = static_cast<unsigned char*>(osRealloc(block, size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, "01234", 5), 0) << size;
  }
  osFree(block);
}

TEST(SysenvMemory, ReallocThatFailsKeepsTheOldBlock) {
  char* block = static_cast<char*>(osMalloc(8));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "content", 8);
  osFaultHeap(1);
  errno = 0;
  EXPECT_EQ(osRealloc(block, 1 << 16), nullptr);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_STREQ(block, "content");
  osFree(block);
}

// Shrinking to 0 bytes gives a block, so null keeps meaning "failed, old block valid".
TEST(SysenvMemory, ReallocToZeroGivesABlock) {
  void* block = osMalloc(32);
  ASSERT_NE(block, nullptr);
  void* resized = osRealloc(block, 0);
  ASSERT_NE(resized, nullptr);
  osFree(resized);
}

TEST(SysenvMemory, FreeOfNullIsNoOperationAndNoAllocation) {
  osHeapAllocationsReset();
  osFree(nullptr);
  EXPECT_EQ(osHeapAllocations(), 0u);
  void* block = osMalloc(1);
  osFree(block);
  EXPECT_EQ(osHeapAllocations(), 1u);
}

// --- Fault injection ---------------------------------------------------------

TEST(SysenvFaults, HeapFaultHitsExactlyTheNthAllocation) {
  const std::function<void*()> allocations[] = {
      [] { return osMalloc(8); },
      [] { return osCalloc(2, 8); },
      [] { return osRealloc(nullptr, 8); },
  };
  for (uint64_t n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    osHeapAllocationsReset();
    osFaultHeap(n);
    for (uint64_t call = 1; call <= 5; ++call) {
      errno = 0;
      void* block = allocations[call % std::size(allocations)]();
      if (call == n) {
        EXPECT_EQ(block, nullptr) << call;
        EXPECT_EQ(errno, ENOMEM);
      } else {
        EXPECT_NE(block, nullptr) << call;
      }
      osFree(block);
    }
    EXPECT_EQ(osHeapAllocations(), 5u);
  }
}

TEST(SysenvFaults, HeapFaultZeroDisarms) {
  osFaultHeap(1);
  osFaultHeap(0);
  void* block = osMalloc(8);
  EXPECT_NE(block, nullptr);
  osFree(block);
}

TEST(SysenvFaults, HeapFaultArmsOnlyTheCallingThread) {
  osFaultHeap(1);
  void* other = reinterpret_cast<void*>(1);
  std::thread([&] { other = osMalloc(8); }).join();
  EXPECT_NE(other, nullptr);
  osFree(other);
  EXPECT_EQ(osMalloc(8), nullptr);  // still armed here
}

class SysenvFileFaults : public SysenvTempDir {};

// Each file operation, made to fail on its second call: the first and third succeed.
struct FileFaultCase {
  const char* label;
  OsFileOp op;
  int reason;
};

constexpr FileFaultCase kFileFaultCases[] = {
    {"open", OsFileOp::kOpen, EACCES},   {"read", OsFileOp::kRead, EIO},
    {"write", OsFileOp::kWrite, ENOSPC}, {"seek", OsFileOp::kSeek, EINVAL},
    {"size", OsFileOp::kSize, EIO},      {"flush", OsFileOp::kFlush, EIO},
    {"close", OsFileOp::kClose, EIO},
};

// Runs one operation of `op` on a fresh handle; true when it succeeded.
bool runFileOp(OsFileOp op, const std::string& file) {
  if (op == OsFileOp::kOpen) {
    const OsFile opened = osOpen(file.c_str(), kOsOpenReadWrite, 0);
    if (opened == kOsNoFile) return false;
    osClose(opened);
    return true;
  }
  osFaultFile(OsFileOp::kOpen, 0);
  const OsFile handle = osOpen(file.c_str(), kOsOpenReadWrite, 0);
  EXPECT_NE(handle, kOsNoFile);
  char byte = 0;
  bool ok = false;
  switch (op) {
    case OsFileOp::kRead:
      ok = osRead(handle, &byte, 1) == 1;
      break;
    case OsFileOp::kWrite:
      ok = osWrite(handle, "w", 1) == 1;
      break;
    case OsFileOp::kSeek:
      ok = osSeek(handle, 1, kOsSeekSet) == 1;
      break;
    case OsFileOp::kSize:
      ok = osFileSize(handle) >= 1;
      break;
    case OsFileOp::kFlush:
      ok = osFlush(handle) == 0;
      break;
    case OsFileOp::kClose: {
      ok = osClose(handle) == 0;
      const int reason = errno;
      if (!ok) osClose(handle);  // a failed close leaves the handle open; the fault is spent
      errno = reason;
      return ok;
    }
    default:
      break;
  }
  const int reason = errno;
  osClose(handle);
  errno = reason;
  return ok;
}

TEST_F(SysenvFileFaults, EachOperationFailsExactlyOnTheNthCall) {
  const std::string file = makeFile("f", "abcdef");
  for (const FileFaultCase& c : kFileFaultCases) {
    SCOPED_TRACE(c.label);
    osFaultFile(c.op, 2);
    EXPECT_TRUE(runFileOp(c.op, file));
    errno = 0;
    EXPECT_FALSE(runFileOp(c.op, file));
    EXPECT_EQ(errno, c.reason);
    EXPECT_TRUE(runFileOp(c.op, file));
  }
}

TEST_F(SysenvFileFaults, ArmingOneOperationLeavesTheOthers) {
  const std::string file = makeFile("f", "abcdef");
  osFaultFile(OsFileOp::kRead, 1);
  for (const FileFaultCase& c : kFileFaultCases) {
    if (c.op == OsFileOp::kRead) continue;
    SCOPED_TRACE(c.label);
    EXPECT_TRUE(runFileOp(c.op, file));
  }
  osFaultFile(OsFileOp::kRead, 0);
  EXPECT_TRUE(runFileOp(OsFileOp::kRead, file));
}

// A failed flush still moves the modification time.
TEST_F(SysenvFileFaults, FailedFlushStillSetsModificationTime) {
  const std::string file = makeFile("f", "abc");
  const timeval past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimes(file.c_str(), past), 0);
  const OsFile handle = osOpen(file.c_str(), kOsOpenReadExisting, 0);
  ASSERT_NE(handle, kOsNoFile);
  const time_t before = ::time(nullptr);
  osFaultFile(OsFileOp::kFlush, 1);
  errno = 0;
  EXPECT_EQ(osFlush(handle), -1);
  EXPECT_EQ(errno, EIO);
  struct stat status;
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  EXPECT_GE(status.st_mtime, before - 1);
  EXPECT_EQ(osClose(handle), 0);
}

}  // namespace
