// The debug log on Windows: the Windows counterpart of debug_log_test.cpp,
// whose planted links and failing deletions need POSIX calls. The log is
// probed, deleted and made again when a stream is created; the new file is
// created exclusively (CREATE_NEW), which never follows a link in its place,
// with an access list for the user alone. An old log that cannot be deleted
// (here: held open by a handle that does not share its deletion) is reused
// only when it is a regular file of the same user, reached without a link.
//
// Links and files of another user are made with Unix programs under wine
// (support/win32/wine_unix.h); on Windows those cases are skipped.
#include <windows.h>

#include <string>

#include "hardening/support/harness.h"
#include "support/win32/wine_unix.h"

namespace {

constexpr char kPrecious[] = "not for the log\n";
constexpr std::string_view kLogStarts = "xmlCbsCreate(): logging starts...";
constexpr char kDocument[] = "<d>secret text</d>";

// Makes a stream (which opens the log), converts a document, frees the stream.
void convertOnce() {
  tstrhost::Driver driver(hardening::linkedModule());
  tstrhost::Stream stream(hardening::linkedModule(), driver);
  ASSERT_EQ(stream.newStatus(), 1);
  stream.script(tstrhost::deliverWhole(kDocument));
  EXPECT_EQ(stream.service(), 0);
  EXPECT_NE(tstrhost::renderTokens(stream.tokens()).find("text \"secret text\""),
            std::string::npos);
}

// A handle on `path` that lets others read and write but not delete it, so
// that the filter's deletion of the old log fails.
class Undeletable {
 public:
  explicit Undeletable(const std::string& path)
      : handle_(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~Undeletable() { ::CloseHandle(handle_); }
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// Makes a Unix symbolic link named as the log in the folder `dir` (Windows
// path), pointing at `target` there; false where no Unix program runs.
bool plantUnixLink(const std::string& dir, const std::string& target) {
  const std::string unixDir = winetest::unixPathOf(dir);
  return !unixDir.empty() &&
         winetest::runUnixProgram("/bin/sh -c \"ln -s " + unixDir + "/" + target + " " + unixDir +
                                      "/" + hardening::kLogName + " && touch " + unixDir +
                                      "/linked\"",
                                  [&] { return winetest::listed(dir, "linked"); });
}

// Removes the link again with the Unix rm: under wine, deleting it from
// Windows would remove the file it names, and the folder could not go.
void removeUnixLink(const std::string& dir) {
  const std::string unixDir = winetest::unixPathOf(dir);
  EXPECT_TRUE(winetest::runUnixProgram(
      "/bin/sh -c \"rm " + unixDir + "/" + hardening::kLogName + " " + unixDir + "/linked\"",
      [&] { return !winetest::listed(dir, "linked"); }));
}

std::string logPath() { return std::filesystem::absolute(hardening::kLogName).string(); }

TEST(DebugLogWin, ANewLogIsTheUsersAlone) {
  hardening::InTempDir cwd;
  cwd.dir().write(hardening::kLogName, "old contents");
  convertOnce();
  EXPECT_TRUE(hardening::readFile(hardening::kLogName).starts_with(kLogStarts));
  EXPECT_EQ(winetest::ownerOnlyProblems(hardening::kLogName), "");
}

// The reused log is given the owner-only list before the first line goes
// in, whatever list it had (here one that lets everyone read it).
TEST(DebugLogWin, AnUndeletableLogOfTheUserIsEmptiedAndReused) {
  hardening::InTempDir cwd;
  cwd.dir().write(hardening::kLogName, kPrecious);
  ASSERT_TRUE(winetest::grantEveryoneRead(hardening::kLogName));
  ASSERT_NE(winetest::ownerOnlyProblems(hardening::kLogName), "") << "the case shows nothing";
  {
    Undeletable held(hardening::kLogName);
    ASSERT_TRUE(held.held());
    convertOnce();
  }
  const std::string log = hardening::readFile(hardening::kLogName);
  EXPECT_TRUE(log.starts_with(kLogStarts)) << log;
  EXPECT_NE(log.find("secret text"), std::string::npos);
  EXPECT_EQ(log.find(kPrecious), std::string::npos) << "the old contents are gone";
  EXPECT_EQ(winetest::ownerOnlyProblems(hardening::kLogName), "")
      << "document text went into a file others may read";
}

TEST(DebugLogWin, AnUndeletableLogOfAnotherUserMeansNoLog) {
  hardening::InTempDir cwd;
  cwd.dir().write(hardening::kLogName, kPrecious);
  const std::string user = winetest::processUser();
  if (!winetest::runUnixProgram("/bin/chown 65534 " + winetest::unixPathOf(logPath()),
                                [&] { return winetest::ownerOf(hardening::kLogName) != user; })) {
    GTEST_SKIP() << "no file of another owner can be made here (Windows)";
  }
  ASSERT_TRUE(winetest::grantEveryoneRead(hardening::kLogName));
  {
    Undeletable held(hardening::kLogName);
    ASSERT_TRUE(held.held());
    convertOnce();
  }
  EXPECT_EQ(hardening::readFile(hardening::kLogName), kPrecious);
  EXPECT_NE(winetest::ownerOnlyProblems(hardening::kLogName), "") << "a log refused keeps its list";
}

// A link in the log's place never leads the filter to the file it names.
// Windows deletes a link itself, so there the log is made anew in its place.
// wine shows a Unix link as the file it names, and deleting it removes that
// file: the layer refuses both the deletion and the reuse through it, so
// there is no log. This runs under wine (the link is a Unix one) and checks
// the file the link names, and that no log came.
TEST(DebugLogWin, ALinkInPlaceOfTheLogNeverReachesTheFileItNames) {
  hardening::InTempDir cwd;
  const auto target = cwd.dir().write("target.txt", kPrecious);
  const std::string dir = cwd.dir().path().string();
  if (!plantUnixLink(dir, "target.txt")) GTEST_SKIP() << "no Unix link can be made here (Windows)";
  convertOnce();
  EXPECT_EQ(hardening::readFile(target), kPrecious);
  removeUnixLink(dir);
}

TEST(DebugLogWin, ADanglingLinkIsNoLog) {
  hardening::InTempDir cwd;
  const std::string dir = cwd.dir().path().string();
  if (!plantUnixLink(dir, "missing.txt")) GTEST_SKIP() << "no Unix link can be made here (Windows)";
  convertOnce();
  EXPECT_FALSE(std::filesystem::exists(cwd.dir().path() / "missing.txt"));
  removeUnixLink(dir);
}

}  // namespace
