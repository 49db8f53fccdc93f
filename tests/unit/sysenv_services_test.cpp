// The environment layer's other services: status, paths, listings, locks, process
// control, libraries and system figures.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "os_stat.h"
#include "sysenv/os_services.h"
#include "sysenv_temp_dir.h"

namespace {

using SysenvServices = SysenvTempDir;

// Far enough behind the present that a time set to now cannot be mistaken for the planted one.
constexpr time_t kPast = 1'000'000'000;  // 2001

// Drops the file type bits from st_mode, so that a result compares directly with an octal value
// such as 0640. The check inside is an EXPECT because a fatal ASSERT cannot be used in a function
// that returns a value.
mode_t permissions(const std::string& file) {
  struct stat status;
  EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
  return status.st_mode & 07777;
}

// --- Calls that fail -------------------------------------------------------
// One line per failure: the call and the errno it leaves.

struct FailureCase {
  const char* label;
  // The test's lambdas capture its locals by reference, so a case can only be called while that
  // test body is running.
  std::function<int32_t()> call;  // returns the operation's result
  int reason;
};

TEST_F(SysenvServices, FailuresReportTheirReason) {
  const std::string file = makeFile("file", "abc");
  const std::string missing = path("missing");
  const std::string dir = path("dir");
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  // One entry makes the directory non-empty, which is what turns the osRmdir case into ENOTEMPTY.
  // The directory itself also serves the EEXIST case.
  makeFile("dir/inside", "");
  OsStatRecord status;
  // The cases share the file, the directory and the status record. This works in any order because
  // each call is expected to fail and so to leave them as they were.
  const FailureCase cases[] = {
      {"stat missing", [&] { return osStat(missing.c_str(), &status); }, ENOENT},
      {"stat null record", [&] { return osStat(file.c_str(), nullptr); }, EINVAL},
      {"fstat bad handle", [&] { return osFstat(kOsNoFile, &status); }, EBADF},
      {"truncate bad handle", [&] { return osTruncate(kOsNoFile, 0); }, EBADF},
      {"touch missing", [&] { return osTouch(missing.c_str(), nullptr, 0); }, ENOENT},
      {"access missing", [&] { return osAccess(missing.c_str(), 0); }, ENOENT},
      {"chmod missing", [&] { return osChmod(missing.c_str(), 0x180); }, ENOENT},
      {"chdir missing", [&] { return osChdir(missing.c_str()); }, ENOENT},
      {"chdir to a file", [&] { return osChdir(file.c_str()); }, ENOTDIR},
      {"mkdir existing", [&] { return osMkdir(dir.c_str()); }, EEXIST},
      {"rmdir not empty", [&] { return osRmdir(dir.c_str()); }, ENOTEMPTY},
      {"rmdir missing", [&] { return osRmdir(missing.c_str()); }, ENOENT},
      {"rename missing", [&] { return osRename(missing.c_str(), path("to").c_str()); }, ENOENT},
      {"rename null", [&] { return osRename(nullptr, file.c_str()); }, EINVAL},
      {"disk space missing",
       [&] {
         OsDiskInfo info;
         return osDiskSpace(missing.c_str(), &info);
       },
       ENOENT},
      {"disk space null record", [&] { return osDiskSpace(file.c_str(), nullptr); }, EINVAL},
      {"memory figures null record", [] { return osMemInfo(nullptr); }, EINVAL},
      {"process times null record", [] { return osProcessTimes(nullptr, nullptr); }, EINVAL},
      {"lock open missing",
       [&] {
         OsFileLock lock;
         return osFileLockOpen(&lock, kOsOpenReadWrite, missing.c_str(), 0);
       },
       ENOENT},
      {"lock null record", [] { return osFileLock(nullptr, 0, 0, 1); }, EINVAL},
      {"library free null", [] { return osLibFree(nullptr); }, EINVAL},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Neighbouring cases often expect the same reason, ENOENT above all. Without the reset, a call
    // that set nothing would pass on the value left by the case before.
    errno = 0;
    EXPECT_EQ(c.call(), -1);
    EXPECT_EQ(errno, c.reason);
  }
}

// --- Status, times and permissions ---------------------------------------------

TEST_F(SysenvServices, StatAndFstatSeeTheSameFile) {
  const std::string file = makeFile("f", "abcdef");
  OsStatRecord byPath;
  ASSERT_EQ(osStat(file.c_str(), &byPath), 0);
  EXPECT_EQ(byPath.st_size, 6);
  EXPECT_TRUE(S_ISREG(byPath.st_mode));
  const OsFile handle = osOpen(file.c_str(), kOsOpenReadExisting, 0);
  ASSERT_NE(handle, kOsNoFile);
  OsStatRecord byHandle;
  ASSERT_EQ(osFstat(handle, &byHandle), 0);
  // Equal sizes alone could belong to two different files; the inode number ties the handle to the
  // file that the path names.
  EXPECT_EQ(byHandle.st_ino, byPath.st_ino);
  EXPECT_EQ(byHandle.st_size, 6);
  EXPECT_EQ(osClose(handle), 0);
}

// osTruncate sets the end and leaves the position there.
TEST_F(SysenvServices, TruncateSetsEndAndPosition) {
  struct Case {
    int32_t length;
    const char* after;
    // The length is given apart because the grown file ends in zero bytes. For length 8 the
    // contents are "abcdef" and two zeros, and a plain C string would stop at 6.
    size_t afterSize;
  };
  for (const Case& c :
       {Case{3, "abc", 3}, Case{0, "", 0}, Case{8, "abcdef\0\0", 8}, Case{6, "abcdef", 6}}) {
    SCOPED_TRACE(c.length);
    const std::string file = makeFile("f", "abcdef");
    const OsFile handle = osOpen(file.c_str(), kOsOpenReadWrite, 0);
    ASSERT_NE(handle, kOsNoFile);
    // Position 1 is none of the lengths tried (3, 0, 8, 6), so finding the position at the new
    // length afterwards proves that osTruncate moved it.
    ASSERT_EQ(osSeek(handle, 1, kOsSeekSet), 1);
    EXPECT_EQ(osTruncate(handle, c.length), 0);
    EXPECT_EQ(osSeek(handle, 0, kOsSeekCur), c.length);
    EXPECT_EQ(osFileSize(handle), c.length);
    EXPECT_EQ(osClose(handle), 0);
    EXPECT_EQ(readFile(file), std::string(c.after, c.afterSize));
  }
}

TEST_F(SysenvServices, TruncateNeedsAWritableHandleAndALength) {
  const std::string file = makeFile("f", "abcdef");
  struct Case {
    uint32_t flags;
    int32_t length;
    int reason;
  };
  // Each case breaks one condition only: the first has a usable length but a read-only handle, the
  // second a writable handle but a negative length. Both give EINVAL, and the contents are checked
  // once after both.
  for (const Case& c : {Case{kOsOpenReadExisting, 2, EINVAL}, Case{kOsOpenReadWrite, -1, EINVAL}}) {
    SCOPED_TRACE(c.length);
    const OsFile handle = osOpen(file.c_str(), c.flags, 0);
    ASSERT_NE(handle, kOsNoFile);
    errno = 0;
    EXPECT_EQ(osTruncate(handle, c.length), -1);
    EXPECT_EQ(errno, c.reason);
    EXPECT_EQ(osClose(handle), 0);
  }
  EXPECT_EQ(readFile(file), std::string("abcdef"));
}

TEST_F(SysenvServices, TouchSetsBothTimesToNow) {
  const std::string file = makeFile("f", "abc");
  const timeval past[2] = {{kPast, 0}, {kPast, 0}};
  // A file just made already carries the present time, so both times are first set back; otherwise
  // a touch that did nothing would pass.
  ASSERT_EQ(::utimes(file.c_str(), past), 0);
  const time_t before = ::time(nullptr);
  EXPECT_EQ(osTouch(file.c_str(), nullptr, 0), 0);
  struct stat status;
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  // The second of slack allows for a file system clock that runs slightly behind time(), which
  // could stamp the file just before the moment noted above.
  EXPECT_GE(status.st_mtime, before - 1);
  EXPECT_GE(status.st_atime, before - 1);
  EXPECT_EQ(readFile(file), std::string("abc"));
}

// osAccess drops the execute test: a file without execute bits passes mode 1.
TEST_F(SysenvServices, AccessIgnoresTheExecuteTest) {
  const std::string file = makeFile("f", "abc");
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  // Modes 1 and 7 contain the execute bit. A plain access() would refuse them for a file of mode
  // 0600, even to root, so these two show that the bit is dropped; the others need only existence,
  // read or write.
  for (const int32_t mode : {0, 1, 2, 4, 6, 7}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(osAccess(file.c_str(), mode), 0);
  }
}

// osChmod keeps only owner read (0x100) and owner write (0x80).
TEST_F(SysenvServices, ChmodKeepsOwnerReadAndWriteOnly) {
  struct Case {
    int32_t mode;
    mode_t expected;
  };
  const std::string file = makeFile("f", "abc");
  // 0x1FF is octal 0777 and comes out as 0600. 0x07F holds neither owner read nor owner write, so
  // nothing is left. The cases reuse one file, and going from 0400 to 0200 shows that old bits are
  // replaced, not added to.
  for (const Case& c : {Case{0x1FF, 0600}, Case{0x100, 0400}, Case{0x080, 0200}, Case{0x07F, 0000},
                        Case{0xFFFF, 0600}}) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(osChmod(file.c_str(), c.mode), 0);
    EXPECT_EQ(permissions(file), c.expected);
  }
}

// --- Directories, names and process state ----------------------------------------

TEST_F(SysenvServices, MakeEnterLeaveAndRemoveADirectory) {
  // With a null buffer osGetcwd returns a block of its own, which the caller releases with osFree.
  // It is kept to lead back to the starting directory, since the current directory belongs to the
  // whole process.
  char* saved = osGetcwd(nullptr, 0);
  ASSERT_NE(saved, nullptr);
  const std::string dir = path("sub");
  EXPECT_EQ(osMkdir(dir.c_str()), 0);
  EXPECT_EQ(osChdir(dir.c_str()), 0);
  char here[PATH_MAX];
  ASSERT_EQ(osGetcwd(here, sizeof(here)), here);
  // The temporary directory may be reached through a symbolic link, while the system reports the
  // resolved path, so the expected text is resolved too. This block comes from the C library and
  // is therefore released with std::free, not osFree.
  char* expected = ::realpath(dir.c_str(), nullptr);
  ASSERT_NE(expected, nullptr);
  EXPECT_STREQ(here, expected);
  std::free(expected);
  // Still inside: a relative name lands in the new directory.
  const OsFile handle = osOpen("made-here", kOsOpenWriteCreate, 0);
  ASSERT_NE(handle, kOsNoFile);
  EXPECT_EQ(osClose(handle), 0);
  EXPECT_TRUE(exists(dir + "/made-here"));
  // The directory is left before it is removed, and the file inside is unlinked first because
  // osRmdir refuses a directory that still has entries.
  EXPECT_EQ(osChdir(saved), 0);
  osFree(saved);
  EXPECT_EQ(osUnlink((dir + "/made-here").c_str()), 0);
  EXPECT_EQ(osRmdir(dir.c_str()), 0);
  EXPECT_FALSE(exists(dir));
}

// The mask applies to what osOpen and osMkdir create; osUmask returns the old one.
TEST_F(SysenvServices, UmaskShapesNewFiles) {
  const int32_t original = osUmask(027);
  // Two further calls prove the returned values: setting 077 gives back 027, and setting 027 again
  // gives back 077. The mask in force for the creations below is thus 027.
  EXPECT_EQ(osUmask(077), 027);
  EXPECT_EQ(osUmask(027), 077);
  const std::string file = path("masked");
  const OsFile handle = osOpen(file.c_str(), kOsOpenWriteCreate, 0);
  const std::string dir = path("masked-dir");
  const int32_t made = osMkdir(dir.c_str());
  // The mask is process-wide, so it is put back before the first assertion that could end the test
  // and leave later tests with it.
  osUmask(original);
  ASSERT_NE(handle, kOsNoFile);
  EXPECT_EQ(osClose(handle), 0);
  // 0666 without the bits of 027 is 0640; for the directory, 0777 without them is 0750.
  EXPECT_EQ(permissions(file), 0640);
  ASSERT_EQ(made, 0);
  EXPECT_EQ(permissions(dir), 0750);
}

TEST_F(SysenvServices, RenameMovesTheFile) {
  const std::string from = makeFile("from", "abc");
  // The destination already exists with other contents, so the rename has to replace it rather
  // than fail.
  const std::string to = makeFile("to", "old");
  EXPECT_EQ(osRename(from.c_str(), to.c_str()), 0);
  EXPECT_FALSE(exists(from));
  EXPECT_EQ(readFile(to), std::string("abc"));
}

// osTempName: a name that does not exist, in the directory, beginning with the prefix.
TEST_F(SysenvServices, TempNameIsFreshAndInPlace) {
  struct Case {
    std::string directory;  // "": null
    const char* prefix;
    std::string expectedStart;
  };
  // Trailing slashes of the directory shrink to the single separator, but the root directory keeps
  // its own slash. A null prefix behaves like an empty one, and a null directory falls back to
  // P_tmpdir.
  const Case cases[] = {
      {root_, "pre", root_ + "/pre"},
      {root_ + "/", "pre", root_ + "/pre"},
      {root_ + "//", "", root_ + "/"},
      {root_, nullptr, root_ + "/"},
      {"", "sysenv", std::string(P_tmpdir) + "/sysenv"},
      {"/", "x", "/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory + "|" + (c.prefix ? c.prefix : "(null)"));
    std::set<std::string> names;
    // No file is created for any of the names, so twenty different results show that a name
    // differs from earlier ones even when those are still unused on disk.
    for (int i = 0; i < 20; ++i) {
      char* name = osTempName(c.directory.empty() ? nullptr : c.directory.c_str(), c.prefix);
      ASSERT_NE(name, nullptr);
      const std::string_view got = name;
      EXPECT_EQ(got.substr(0, c.expectedStart.size()), c.expectedStart);
      EXPECT_GT(got.size(), c.expectedStart.size());
      // Nothing after the expected start may be a slash. This catches a doubled separator in the
      // case with an empty prefix, where the start ends in the slash itself.
      EXPECT_EQ(got.find('/', c.expectedStart.size()), std::string_view::npos);
      EXPECT_FALSE(exists(name));
      names.insert(name);
      osFree(name);
    }
    EXPECT_EQ(names.size(), 20u);
  }
}

// osTempName fails with the real reason: no directory, no directory there, a
// name that cannot be looked at, no memory.
TEST_F(SysenvServices, TempNameReportsTheRealReason) {
  const std::string file = makeFile("file", "");
  struct Case {
    std::string directory;
    std::string prefix;
    int reason;
  };
  // The three cases differ in where the path breaks: the directory is missing, it is a regular
  // file, or the name of more than 300 characters is longer than the file system takes.
  for (const Case& c : {Case{path("missing"), "p", ENOENT}, Case{file, "p", ENOTDIR},
                        Case{root_, std::string(300, 'p'), ENAMETOOLONG}}) {
    SCOPED_TRACE(c.directory);
    errno = 0;
    EXPECT_EQ(osTempName(c.directory.c_str(), c.prefix.c_str()), nullptr);
    EXPECT_EQ(errno, c.reason);
  }
  for (const uint64_t n : {1u, 2u}) {  // the directory's copy, the name
    SCOPED_TRACE(n);
    // The count starts at the arming, so n picks the first or the second allocation inside
    // osTempName. The fault is spent once it hits, and the next round starts afresh.
    osFaultHeap(n);
    errno = 0;
    EXPECT_EQ(osTempName(root_.c_str(), "p"), nullptr);
    EXPECT_EQ(errno, ENOMEM);
  }
}

// --- Process control -------------------------------------------------------------

TEST(SysenvProcess, SystemReturnsTheExitStatus) {
  struct Case {
    const char* command;
    int32_t status;
  };
  // A command killed by a signal reports 128 plus the signal number, as shells do: $$ is the shell
  // itself, so signal 9 gives 137. A command that the shell cannot find gives 127.
  for (const Case& c :
       {Case{"exit 0", 0}, Case{"exit 3", 3}, Case{"exit 255", 255}, Case{"kill -9 $$", 128 + 9},
        Case{"no-such-command-here 2>/dev/null", 127}}) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(osSystem(c.command), c.status);
  }
  EXPECT_NE(osSystem(nullptr), 0);  // a shell is there
}

TEST(SysenvProcessDeathTest, ExitEndsTheProcessWithTheCode) {
  // EXPECT_EXIT runs the statement in a child process, so osExit ends that child and not the test
  // program.
  EXPECT_EXIT(osExit(7), ::testing::ExitedWithCode(7), "");
  EXPECT_EXIT(osExit(0), ::testing::ExitedWithCode(0), "");
}

// osExit runs no exit handlers: the handler's message never appears.
TEST(SysenvProcessDeathTest, ExitRunsNoExitHandlers) {
  // The anchored pattern must match the child's whole error output, so any text from the handler
  // would break it. "before" arrives without a flush because stderr is unbuffered.
  EXPECT_EXIT(
      {
        std::atexit([] { std::fputs("exit handler ran", stderr); });
        std::fputs("before", stderr);
        osExit(5);
      },
      ::testing::ExitedWithCode(5), "^before$");
}

TEST(SysenvProcess, SleepReturnsZero) {
  // The values lie at zero, just below one millisecond, exactly on it and between two of them, so
  // a rounding to whole milliseconds would be exercised. errno must also survive each call.
  for (const uint32_t microseconds : {0u, 999u, 1000u, 2500u}) {
    SCOPED_TRACE(microseconds);
    errno = EDOM;
    EXPECT_EQ(osSleep(microseconds), 0);
    EXPECT_EQ(errno, EDOM);
  }
}

// --- Directory listings ------------------------------------------------------------

// Lists `dir` to the end; returns name -> position and checks the entry contract.
std::map<std::string, uint32_t> listAll(OsDir* dir) {
  std::map<std::string, uint32_t> names;
  const OsDirEntry* first = nullptr;
  uint32_t expected = 1;
  // Odd turns use osReadDir and even turns osReadDirEntry. As the positions must still run 1, 2, 3
  // without a gap, this shows that both calls advance the same listing.
  while (const OsDirEntry* entry =
             expected % 2 ? osReadDir(dir) : osReadDirEntry(dir, nullptr, nullptr)) {
    if (first == nullptr) first = entry;
    EXPECT_EQ(entry, first) << "one entry record, reused";
    EXPECT_EQ(entry->number, 1u);
    EXPECT_EQ(entry->position, expected);
    EXPECT_EQ(entry->nameLength, std::strlen(entry->name));
    // The name is copied into the map at once, because the next read reuses the entry record and
    // overwrites it.
    names[entry->name] = entry->position;
    ++expected;
  }
  EXPECT_EQ(osReadDir(dir), nullptr) << "stays at the end";
  EXPECT_EQ(dir->endFlag, kOsDirEnded);
  return names;
}

TEST_F(SysenvServices, ListingHandsOutEveryEntryWithPositions) {
  makeFile("a", "");
  makeFile("bb", "");
  // 255 bytes is the longest name that common file systems allow, so this entry tests the room for
  // a name in the entry record.
  const std::string longName(255, 'n');
  makeFile(longName, "");
  for (const std::string& given : {root_, root_ + "/"}) {
    SCOPED_TRACE(given);
    OsDir* dir = osOpenDir(given.c_str());
    ASSERT_NE(dir, nullptr);
    EXPECT_GE(dir->findHandle, 0);
    EXPECT_STREQ(dir->pathCopy, given.c_str());
    const auto names = listAll(dir);
    std::set<std::string> keys;
    // The system hands out entries in no fixed order, so names and positions are compared as sets:
    // five entries, with "." and ".." among them, must use the positions 1 to 5 once each.
    std::set<uint32_t> positions;
    for (const auto& [name, position] : names) {
      keys.insert(name);
      positions.insert(position);
    }
    EXPECT_EQ(keys, (std::set<std::string>{".", "..", "a", "bb", longName}));
    EXPECT_EQ(positions, (std::set<uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(osCloseDir(dir), 0);
  }
}

TEST_F(SysenvServices, ListingOfNothingIsEmpty) {
  for (const std::string& given : {path("missing"), path("missing/deeper/"), std::string()}) {
    SCOPED_TRACE(given);
    OsDir* dir = osOpenDir(given.c_str());
    // A directory that is not there still gives a listing object, one without a system handle. The
    // caller reads no entries from it and must close it like any other; null is kept for real
    // failures.
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(dir->findHandle, -1);
    EXPECT_EQ(osReadDir(dir), nullptr);
    EXPECT_EQ(osReadDir(dir), nullptr);
    EXPECT_EQ(osCloseDir(dir), 0);
  }
}

// A listing whose read fails is told from one that ended: the system listing is
// made to read a file in place of the directory.
TEST_F(SysenvServices, FailedReadIsToldFromTheEnd) {
  makeFile("a", "");
  OsDir* dir = osOpenDir(root_.c_str());
  ASSERT_NE(dir, nullptr);
  const int notADirectory = ::open(makeFile("file", "").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(notADirectory, 0);
  // dup2 closes the directory's descriptor and puts the regular file under the same number, so the
  // listing keeps a valid handle whose next directory read fails with ENOTDIR. That number is then
  // closed by osCloseDir.
  ASSERT_EQ(::dup2(notADirectory, dir->findHandle), dir->findHandle);
  ::close(notADirectory);
  errno = 0;
  EXPECT_EQ(osReadDir(dir), nullptr);
  EXPECT_EQ(errno, ENOTDIR);
  // Both the end and a failure return null; only endFlag tells them apart, and it must keep its
  // value on later reads.
  EXPECT_EQ(dir->endFlag, kOsDirFailed);
  EXPECT_EQ(osReadDir(dir), nullptr) << "stays failed";
  EXPECT_EQ(dir->endFlag, kOsDirFailed);
  EXPECT_EQ(osCloseDir(dir), 0);
}

// On every build the system's offsets, inode numbers and times are 64-bit, so a
// listing or status never fails for want of room (readdir's EOVERFLOW on 32-bit).
TEST(SysenvBuild, OffsetsInodesAndTimesAreSixtyFourBit) {
  EXPECT_EQ(sizeof(off_t), 8u);
  EXPECT_EQ(sizeof(ino_t), 8u);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  EXPECT_EQ(sizeof(time_t), 8u) << "64-bit times are there to be had from this glibc";
#endif
}

TEST_F(SysenvServices, ListingFailures) {
  const std::string file = makeFile("file", "");
  errno = 0;
  // A path that exists but is no directory is a failure and gives null, unlike a missing path,
  // which gives an empty listing.
  EXPECT_EQ(osOpenDir(file.c_str()), nullptr);
  EXPECT_EQ(errno, ENOTDIR);
  errno = 0;
  EXPECT_EQ(osOpenDir(nullptr), nullptr);
  EXPECT_EQ(errno, EINVAL);
  // Each of its two blocks may be refused; neither leaks the other.
  for (const uint64_t n : {1u, 2u}) {
    SCOPED_TRACE(n);
    osFaultHeap(n);
    errno = 0;
    EXPECT_EQ(osOpenDir(root_.c_str()), nullptr);
    EXPECT_EQ(errno, ENOMEM);
  }
  EXPECT_EQ(osReadDir(nullptr), nullptr);
  EXPECT_EQ(osReadDirEntry(nullptr, nullptr, nullptr), nullptr);
  // Closing null counts as success, so a caller may close whatever osOpenDir returned without
  // testing it.
  EXPECT_EQ(osCloseDir(nullptr), 0);
}

// --- Whole-file locks ----------------------------------------------------------------

class SysenvLocks : public SysenvTempDir {
 protected:
  void SetUp() override {
    // The base set-up comes first because makeFile needs the temporary directory. The file is then
    // opened twice, since a conflict needs two separate holders.
    SysenvTempDir::SetUp();
    file_ = makeFile("lock", "0123456789");  // 10 bytes
    ASSERT_EQ(osFileLockOpen(&first_, kOsOpenReadWrite, file_.c_str(), 0), 0);
    ASSERT_EQ(osFileLockOpen(&second_, kOsOpenReadWrite, file_.c_str(), 0), 0);
  }
  void TearDown() override {
    // A test may have closed a record already; this still passes because closing an emptied record
    // returns 0.
    EXPECT_EQ(osFileLockClose(&first_, 0), 0);
    EXPECT_EQ(osFileLockClose(&second_, 0), 0);
    SysenvTempDir::TearDown();
  }

  // True when the range is refused at once, as another holder's lock makes it.
  static bool refused(OsFileLock& lock, uint32_t offset, uint32_t length) {
    errno = 0;
    const int32_t got = osFileLock(&lock, 0, offset, length);
    if (got == 0) {
      // A lock that was granted is given back at once, so a probe leaves nothing behind that could
      // affect the next one.
      EXPECT_EQ(osFileUnlock(&lock, 0, offset, length, 0), 0);
      return false;
    }
    EXPECT_EQ(got, -1);
    // POSIX lets a system report a conflicting lock with either value. Another errno would mean
    // that the call failed for a reason other than the other holder.
    EXPECT_TRUE(errno == EAGAIN || errno == EACCES) << errno;
    return true;
  }

  std::string file_;
  // The tests take their locks through first_ and probe them through second_.
  OsFileLock first_;
  OsFileLock second_;
};

TEST_F(SysenvLocks, OpenFillsTheRecord) {
  EXPECT_EQ(first_.version.platformId, kOsPlatformPosix);
  EXPECT_NE(first_.file, kOsNoFile);
  EXPECT_NE(first_.file, second_.file);
  EXPECT_STREQ(first_.pathCopy, file_.c_str());
  // The record must hold its own copy of the path, so equal text at a different address is
  // expected.
  EXPECT_NE(static_cast<const void*>(first_.pathCopy), static_cast<const void*>(file_.c_str()));
}

// A range held through one handle is refused at once through another, also in one
// process; ranges that do not overlap are free.
TEST_F(SysenvLocks, SecondHandleIsRefusedOverlappingRanges) {
  ASSERT_EQ(osFileLock(&first_, 0, 2, 4), 0);  // bytes 2..5
  EXPECT_EQ(first_.position.offset, 2u);
  struct Case {
    uint32_t offset;
    uint32_t length;
    bool refusedExpected;
  };
  // The held bytes are 2 to 5. Range 0+3 reaches byte 2 and 5+1 takes the last held byte, so both
  // are refused; 0+2 ends at byte 1 and 6+4 begins just behind, so both are free. Byte 100 lies
  // beyond the file and can still be locked.
  for (const Case& c : {Case{2, 4, true}, Case{0, 3, true}, Case{5, 1, true}, Case{0, 2, false},
                        Case{6, 4, false}, Case{100, 1, false}}) {
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.length));
    EXPECT_EQ(refused(second_, c.offset, c.length), c.refusedExpected);
  }
  EXPECT_EQ(osFileUnlock(&first_, 0, 2, 4, 0), 0);
  EXPECT_FALSE(refused(second_, 2, 4));
}

// Length 0 locks as many bytes as the file holds now, no more.
TEST_F(SysenvLocks, LengthZeroLocksTheCurrentSize) {
  ASSERT_EQ(osFileLock(&first_, 0, 0, 0), 0);
  // The record shows the length that was really locked: 0 was turned into the file's 10 bytes, so
  // byte 9 is taken and byte 10 is free.
  EXPECT_EQ(first_.position.length, 10u);
  EXPECT_TRUE(refused(second_, 9, 1));
  EXPECT_FALSE(refused(second_, 10, 5));
  // The file grows; the lock does not.
  ASSERT_EQ(osSeek(first_.file, 0, kOsSeekEnd), 10);
  ASSERT_EQ(osWrite(first_.file, "more", 4), 4);
  EXPECT_FALSE(refused(second_, 10, 4));
  // Unlock with length 0 releases the current size, 14 bytes.
  EXPECT_EQ(osFileUnlock(&first_, 0, 0, 0, 0), 0);
  EXPECT_FALSE(refused(second_, 0, 14));
}

TEST_F(SysenvLocks, EmptyRangeLocksNothing) {
  ASSERT_EQ(osTruncate(first_.file, 0), 0);
  // The file is now empty, so length 0 resolves to a range of no bytes, and the call succeeds
  // without a lock. Handing 0 on to a POSIX lock would instead cover everything from the offset
  // onwards, which the probe would notice.
  EXPECT_EQ(osFileLock(&first_, 0, 0, 0), 0);
  EXPECT_EQ(first_.position.length, 0u);
  EXPECT_FALSE(refused(second_, 0, 100));
}

TEST_F(SysenvLocks, CloseReleasesEveryRange) {
  ASSERT_EQ(osFileLock(&first_, 0, 0, 3), 0);
  ASSERT_EQ(osFileLock(&first_, 0, 50, 3), 0);  // beyond the end
  EXPECT_EQ(osFileLockClose(&first_, 0), 0);
  EXPECT_EQ(first_.file, kOsNoFile);
  EXPECT_EQ(first_.pathCopy, nullptr);
  // The probe covers bytes 0 to 99 and so both ranges, 0 to 2 and 50 to 52; one left over would
  // refuse it.
  EXPECT_FALSE(refused(second_, 0, 100));
  EXPECT_EQ(osFileLockClose(&first_, 0), 0) << "a second close does nothing";
}

TEST_F(SysenvServices, LockRecordWithoutHandle) {
  OsFileLock lock;
  std::memset(&lock, 0x5A, sizeof(lock));  // taken as uninitialised
  // A null path is accepted and gives a record without a file. The filled memory proves that the
  // open sets the fields itself and does not rely on what the record held.
  ASSERT_EQ(osFileLockOpen(&lock, kOsOpenReadWrite, nullptr, 0), 0);
  EXPECT_EQ(lock.file, kOsNoFile);
  EXPECT_EQ(lock.pathCopy, nullptr);
  EXPECT_EQ(lock.version.platformId, kOsPlatformPosix);
  errno = 0;
  EXPECT_EQ(osFileLock(&lock, 0, 0, 1), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(osFileUnlock(&lock, 0, 0, 1, 0), -1);
  EXPECT_EQ(osFileLockClose(&lock, 0), 0);
  EXPECT_EQ(osFileLockClose(nullptr, 0), 0);
}

TEST_F(SysenvServices, LockOpenFailuresLeaveNoHandle) {
  const std::string file = makeFile("f", "abc");
  OsFileLock lock;
  errno = 0;
  EXPECT_EQ(osFileLockOpen(&lock, 0x501, file.c_str(), 0), -1);  // exists
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(lock.file, kOsNoFile);
  EXPECT_EQ(lock.pathCopy, nullptr);
  osFaultHeap(1);
  errno = 0;
  // A refused allocation must also leave the record without a handle, so that the close below has
  // nothing to release and returns 0.
  EXPECT_EQ(osFileLockOpen(&lock, kOsOpenReadWrite, file.c_str(), 0), -1);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(lock.file, kOsNoFile);
  EXPECT_EQ(osFileLockClose(&lock, 0), 0);
}

// An exclusive lock needs write access; a read-only handle is refused rather than
// given a lock that others could share.
TEST_F(SysenvServices, LockNeedsAWritableHandle) {
  const std::string file = makeFile("f", "abc");
  OsFileLock lock;
  // Opening with read access alone succeeds; the refusal comes only when the lock is asked for.
  ASSERT_EQ(osFileLockOpen(&lock, kOsOpenReadExisting, file.c_str(), 0), 0);
  errno = 0;
  EXPECT_EQ(osFileLock(&lock, 0, 0, 3), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(osFileLockClose(&lock, 0), 0);
  // A write-only handle locks.
  ASSERT_EQ(osFileLockOpen(&lock, kOsOpenWriteOnly, file.c_str(), 0), 0);
  EXPECT_EQ(osFileLock(&lock, 0, 0, 3), 0);
  EXPECT_EQ(osFileLockClose(&lock, 0), 0);
}

// --- Disk, memory and process figures ----------------------------------------------

TEST_F(SysenvServices, DiskSpaceFiguresAreConsistent) {
  OsDiskInfo info;
  std::memset(&info, 0, sizeof(info));
  ASSERT_EQ(osDiskSpace(root_.c_str(), &info), 0);
  EXPECT_GT(info.blockSize, 0);
  // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 6144 & 6143 is
  // 4096.
  EXPECT_EQ(info.blockSize & (info.blockSize - 1), 0) << "a power of two";
  EXPECT_GT(info.totalBlocks, 0);
  EXPECT_GE(info.totalBlocks, info.freeBlocks);
  // Free blocks may include some that the file system reserves for the superuser, so the available
  // ones can be fewer but never more.
  EXPECT_GE(info.freeBlocks, info.availableBlocks);
  EXPECT_GE(info.availableBlocks, 0);
  EXPECT_GE(info.totalFiles, info.freeFiles);
  EXPECT_GT(info.nameMax, 0);
  // A file reports the file system that holds it.
  OsDiskInfo ofFile;
  ASSERT_EQ(osDiskSpace(makeFile("f", "").c_str(), &ofFile), 0);
  EXPECT_EQ(ofFile.fileSystemId, info.fileSystemId);
  EXPECT_EQ(ofFile.blockSize, info.blockSize);
  // Only figures that stay put are compared; the free counts may change between the two calls
  // through other activity on the disk.
  EXPECT_EQ(ofFile.totalBlocks, info.totalBlocks);
}

TEST(SysenvFigures, MemoryFigures) {
  OsMemInfo info;
  std::memset(&info, 0, sizeof(info));
  ASSERT_EQ(osMemInfo(&info), 0);
  EXPECT_GE(info.processors, 1);
  EXPECT_EQ(info.pageSize, osPageSize());
  EXPECT_GE(info.pageSize, 4096);
  EXPECT_EQ(info.pageSize & (info.pageSize - 1), 0) << "a power of two";
  EXPECT_GT(info.physicalKiB, 0);
  EXPECT_GT(info.freePhysicalKiB, 0);
  EXPECT_LE(info.freePhysicalKiB, info.physicalKiB);
  // 4 GiB for a 32-bit process; 128 TiB does not fit 32 bits of KiB and saturates.
  EXPECT_EQ(info.virtualKiB, sizeof(void*) == 4 ? 4 * 1024 * 1024 : INT32_MAX);
  EXPECT_GE(info.freeVirtualKiB, 0);
  EXPECT_LE(info.freeVirtualKiB, info.virtualKiB);
}

// Under an address-space limit, the limit is the virtual size. Runs in a child
// process: exits 0 when the figures follow a limit of 1 GiB.
[[noreturn]] void exitWithFiguresUnderLimit() {
  constexpr rlim_t kLimit = rlim_t{1} << 30;
  const rlimit limit{kLimit, kLimit};
  // Each exit code names the step that failed: 2 the limit could not be set, 3 the figures could
  // not be read, 4 they do not follow the limit.
  if (::setrlimit(RLIMIT_AS, &limit) != 0) osExit(2);
  OsMemInfo info;
  if (osMemInfo(&info) != 0) osExit(3);
  // 1 GiB is 1024 * 1024 KiB.
  const bool follows = info.virtualKiB == 1024 * 1024 && info.freeVirtualKiB >= 0 &&
                       info.freeVirtualKiB <= info.virtualKiB;
  osExit(follows ? 0 : 4);
}

TEST(SysenvFiguresDeathTest, MemoryFiguresFollowTheAddressSpaceLimit) {
  // The hard limit is lowered as well and an ordinary process cannot raise it again, so this has
  // to happen in a child and not in the test program.
  EXPECT_EXIT(exitWithFiguresUnderLimit(), ::testing::ExitedWithCode(0), "");
}

TEST(SysenvFigures, ProcessTimes) {
  // Spend a little processor time so that the user time is not zero.
  volatile uint64_t sum = 0;
  // The volatile sum keeps the compiler from removing the loop, which would leave no processor
  // time to measure.
  for (uint64_t i = 0; i < 20'000'000; ++i) sum = sum + i;
  OsProcessTimes times;
  std::memset(&times, 0x5A, sizeof(times));
  // The first argument may be null, but a null record is refused with EINVAL, as the failure table
  // above shows. The fill before the call ensures that the fields checked below were written by
  // it.
  EXPECT_EQ(osProcessTimes(nullptr, &times), 0);
  EXPECT_GT(times.userTime + times.systemTime, 0);
  EXPECT_GE(times.userTime, 0);
  EXPECT_GE(times.systemTime, 0);
  EXPECT_GT(times.freePhysicalPages, 0);
  EXPECT_EQ(times.one, 1);
  EXPECT_EQ(times.zero, 0);
}

// --- Services not offered -------------------------------------------------------------

TEST(SysenvNotSupported, EveryEntryReportsENOSYS) {
  const std::function<int32_t()> intEntries[] = {osNotSupportedInt1, osNotSupportedInt2,
                                                 osNotSupportedInt3};
  for (size_t i = 0; i < std::size(intEntries); ++i) {
    SCOPED_TRACE(i);
    errno = 0;
    EXPECT_EQ(intEntries[i](), -1);
    EXPECT_EQ(errno, ENOSYS);
  }
  errno = 0;
  EXPECT_EQ(osNotSupportedPtr(), nullptr);
  EXPECT_EQ(errno, ENOSYS);
}

// --- Dynamic libraries ---------------------------------------------------------------

TEST(SysenvLibraries, LoadFindAndFree) {
  struct Case {
    const char* library;
    const char* symbol;
  };
  for (const Case& c : {Case{"libc.so.6", "strlen"}, Case{"libexpat.so.1", "XML_ParserCreate"}}) {
    SCOPED_TRACE(c.library);
    void* library = osLibLoad(c.library);
    ASSERT_NE(library, nullptr);
    EXPECT_NE(osLibSymbol(library, c.symbol), nullptr);
    errno = 0;
    // The library stays usable after a failed lookup: it is still freed successfully afterwards.
    EXPECT_EQ(osLibSymbol(library, "no_such_symbol_in_here"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(osLibFree(library), 0);
  }
}

TEST(SysenvLibraries, SymbolIsCallable) {
  void* libc = osLibLoad("libc.so.6");
  ASSERT_NE(libc, nullptr);
  using Strlen = size_t (*)(const char*);
  const auto length = reinterpret_cast<Strlen>(osLibSymbol(libc, "strlen"));
  ASSERT_NE(length, nullptr);
  // The call comes before osLibFree because a symbol's address is only good while its library is
  // loaded.
  EXPECT_EQ(length("four"), 4u);
  EXPECT_EQ(osLibFree(libc), 0);
}

TEST_F(SysenvServices, LibraryFailures) {
  const std::string notALibrary = makeFile("text.so", "not an object file");
  struct Case {
    std::string name;
    int reason;
  };
  // A name with a slash is a path, so a missing file can be reported as ENOENT. Something that
  // exists but cannot be loaded, text or directory, gives ELIBBAD. A bare name is left to the
  // loader's search, and not finding it gives ELIBACC.
  for (const Case& c : {Case{path("missing.so"), ENOENT}, Case{path("missing/lib.so"), ENOENT},
                        Case{notALibrary, ELIBBAD}, Case{root_, ELIBBAD},
                        Case{"libsysenv-no-such-library.so", ELIBACC}}) {
    SCOPED_TRACE(c.name);
    errno = 0;
    EXPECT_EQ(osLibLoad(c.name.c_str()), nullptr);
    EXPECT_EQ(errno, c.reason);
  }
  errno = 0;
  EXPECT_EQ(osLibLoad(nullptr), nullptr);
  EXPECT_EQ(errno, EINVAL);
  // A null handle is no library (for dlsym it would mean every loaded object).
  errno = 0;
  EXPECT_EQ(osLibSymbol(nullptr, "strlen"), nullptr);
  EXPECT_EQ(errno, EINVAL);
}

}  // namespace
