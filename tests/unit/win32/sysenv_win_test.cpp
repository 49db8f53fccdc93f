// The Windows environment layer: what it does with the system's own kinds of
// files, its error translation, and the services the POSIX tests cover there.
// Where wine and Windows differ in a way a test sees, the test says so.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <string>
#include <vector>
#include <sddl.h>

#include "os_stat.h"
#include "sysenv/os.h"
#include "sysenv/os_services.h"
#include "support/win32/long_tree.h"
#include "support/win32/wine_unix.h"
#include "unit/sysenv_temp_dir.h"

namespace {

using SysenvWin = SysenvTempDir;

// A pipe whose server never writes: a read of it would wait forever.
class SilentPipe {
 public:
  SilentPipe() : name_("\\\\.\\pipe\\sysenv-win-" + std::to_string(::GetCurrentProcessId())) {
    server_ = ::CreateNamedPipeA(name_.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE,
                                 PIPE_UNLIMITED_INSTANCES, 0, 0, 0, nullptr);
  }
  ~SilentPipe() { ::CloseHandle(server_); }
  bool made() const { return server_ != INVALID_HANDLE_VALUE; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  HANDLE server_;
};

// --- What osOpen hands out -------------------------------------------------------

// Only regular files are opened, whatever the flags: a directory fails with
// EISDIR, a pipe or a device with ENXIO, at once (a pipe's server that never
// writes would make any read wait forever). A file refused is never emptied.
TEST_F(SysenvWin, OnlyRegularFilesAreOpened) {
  const std::string dir = path("dir");
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  SilentPipe pipe;
  ASSERT_TRUE(pipe.made());
  constexpr uint32_t kBackupSemantics = 0x02000000;
  struct Case {
    const char* label;
    std::string path;
    uint32_t flags;
    int reason;
  };
  const Case cases[] = {
      {"directory", dir, kOsOpenReadExisting, EISDIR},
      {"directory, regular only", dir, kOsOpenReadRegular, EISDIR},
      {"directory with backup semantics", dir, kOsOpenReadExisting | kBackupSemantics, EISDIR},
      {"directory for writing", dir, kOsOpenWriteCreate, EISDIR},
      {"named pipe", pipe.name(), kOsOpenReadExisting, ENXIO},
      {"named pipe, regular only", pipe.name(), kOsOpenReadRegular, ENXIO},
      // As style.xml in the style directory \\.\pipe: the "/" is taken too.
      {"named pipe after a slash", "\\\\.\\pipe/" + pipe.name().substr(9), kOsOpenReadRegular,
       ENXIO},
      {"named pipe, truncated", pipe.name(),
       kOsOpenRegularOnly | kOsOpenWriteOnly | kOsOpenTruncate, ENXIO},
      {"null device", "NUL", kOsOpenReadExisting, ENXIO},
      {"null device, regular only", "NUL", kOsOpenReadRegular, ENXIO},
      {"null device, truncated", "NUL", kOsOpenWriteOnly | kOsOpenTruncate, ENXIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    errno = 0;
    EXPECT_EQ(osOpen(c.path.c_str(), c.flags, 0), kOsNoFile);
    EXPECT_EQ(errno, c.reason);
  }
  const OsFile regular = osOpen(makeFile("f", "abc").c_str(), kOsOpenReadRegular, 0);
  EXPECT_NE(regular, kOsNoFile);
  EXPECT_EQ(osClose(regular), 0);
}

// kOsOpenNoLink refuses a reparse point (a symbolic link, a junction);
// kOsOpenPrivate gives a new file an access list for its user alone and
// refuses a file of another owner. A file refused is left as it was.
//
// Windows and wine differ here. Windows makes symbolic links as reparse
// points (with the right to make them); wine 8 reports success for
// CreateSymbolicLinkA but makes nothing, and shows a Unix symbolic link as the
// file it names, so no Windows program can tell it is a link: the link part
// runs where a link can be made and seen, and is skipped under wine. Wine
// turns the owner-only access list into Unix permissions (rwxr-x---) and
// reports it back as two entries, the user's and the system account's;
// Windows keeps the one entry. The test checks that the user's entry is
// there and that nobody else's is but, on wine, the system account's
// (winetest::ownerOnlyProblems).
// A file of another owner is made by the Unix chown under wine (which runs
// Unix programs); on Windows, where giving a file away needs the restore
// privilege, that case is skipped.
TEST_F(SysenvWin, NoLinkAndPrivateOpens) {
  constexpr uint32_t kEmptyForWriting = kOsOpenWriteOnly | kOsOpenTruncate;
  const std::string target = makeFile("target", "abcdef");
  const std::string link = path("link");
  const bool linkMade = ::CreateSymbolicLinkA(link.c_str(), target.c_str(), 0);
  const DWORD linkAttributes = ::GetFileAttributesA(link.c_str());
  if (linkMade && linkAttributes != INVALID_FILE_ATTRIBUTES &&
      (linkAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    errno = 0;
    EXPECT_EQ(osOpen(link.c_str(), kEmptyForWriting | kOsOpenNoLink, 0), kOsNoFile);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(readFile(target), "abcdef");
  } else {
    std::printf(
        "[ NOTE     ] no symbolic link can be made and seen here (wine): link part skipped\n");
  }
  const OsFile plain = osOpen(target.c_str(), kOsOpenReadRegular | kOsOpenNoLink, 0);
  EXPECT_NE(plain, kOsNoFile) << "a file that is no link opens";
  EXPECT_EQ(osClose(plain), 0);

  const OsFile made = osOpen(path("made").c_str(), kOsOpenWriteCreate | kOsOpenPrivate, 0);
  ASSERT_NE(made, kOsNoFile);
  EXPECT_EQ(osClose(made), 0);
  EXPECT_EQ(winetest::ownerOnlyProblems(path("made")), "");

  const OsFile own = osOpen(target.c_str(), kEmptyForWriting | kOsOpenPrivate, 0);
  ASSERT_NE(own, kOsNoFile);
  EXPECT_EQ(osClose(own), 0);
  EXPECT_EQ(readFile(target), "");

  const std::string others = makeFile("others", "abcdef");
  const std::string user = winetest::processUser();
  if (!winetest::runUnixProgram("/bin/chown 65534 " + winetest::unixPathOf(others),
                                [&] { return winetest::ownerOf(others) != user; })) {
    GTEST_SKIP() << "no file of another owner can be made here";
  }
  errno = 0;
  EXPECT_EQ(osOpen(others.c_str(), kEmptyForWriting | kOsOpenPrivate, 0), kOsNoFile);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(readFile(others), "abcdef");
}

// A new exclusive file never follows a link that stands in its place, also a
// dangling one: the name is taken, and nothing is made where it points. The
// link is made with the Unix ln under wine (wine lists no dangling link, so
// the shell leaves a second file behind to say it is done); on Windows,
// which runs no Unix program, the case is skipped:
// SysenvWin.NoLinkAndPrivateOpens has the Windows links.
TEST_F(SysenvWin, ExclusiveCreateNeverFollowsALink) {
  const std::string link = path("log");
  const std::string unixDir = winetest::unixPathOf(root_);
  if (unixDir.empty() ||
      !winetest::runUnixProgram("/bin/sh -c \"ln -s " + unixDir + "/missing " + unixDir +
                                    "/log && touch " + unixDir + "/linked\"",
                                [&] { return winetest::listed(root_, "linked"); })) {
    GTEST_SKIP() << "no Unix link can be made here (not wine)";
  }
  errno = 0;
  EXPECT_EQ(osOpen(link.c_str(), kOsOpenWriteCreate | kOsOpenExclusive | kOsOpenPrivate, 0),
            kOsNoFile);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(exists(path("missing")));
}

// A private open of an existing file of the user gives it the owner-only
// access list before the handle is handed out, whatever list it had (here
// one that lets everyone read it). A file of another owner is refused and
// keeps its list.
TEST_F(SysenvWin, PrivateOpenOfAnExistingFileLeavesItToItsUser) {
  constexpr uint32_t kEmptyForWriting = kOsOpenWriteOnly | kOsOpenTruncate;
  struct Case {
    const char* label;
    uint32_t flags;
  };
  const Case cases[] = {
      {"emptied for writing", kEmptyForWriting},
      {"reused as the debug log is", kEmptyForWriting | kOsOpenRegularOnly | kOsOpenNoLink},
      {"written at its start", kOsOpenWriteCreate},
      {"read", kOsOpenReadRegular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string file = makeFile("old", "abcdef");
    ASSERT_TRUE(winetest::grantEveryoneRead(file));
    ASSERT_NE(winetest::ownerOnlyProblems(file), "") << "the case shows nothing";
    const OsFile handle = osOpen(file.c_str(), c.flags | kOsOpenPrivate, 0);
    ASSERT_NE(handle, kOsNoFile);
    EXPECT_EQ(winetest::ownerOnlyProblems(file), "") << "while open";
    EXPECT_EQ(osClose(handle), 0);
    std::filesystem::remove(file);
  }

  const std::string others = makeFile("others", "abcdef");
  ASSERT_TRUE(winetest::grantEveryoneRead(others));
  const std::string user = winetest::processUser();
  if (!winetest::runUnixProgram("/bin/chown 65534 " + winetest::unixPathOf(others),
                                [&] { return winetest::ownerOf(others) != user; })) {
    GTEST_SKIP() << "no file of another owner can be made here";
  }
  errno = 0;
  EXPECT_EQ(osOpen(others.c_str(), kEmptyForWriting | kOsOpenPrivate, 0), kOsNoFile);
  EXPECT_EQ(errno, EACCES);
  EXPECT_NE(winetest::ownerOnlyProblems(others), "") << "a file refused keeps its list";
  EXPECT_EQ(readFile(others), "abcdef");
}

// Paths of MAX_PATH bytes and more open like any other, through their
// "\\?\" form: absolute, relative to the current directory, with "/" or
// ".." in them; created, emptied, deleted. Only beyond the system's own
// limit of 32767 UTF-16 units is a path too long.
TEST_F(SysenvWin, LongPathsOpenLikeAnyOther) {
  winetest::LongTree tree(root_, 300);
  ASSERT_FALSE(tree.deepest().empty());
  const std::string file = tree.write("doc.xml", "<d>deep</d>");
  ASSERT_GT(file.size(), size_t{MAX_PATH});
  std::string slashes = file;
  std::replace(slashes.begin(), slashes.end(), '\\', '/');
  const std::string roundabout = tree.deepest() + "\\..\\" + tree.deepestName() + "\\doc.xml";
  struct Case {
    const char* label;
    std::string path;
    uint32_t flags;
  };
  const Case reads[] = {
      {"absolute", file, kOsOpenReadRegular},
      {"with slashes", slashes, kOsOpenReadRegular},
      {"with ..", roundabout, kOsOpenReadRegular},
      {"no link", file, kOsOpenReadRegular | kOsOpenNoLink},
      {"private", file, kOsOpenReadRegular | kOsOpenPrivate},
      {"as given in the \\\\?\\ form", "\\\\?\\" + file, kOsOpenReadRegular},
  };
  for (const Case& c : reads) {
    SCOPED_TRACE(c.label);
    const OsFile handle = osOpen(c.path.c_str(), c.flags, 0);
    ASSERT_NE(handle, kOsNoFile) << errno;
    char bytes[16] = {};
    EXPECT_EQ(osRead(handle, bytes, sizeof bytes), 11);
    EXPECT_STREQ(bytes, "<d>deep</d>");
    EXPECT_EQ(osClose(handle), 0);
  }

  const std::string made = tree.deepest() + "\\made.log";
  tree.remember(made);
  const OsFile created =
      osOpen(made.c_str(), kOsOpenWriteCreate | kOsOpenExclusive | kOsOpenPrivate, 0);
  ASSERT_NE(created, kOsNoFile) << errno;
  EXPECT_EQ(osWrite(created, "xy", 2), 2);
  EXPECT_EQ(osClose(created), 0);
  EXPECT_EQ(winetest::LongTree::read(made), std::string("xy"));

  // Emptied through a handle for reading only (a second, writing handle).
  const OsFile emptied = osOpen(made.c_str(), kOsOpenTruncate, 0);
  ASSERT_NE(emptied, kOsNoFile) << errno;
  EXPECT_EQ(osFileSize(emptied), 0);
  EXPECT_EQ(osClose(emptied), 0);

  EXPECT_EQ(osUnlink(made.c_str()), 0) << errno;
  EXPECT_EQ(winetest::LongTree::read(made), std::nullopt);
  errno = 0;
  EXPECT_EQ(osOpen(made.c_str(), kOsOpenReadExisting, 0), kOsNoFile);
  EXPECT_EQ(errno, ENOENT);
}

// Checks that opening `path` fails with `reason`; a handle that opened all
// the same is closed again, so that a failed case leaves nothing open.
void expectOpenRefused(const std::string& path, uint32_t flags, int reason) {
  errno = 0;
  const OsFile handle = osOpen(path.c_str(), flags, 0);
  const int why = errno;
  EXPECT_EQ(handle, kOsNoFile);
  EXPECT_EQ(why, reason);
  if (handle != kOsNoFile) osClose(handle);
}

// A named pipe server that notes whether a client connected to it.
class WatchedPipe {
 public:
  explicit WatchedPipe(const std::string& name)
      : name_("\\\\.\\pipe\\" + name),
        server_(::CreateNamedPipeA(name_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                   PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr)),
        event_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    overlapped_.hEvent = event_;
    if (server_ != INVALID_HANDLE_VALUE && !::ConnectNamedPipe(server_, &overlapped_)) {
      const DWORD why = ::GetLastError();
      listening_ = why == ERROR_IO_PENDING;
      connectedEarly_ = why == ERROR_PIPE_CONNECTED;
    }
  }
  ~WatchedPipe() {
    ::CancelIo(server_);
    ::CloseHandle(server_);
    ::CloseHandle(event_);
  }
  bool listening() const { return listening_; }
  /// True when a client has connected since the server began to listen.
  bool connected() const {
    return connectedEarly_ || ::WaitForSingleObject(event_, 100) == WAIT_OBJECT_0;
  }

 private:
  std::string name_;
  HANDLE server_;
  HANDLE event_;
  OVERLAPPED overlapped_{};
  bool listening_ = false;
  bool connectedEarly_ = false;
};

// Device paths (pipes, devices, the system's own namespaces) and network
// paths are refused before anything is opened: a pipe's server never sees
// a client, a share never sees the user. Devices fail with ENXIO, as a
// device that opened would; network paths with EACCES. The deletion is
// refused alike. The name given to each case's pipe is NAME.
TEST_F(SysenvWin, DeviceAndNetworkPathsAreRefusedBeforeAnyOpen) {
  struct Case {
    const char* label;
    std::string path;
    int reason;
  };
  const Case cases[] = {
      {"pipe", "\\\\.\\pipe\\NAME", ENXIO},
      {"pipe with slashes", "//./pipe/NAME", ENXIO},
      {"pipe, mixed separators", "\\\\.\\pipe/NAME", ENXIO},
      {"pipe in the \\\\?\\ form", "\\\\?\\pipe\\NAME", ENXIO},
      {"pipe with \\\\?/", "\\\\?/pipe/NAME", ENXIO},
      {"pipe through GLOBALROOT", "\\\\?\\GLOBALROOT\\Device\\NamedPipe\\NAME", ENXIO},
      {"pipe in the system's namespace", "\\??\\pipe\\NAME", ENXIO},
      {"pipe on this machine as a server", "\\\\localhost\\pipe\\NAME", EACCES},
      {"pipe on a server by address", "\\\\127.0.0.1\\pipe\\NAME", EACCES},
      {"pipe on a server, \\\\?\\UNC", "\\\\?\\UNC\\localhost\\pipe\\NAME", EACCES},
      {"pipe on a server, slashes", "//localhost/pipe/NAME", EACCES},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name =
        "sysenv-watch-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++serial);
    std::string target = c.path;
    target.replace(target.find("NAME"), 4, name);
    {
      WatchedPipe pipe(name);
      ASSERT_TRUE(pipe.listening());
      expectOpenRefused(target, kOsOpenReadRegular, c.reason);
      EXPECT_FALSE(pipe.connected()) << "the open reached the pipe";
    }
    {
      WatchedPipe pipe(name);
      ASSERT_TRUE(pipe.listening());
      errno = 0;
      EXPECT_EQ(osUnlink(target.c_str()), -1);
      EXPECT_EQ(errno, c.reason);
      EXPECT_FALSE(pipe.connected()) << "the deletion reached the pipe";
    }
  }
  // Devices by their reserved names, which the system turns into \\.\ paths,
  // and the shares of plain network paths.
  const Case others[] = {
      {"NUL", "NUL", ENXIO},
      {"CON", "con", ENXIO},
      {"COM1", "COM1", ENXIO},
      {"NUL in a folder", path("NUL"), ENXIO},
      {"NUL as a device path", "\\\\.\\NUL", ENXIO},
      {"a volume", "\\\\.\\C:", ENXIO},
      {"a disk", "\\\\.\\PhysicalDrive0", ENXIO},
      {"\\\\.\\ alone", "\\\\.\\", ENXIO},
      {"\\\\? alone", "\\\\?", ENXIO},
      {"a share", "\\\\server\\share\\doc.xml", EACCES},
      {"a share with slashes", "//server/share/doc.xml", EACCES},
  };
  for (const Case& c : others) {
    SCOPED_TRACE(c.label);
    expectOpenRefused(c.path, kOsOpenReadExisting, c.reason);
  }
}

// A name with a part that ends in a dot or a space is no name Windows keeps:
// the system drops those, and would open another file than the one named.
// It is refused as such (EINVAL), not taken for a link (ELOOP), and nothing
// is opened, written or deleted. "." and ".." parts are no such names, and
// a path already in the "\\?\" form is taken as it is.
TEST_F(SysenvWin, NamesTheSystemWouldRewriteAreRefused) {
  const std::string file = makeFile("f", "abc");
  ASSERT_EQ(::mkdir(path("d").c_str(), 0700), 0);
  makeFile("d/g", "ghi");
  const char* const names[] = {"f.", "f ", "f. .", "f...", "d./g", "d /g", "d.\\g"};
  const uint32_t flagSets[] = {kOsOpenReadRegular, kOsOpenReadRegular | kOsOpenNoLink,
                               kOsOpenWriteCreate, kOsOpenWriteOnly | kOsOpenTruncate};
  for (const char* name : names) {
    for (const uint32_t flags : flagSets) {
      SCOPED_TRACE(std::string(name) + ", flags " + std::to_string(flags));
      expectOpenRefused(path(name), flags, EINVAL);
    }
    errno = 0;
    EXPECT_EQ(osUnlink(path(name).c_str()), -1);
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_EQ(readFile(file), "abc");
  EXPECT_EQ(readFile(path("d/g")), "ghi");

  for (const std::string& same : {path("./f"), path("d/../f"), path("d\\..\\f"), "\\\\?\\" + [&] {
                                    std::string whole = std::filesystem::absolute(file).string();
                                    std::replace(whole.begin(), whole.end(), '/', '\\');
                                    return whole;
                                  }()}) {
    SCOPED_TRACE(same);
    const OsFile handle = osOpen(same.c_str(), kOsOpenReadRegular | kOsOpenNoLink, 0);
    ASSERT_NE(handle, kOsNoFile) << errno;
    EXPECT_EQ(osClose(handle), 0);
  }
}

// The system's error codes become errno values; the table's four and the
// others the layer translates.
TEST_F(SysenvWin, SystemErrorsAreTranslated) {
  const std::string file = makeFile("f", "abc");
  // A handle that shares nothing: every other open is a sharing violation.
  const HANDLE exclusive = ::CreateFileA(makeFile("locked", "x").c_str(), GENERIC_READ, 0, nullptr,
                                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  struct Case {
    const char* label;
    std::string path;
    uint32_t flags;
    int reason;
  };
  const Case cases[] = {
      {"file not found (2)", path("missing"), kOsOpenReadExisting, ENOENT},
      {"path not found (3)", path("no/such/dir/f"), kOsOpenReadExisting, ENOENT},
      {"file exists (80)", file, kOsOpenWriteCreate | kOsOpenExclusive, EEXIST},
      {"sharing violation (32)", path("locked"), kOsOpenReadExisting, EACCES},
      {"path beyond 32767 UTF-16 units", path(std::string(32767, 'x')), kOsOpenReadExisting,
       ENAMETOOLONG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    errno = 0;
    EXPECT_EQ(osOpen(c.path.c_str(), c.flags, 0), kOsNoFile);
    EXPECT_EQ(errno, c.reason);
  }
  ::CloseHandle(exclusive);
}

// The system flag bits reach CreateFileA, except the asynchronous one: the
// layer reads and writes synchronously.
TEST_F(SysenvWin, SystemFlagBitsReachTheSystem) {
  constexpr uint32_t kSystemDeleteOnClose = 0x04000000;
  constexpr uint32_t kAsynchronous = 0x40000000;
  constexpr uint32_t kSequentialScan = 0x08000000;
  struct Case {
    const char* label;
    uint32_t flags;
    bool kept;  // the file is there after the close
  };
  for (const Case& c : {Case{"delete on close", kOsOpenReadWrite | kSystemDeleteOnClose, false},
                        Case{"asynchronous is dropped", kOsOpenReadWrite | kAsynchronous, true},
                        Case{"sequential scan", kOsOpenReadWrite | kSequentialScan, true}}) {
    SCOPED_TRACE(c.label);
    const std::string file = makeFile("f", "abcdef");
    const OsFile handle = osOpen(file.c_str(), c.flags, 0);
    ASSERT_NE(handle, kOsNoFile);
    char bytes[3] = {};
    EXPECT_EQ(osRead(handle, bytes, 2), 2);
    EXPECT_STREQ(bytes, "ab");
    EXPECT_EQ(osSeek(handle, 0, kOsSeekCur), 2);
    EXPECT_EQ(osClose(handle), 0);
    EXPECT_EQ(exists(file), c.kept);
  }
}

// Delete-on-close removes the file that was opened, also after the current
// directory has changed away from a relative path's.
TEST_F(SysenvWin, DeleteOnCloseRemovesTheOpenedFileAfterAChdir) {
  const std::filesystem::path before = std::filesystem::current_path();
  ASSERT_EQ(::mkdir(path("elsewhere").c_str(), 0700), 0);
  makeFile("elsewhere/f", "keep");
  makeFile("f", "remove");
  std::filesystem::current_path(root_);
  const OsFile handle = osOpen("f", kOsOpenReadWrite | kOsOpenDeleteOnClose, 0);
  ASSERT_NE(handle, kOsNoFile);
  std::filesystem::current_path(path("elsewhere"));
  EXPECT_EQ(osClose(handle), 0);
  std::filesystem::current_path(before);
  EXPECT_FALSE(exists(path("f")));
  EXPECT_EQ(readFile(path("elsewhere/f")), std::string("keep"));
  // Renamed while open, with a newcomer under its old name: the file that was
  // opened goes, the newcomer stays.
  const OsFile renamed =
      osOpen(makeFile("g", "opened").c_str(), kOsOpenReadWrite | kOsOpenDeleteOnClose, 0);
  ASSERT_NE(renamed, kOsNoFile);
  ASSERT_TRUE(::MoveFileA(path("g").c_str(), path("h").c_str()));
  makeFile("g", "newcomer");
  EXPECT_EQ(osClose(renamed), 0);
  EXPECT_EQ(readFile(path("g")), std::string("newcomer"));
  // Windows removes the renamed file; wine 8 keeps it (it removes the name it
  // was opened with only while that name is still the file's). Either way the
  // newcomer stays: checked on both, the removal on Windows only.
  if (!winetest::onWine()) {
    EXPECT_FALSE(exists(path("h")));
  }
}

// A position past 2 GiB - 1 cannot be reported in 32 bits: the seek fails
// without moving.
TEST_F(SysenvWin, SeekPastTwoGibFailsWithoutMoving) {
  const OsFile handle = osOpen(makeFile("f", "abc").c_str(), kOsOpenReadExisting, 0);
  ASSERT_NE(handle, kOsNoFile);
  ASSERT_EQ(osSeek(handle, INT32_MAX, kOsSeekSet), INT32_MAX);
  struct Case {
    int32_t offset;
    int32_t origin;
    int reason;
  };
  for (const Case& c : {Case{1, kOsSeekCur, EOVERFLOW}, Case{INT32_MAX, kOsSeekCur, EOVERFLOW},
                        Case{INT32_MAX, kOsSeekEnd, EOVERFLOW}, Case{-4, kOsSeekSet, EINVAL}}) {
    SCOPED_TRACE(c.offset);
    errno = 0;
    EXPECT_EQ(osSeek(handle, c.offset, c.origin), -1);
    EXPECT_EQ(errno, c.reason);
    EXPECT_EQ(osSeek(handle, 0, kOsSeekCur), INT32_MAX) << "the position stayed";
  }
  EXPECT_EQ(osClose(handle), 0);
}

// --- Status, times, names ---------------------------------------------------------

// osFstat works on a duplicate of the handle: the handle stays usable and no
// runtime descriptor is left behind (the runtime library has 2048 of them).
TEST_F(SysenvWin, FstatKeepsTheHandleAndLeavesNoDescriptor) {
  const OsFile handle = osOpen(makeFile("f", "abcdef").c_str(), kOsOpenReadExisting, 0);
  ASSERT_NE(handle, kOsNoFile);
  OsStatRecord status;
  for (int i = 0; i < 2100; ++i) {
    ASSERT_EQ(osFstat(handle, &status), 0) << "call " << i;
  }
  EXPECT_EQ(status.st_size, 6);
  EXPECT_TRUE(status.st_mode & _S_IFREG);
  char bytes[7] = {};
  EXPECT_EQ(osRead(handle, bytes, 6), 6);
  EXPECT_STREQ(bytes, "abcdef");
  EXPECT_EQ(osClose(handle), 0);
  OsStatRecord byPath;
  ASSERT_EQ(osStat(path("f").c_str(), &byPath), 0);
  EXPECT_EQ(byPath.st_size, 6);
}

TEST_F(SysenvWin, TouchAndTruncate) {
  const std::string file = makeFile("f", "abcdef");
  const timeval past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimes(file.c_str(), past), 0);
  const time_t before = ::time(nullptr);
  EXPECT_EQ(osTouch(file.c_str(), nullptr, 0), 0);
  OsStatRecord status;
  ASSERT_EQ(osStat(file.c_str(), &status), 0);
  EXPECT_GE(status.st_mtime, before - 2);
  EXPECT_GE(status.st_atime, before - 2);
  const OsFile handle = osOpen(file.c_str(), kOsOpenReadWrite, 0);
  ASSERT_NE(handle, kOsNoFile);
  EXPECT_EQ(osTruncate(handle, 2), 0);
  EXPECT_EQ(osSeek(handle, 0, kOsSeekCur), 2);
  EXPECT_EQ(osFileSize(handle), 2);
  EXPECT_EQ(osClose(handle), 0);
  errno = 0;
  EXPECT_EQ(osTouch(path("missing").c_str(), nullptr, 0), -1);
  EXPECT_EQ(errno, ENOENT);
}

// osChmod keeps owner read and write only: without write, a file is
// read-only. Windows then refuses to open it for writing; wine run as root
// does not (the Unix permission it sets does not bind root), so the test
// checks the mode and the access test, which agree on both.
TEST_F(SysenvWin, ChmodWithoutWriteMakesTheFileReadOnly) {
  const std::string file = makeFile("f", "abc");
  EXPECT_EQ(osChmod(file.c_str(), kOsModeOwnerRead), 0);
  OsStatRecord status;
  ASSERT_EQ(osStat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & _S_IWRITE, 0);
  EXPECT_EQ(osAccess(file.c_str(), 2), -1);
  EXPECT_EQ(osAccess(file.c_str(), 4 | 1), 0) << "the execute bit is not tested";
  EXPECT_EQ(osChmod(file.c_str(), 0x1FF), 0);
  const OsFile handle = osOpen(file.c_str(), kOsOpenWriteCreate, 0);
  EXPECT_NE(handle, kOsNoFile);
  EXPECT_EQ(osClose(handle), 0);
}

// Names are made in the directory given, whatever TMP says.
TEST_F(SysenvWin, TempNameIsInTheDirectoryGiven) {
  for (const std::string& dir : {root_, root_ + "/", root_ + "\\"}) {
    SCOPED_TRACE(dir);
    char* name = osTempName(dir.c_str(), "pre");
    ASSERT_NE(name, nullptr);
    const std::filesystem::path made(name);
    EXPECT_EQ(std::filesystem::weakly_canonical(made.parent_path()),
              std::filesystem::weakly_canonical(root_));
    EXPECT_EQ(made.filename().string().rfind("pre", 0), 0u) << name;
    EXPECT_FALSE(exists(name));
    osFree(name);
  }
  char* system = osTempName(nullptr, "x");
  ASSERT_NE(system, nullptr);
  osFree(system);
  errno = 0;
  EXPECT_EQ(osTempName(path("missing").c_str(), "x"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_EQ(osTempName(makeFile("file", "").c_str(), "x"), nullptr);
  EXPECT_EQ(errno, ENOTDIR);
}

// --- Listings -------------------------------------------------------------------

TEST_F(SysenvWin, ListingPatternTakesEitherSeparator) {
  ASSERT_EQ(::mkdir(path("d").c_str(), 0700), 0);
  makeFile("d/one", "");
  makeFile("d/two", "");
  std::string slashes = path("d/");
  for (const std::string& dir : {path("d"), slashes, path("d") + "\\"}) {
    SCOPED_TRACE(dir);
    OsDir* listing = osOpenDir(dir.c_str());
    ASSERT_NE(listing, nullptr);
    EXPECT_STREQ(listing->pathCopy, dir.c_str());
    std::set<std::string> names;
    uint32_t position = 0;
    errno = EDOM;
    while (OsDirEntry* entry = osReadDir(listing)) {
      EXPECT_EQ(entry->number, 1u);
      EXPECT_EQ(entry->position, ++position);
      EXPECT_EQ(entry->nameLength, std::strlen(entry->name));
      EXPECT_EQ(entry, &listing->entry);
      names.insert(entry->name);
    }
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "one", "two"}));
    EXPECT_EQ(listing->endFlag, kOsDirEnded) << "the end is no failed read";
    EXPECT_EQ(errno, EDOM) << "the end leaves errno";
    EXPECT_EQ(osReadDir(listing), nullptr);
    EXPECT_EQ(osCloseDir(listing), 0);
  }
  OsDir* nothing = osOpenDir(path("missing").c_str());
  ASSERT_NE(nothing, nullptr);
  EXPECT_EQ(nothing->endFlag, kOsDirEnded);
  EXPECT_EQ(osReadDir(nothing), nullptr);
  EXPECT_EQ(osCloseDir(nothing), 0);
  EXPECT_EQ(osReadDir(nullptr), nullptr);
  EXPECT_EQ(osCloseDir(nullptr), 0);
}

// --- Locks ----------------------------------------------------------------------

TEST_F(SysenvWin, LocksBelongToTheirHandle) {
  const std::string file = makeFile("f", "abcdef");
  OsFileLock first;
  OsFileLock second;
  ASSERT_EQ(osFileLockOpen(&first, kOsOpenReadWrite, file.c_str(), 0), 0);
  ASSERT_EQ(osFileLockOpen(&second, kOsOpenReadWrite, file.c_str(), 0), 0);
  EXPECT_EQ(first.version.platformId, kOsPlatformWindowsNt);
  EXPECT_EQ(osFileLock(&first, 0, 0, 0), 0);
  EXPECT_EQ(first.position.length, 6u) << "length 0 is the file's size";
  errno = 0;
  EXPECT_EQ(osFileLock(&second, 0, 2, 1), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(osFileLock(&second, 0, 6, 4), 0) << "past the locked range";
  EXPECT_EQ(osFileLockClose(&first, 0), 0);
  EXPECT_EQ(osFileLock(&second, 0, 0, 6), 0) << "the close released the range";
  EXPECT_EQ(osFileLockClose(&second, 0), 0);
  EXPECT_EQ(osFileLockClose(&second, 0), 0);
}

// --- Figures, libraries, process --------------------------------------------------

TEST_F(SysenvWin, DiskMemoryAndProcessFigures) {
  OsDiskInfo disk;
  ASSERT_EQ(osDiskSpace(root_.c_str(), &disk), 0);
  EXPECT_EQ(disk.blockSize, 1024);
  EXPECT_GT(disk.availableBlocks, 0);
  EXPECT_EQ(disk.freeBlocks, disk.availableBlocks);
  EXPECT_EQ(disk.totalBlocks, kOsUnknown);
  OsMemInfo memory;
  ASSERT_EQ(osMemInfo(&memory), 0);
  EXPECT_GE(memory.processors, 1);
  EXPECT_EQ(memory.pageSize, osPageSize());
  EXPECT_GT(memory.physicalKiB, 0);
  EXPECT_LE(memory.freeVirtualKiB, memory.virtualKiB);
  OsProcessTimes times;
  ASSERT_EQ(osProcessTimes(nullptr, &times), 0);
  EXPECT_GE(times.userTime, 0);
  EXPECT_GE(times.systemTime, 0);
  EXPECT_EQ(times.one, 1);
  EXPECT_EQ(times.zero, 0);
}

TEST(SysenvWinLibraries, LoadFindCallAndFree) {
  void* kernel = osLibLoad("kernel32.dll");
  ASSERT_NE(kernel, nullptr);
  using TickCount = DWORD(WINAPI*)();
  auto ticks = reinterpret_cast<TickCount>(osLibSymbol(kernel, "GetTickCount"));
  ASSERT_NE(ticks, nullptr);
  EXPECT_GT(ticks(), 0u);
  errno = 0;
  EXPECT_EQ(osLibSymbol(kernel, "NoSuchFunction"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(osLibFree(kernel), 0);
  errno = 0;
  EXPECT_EQ(osLibLoad("no-such-library.dll"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST(SysenvWinProcess, SleepAndServicesNotOffered) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(osSleep(20'000), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
  const std::function<bool()> calls[] = {
      [] { return osNotSupportedInt1() == -1; }, [] { return osNotSupportedInt2() == -1; },
      [] { return osNotSupportedInt3() == -1; }, [] { return osNotSupportedPtr() == nullptr; }};
  for (const auto& call : calls) {
    errno = 0;
    EXPECT_TRUE(call());
    EXPECT_EQ(errno, ENOSYS);
    EXPECT_EQ(ENOSYS, 40) << "the Windows runtime library's numbering";
  }
}

}  // namespace
