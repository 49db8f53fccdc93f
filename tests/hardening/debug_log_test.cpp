// The debug log is probed, deleted and made again when a stream is created.
// The new file is created exclusively: a symbolic link in its place, whether
// there before or planted between the delete and the create, is never
// followed, so document text cannot be redirected into another file.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "hardening/support/harness.h"

namespace {

// When set, the next deletion of the debug log is followed at once by a
// symbolic link to this target, made where the log was: the race an attacker
// would try to win.
std::atomic<const char*> gPlantAfterUnlink{nullptr};

}  // namespace

// Interposes the system's unlink for this test program; passes every call on.
extern "C" int unlink(const char* path) {
  using UnlinkFn = int (*)(const char*);
  static const auto real = reinterpret_cast<UnlinkFn>(dlsym(RTLD_NEXT, "unlink"));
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

TEST(DebugLog, ADanglingLinkIsNoLog) {
  hardening::InTempDir cwd;
  ASSERT_EQ(::symlink("missing.txt", hardening::kLogName), 0);
  convertOnce();
  EXPECT_FALSE(std::filesystem::exists(cwd.dir().path() / "missing.txt"));
  EXPECT_TRUE(isSymlink(hardening::kLogName));
}

}  // namespace
