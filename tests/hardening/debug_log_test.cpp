// The debug log is probed, deleted and made again when a stream is created.
// The new file is created exclusively: a symbolic link in its place, whether
// there before or planted between the delete and the create, is never
// followed, so document text cannot be redirected into another file. An old
// log that cannot be deleted is reused only when it is a regular file of the
// same user, reached without a link.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "hardening/support/harness.h"

namespace {

// When set, the next deletion of the debug log is followed at once by a
// symbolic link to this target, made where the log was: the race an attacker
// would try to win.
std::atomic<const char*> gPlantAfterUnlink{nullptr};
// When set, deleting the debug log fails as in a directory the user may not write.
std::atomic<bool> gLogUndeletable{false};

}  // namespace

// Interposes the system's unlink for this test program; passes every call on.
extern "C" int unlink(const char* path) {
  using UnlinkFn = int (*)(const char*);
  static const auto real = reinterpret_cast<UnlinkFn>(dlsym(RTLD_NEXT, "unlink"));
  if (gLogUndeletable.load() && std::strcmp(path, hardening::kLogName) == 0) {
    errno = EACCES;
    return -1;
  }
  const int result = real(path);
  if (std::strcmp(path, hardening::kLogName) == 0) {
    if (const char* target = gPlantAfterUnlink.exchange(nullptr)) {
      if (::symlink(target, path) != 0) std::abort();
    }
  }
  return result;
}

namespace {

constexpr char kPrecious[] = "not for the log\n";
constexpr std::string_view kLogStarts = "xmlCbsCreate(): logging starts...";
constexpr char kDocument[] = "<d>secret text</d>";

bool isSymlink(const char* path) {
  struct stat info {};
  return ::lstat(path, &info) == 0 && S_ISLNK(info.st_mode);
}

bool isRegularFile(const char* path) {
  struct stat info {};
  return ::lstat(path, &info) == 0 && S_ISREG(info.st_mode);
}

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

TEST(DebugLog, ALinkInPlaceOfTheLogIsReplacedByAFileOfItsOwn) {
  hardening::InTempDir cwd;
  const auto target = cwd.dir().write("target.txt", kPrecious);
  ASSERT_EQ(::symlink(target.c_str(), hardening::kLogName), 0);
  convertOnce();
  EXPECT_EQ(hardening::readFile(target), kPrecious);
  EXPECT_TRUE(isRegularFile(hardening::kLogName));
  const std::string log = hardening::readFile(hardening::kLogName);
  EXPECT_TRUE(log.starts_with(kLogStarts)) << log;
  EXPECT_NE(log.find("secret text"), std::string::npos);
}

TEST(DebugLog, ALinkPlantedBetweenDeleteAndCreateIsNotFollowed) {
  hardening::InTempDir cwd;
  const auto target = cwd.dir().write("target.txt", kPrecious);
  cwd.dir().write(hardening::kLogName, "old contents");
  gPlantAfterUnlink = target.c_str();
  convertOnce();
  EXPECT_EQ(gPlantAfterUnlink.load(), nullptr) << "the log was never deleted";
  // The exclusive create found the link and failed: no log, nothing written anywhere.
  EXPECT_EQ(hardening::readFile(target), kPrecious);
  EXPECT_TRUE(isSymlink(hardening::kLogName));
}

TEST(DebugLog, ANewLogIsReadableByItsOwnerOnly) {
  hardening::InTempDir cwd;
  cwd.dir().write(hardening::kLogName, "old contents");
  ::chmod(hardening::kLogName, 0644);
  convertOnce();
  struct stat info {};
  ASSERT_EQ(::lstat(hardening::kLogName, &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(hardening::readFile(hardening::kLogName).starts_with(kLogStarts));
}

// An old log that cannot be deleted: what stands in its place decides. A
// reused one is its owner's alone before the first line goes in.
enum class OldLog { kOwnFile, kLinkToOwnFile, kOtherUsersFile };

struct UndeletableCase {
  const char* name;
  OldLog old;
  bool logged;  // the log is written into the old file
};

class DebugLogUndeletable : public ::testing::TestWithParam<UndeletableCase> {
 protected:
  void TearDown() override { gLogUndeletable = false; }
};

TEST_P(DebugLogUndeletable, IsReusedOnlyWhenItIsTheUsersOwnFile) {
  const UndeletableCase& c = GetParam();
  hardening::InTempDir cwd;
  const auto target = cwd.dir().write("target.txt", kPrecious);
  std::string old = hardening::kLogName;
  if (c.old == OldLog::kLinkToOwnFile) {
    ASSERT_EQ(::symlink(target.c_str(), hardening::kLogName), 0);
    old = target.string();
  } else {
    cwd.dir().write(hardening::kLogName, kPrecious);
  }
  if (c.old == OldLog::kOtherUsersFile && ::chown(hardening::kLogName, 65534, 65534) != 0) {
    GTEST_SKIP() << "giving a file to another user needs root";
  }
  // Readable by all, as a log left by an older filter or a careless copy is.
  ASSERT_EQ(::chmod(old.c_str(), 0644), 0);
  struct stat before {};
  ASSERT_EQ(::lstat(hardening::kLogName, &before), 0);
  gLogUndeletable = true;
  convertOnce();
  gLogUndeletable = false;
  struct stat after {};
  ASSERT_EQ(::lstat(hardening::kLogName, &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the old log stays in place";
  const std::string contents = hardening::readFile(old);
  if (c.logged) {
    EXPECT_TRUE(contents.starts_with(kLogStarts)) << contents;
    EXPECT_NE(contents.find("secret text"), std::string::npos);
    EXPECT_EQ(contents.find(kPrecious), std::string::npos) << "the old contents are gone";
    EXPECT_EQ(after.st_mode & 0777, 0600u) << "document text went into a file others may read";
  } else {
    EXPECT_EQ(contents, kPrecious);
    struct stat untouched {};
    ASSERT_EQ(::stat(old.c_str(), &untouched), 0);
    EXPECT_EQ(untouched.st_mode & 0777, 0644u) << "a file refused keeps its mode";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DebugLogUndeletable,
    ::testing::Values(UndeletableCase{"OwnRegularFileIsEmptiedAndReused", OldLog::kOwnFile, true},
                      UndeletableCase{"LinkMeansNoLog", OldLog::kLinkToOwnFile, false},
                      UndeletableCase{"OtherUsersFileMeansNoLog", OldLog::kOtherUsersFile, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(DebugLog, ADanglingLinkIsNoLog) {
  hardening::InTempDir cwd;
  ASSERT_EQ(::symlink("missing.txt", hardening::kLogName), 0);
  convertOnce();
  EXPECT_FALSE(std::filesystem::exists(cwd.dir().path() / "missing.txt"));
  EXPECT_TRUE(isSymlink(hardening::kLogName));
}

}  // namespace
