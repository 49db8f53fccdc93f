// Files that are no regular files where the filter reads or writes one: a named
// pipe or a directory in the place of the debug log or of style.xml, or named by
// a file token. No entry waits on them; each is taken for a file that is not
// there: no log, no rules, the cannot-open status.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "module/support/conversion.h"
#include "support/fifo_watch.h"

namespace {

namespace fs = std::filesystem;
using convtest::Converter;
using convtest::module;
using testsupport::FifoWatch;

constexpr const char kLogName[] = "fx_260kq.log";
constexpr int16_t kFileError = -145;
constexpr const char kRenameT[] = R"(<s><zone xmltag="t" zonename="T"/></s>)";

// The first token that the element t makes under the stream's rules.
std::string zoneOfT(tstrhost::Stream& stream) {
  stream.clearTokens();
  stream.script(tstrhost::deliverWhole("<t/>"));
  EXPECT_EQ(stream.service(), 0);
  const std::string listing = tstrhost::renderTokens(stream.tokens());
  return listing.substr(0, listing.find('\n'));
}

#ifndef _WIN32
bool isPipe(const fs::path& path) { return fs::is_fifo(fs::symlink_status(path)); }
#endif

TEST(NotRegular, DirectoryAsTheDebugLogMeansNoLog) {
  convtest::InTempDir here;
  fs::create_directory(kLogName);
  {
    tstrhost::Driver driver(module());
    tstrhost::Stream stream(module(), driver);
    EXPECT_EQ(stream.newStatus(), 1);
    EXPECT_EQ(zoneOfT(stream), "zone+ t");
  }
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(kLogName))) << "the directory was replaced";
  EXPECT_TRUE(fs::is_empty(kLogName));
}

// POSIX only: a named pipe in the current folder. Windows keeps named pipes
// in their own name space, never under the log's name; there the directory
// above is the case.
#ifndef _WIN32
TEST(NotRegular, PipeAsTheDebugLogMeansNoLog) {
  convtest::InTempDir here;
  FifoWatch pipe(kLogName);
  {
    tstrhost::Driver driver(module());
    tstrhost::Stream stream(module(), driver);
    EXPECT_EQ(stream.newStatus(), 1);
    EXPECT_EQ(zoneOfT(stream), "zone+ t");
  }
  EXPECT_FALSE(pipe.readerWaited()) << "TstrNew waited for a writer";
  EXPECT_TRUE(isPipe(kLogName)) << "the pipe was replaced by a log";
}
#endif

// The kinds of style.xml that are no file: the load behaves as without one,
// and the same directory is not looked at again. On Windows the pipe is
// \\.\pipe\style.xml, so its style directory is \\.\pipe, where no file can
// take its place afterwards.
TEST(NotRegular, StyleFileThatIsNoFileLoadsNoRules) {
  for (const bool asPipe : {true, false}) {
    SCOPED_TRACE(asPipe ? "named pipe" : "directory");
    convtest::TempDir styles;
    const fs::path styleFile = styles.path() / "style.xml";
    std::optional<FifoWatch> pipe;
    fs::path styleDir = styles.path();
    if (asPipe) {
      pipe.emplace(styleFile.string());
      styleDir = fs::path(pipe->path()).parent_path();
    } else {
      fs::create_directory(styleFile);
    }
    tstrhost::Driver driver(module());
    tstrhost::Stream stream(module(), driver);
    ASSERT_EQ(stream.newStatus(), 1);
    EXPECT_EQ(stream.init(styleDir.string().c_str()), 0);
    if (pipe) {
      EXPECT_FALSE(pipe->readerWaited()) << "TstrInit waited for a writer";
    }
    EXPECT_EQ(tstrhost::renderErrors(driver.errors()), "");
    EXPECT_EQ(zoneOfT(stream), "zone+ t");
    pipe.reset();
    if (styleDir != styles.path()) continue;
    fs::remove(styleFile);
    std::ofstream(styleFile) << kRenameT;
    EXPECT_EQ(stream.init(styleDir.string().c_str()), 0);
    EXPECT_EQ(zoneOfT(stream), "zone+ t") << "the directory was read again";
  }
}

TEST(NotRegular, FileTokenNamingNoFileCannotBeOpened) {
  convtest::TempDir dir;
  FifoWatch pipe((dir.path() / "pipe.xml").string());
  fs::create_directory(dir.path() / "folder.xml");
  for (const std::string& name : {pipe.path(), (dir.path() / "folder.xml").string()}) {
    SCOPED_TRACE(name);
    Converter converter;
    EXPECT_EQ(converter.service(tstrhost::deliverFile(name)), kFileError);
    EXPECT_EQ(converter.listing(), "");
  }
  EXPECT_FALSE(pipe.readerWaited()) << "TstrService waited for a writer";
}

}  // namespace
