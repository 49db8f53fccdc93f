// Files that are no regular files where the filter reads or writes one: a named
// pipe or a directory in the place of the debug log or of style.xml, or named by
// a file token. No entry waits on them; each is taken for a file that is not
// there: no log, no rules, the cannot-open status.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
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

bool isPipe(const fs::path& path) { return fs::is_fifo(fs::symlink_status(path)); }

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

// The kinds of style.xml that are no file: the load behaves as without one,
// and the same directory is not looked at again.
TEST(NotRegular, StyleFileThatIsNoFileLoadsNoRules) {
  for (const bool asPipe : {true, false}) {
    SCOPED_TRACE(asPipe ? "named pipe" : "directory");
    convtest::TempDir styles;
    const fs::path styleFile = styles.path() / "style.xml";
    std::optional<FifoWatch> pipe;
    if (asPipe) {
      pipe.emplace(styleFile.string());
    } else {
      fs::create_directory(styleFile);
    }
    tstrhost::Driver driver(module());
    tstrhost::Stream stream(module(), driver);
    ASSERT_EQ(stream.newStatus(), 1);
    EXPECT_EQ(stream.init(styles.path().c_str()), 0);
    if (pipe) {
      EXPECT_FALSE(pipe->readerWaited()) << "TstrInit waited for a writer";
    }
    EXPECT_EQ(tstrhost::renderErrors(driver.errors()), "");
    EXPECT_EQ(zoneOfT(stream), "zone+ t");
    pipe.reset();
    fs::remove(styleFile);
    std::ofstream(styleFile) << kRenameT;
    EXPECT_EQ(stream.init(styles.path().c_str()), 0);
    EXPECT_EQ(zoneOfT(stream), "zone+ t") << "the directory was read again";
  }
}

TEST(NotRegular, FileTokenNamingNoFileCannotBeOpened) {
  convtest::TempDir dir;
  FifoWatch pipe((dir.path() / "pipe.xml").string());
  fs::create_directory(dir.path() / "folder.xml");
  for (const char* name : {"pipe.xml", "folder.xml"}) {
    SCOPED_TRACE(name);
    Converter converter;
    EXPECT_EQ(converter.service(tstrhost::deliverFile((dir.path() / name).string())),
              kFileError);
    EXPECT_EQ(converter.listing(), "");
  }
  EXPECT_FALSE(pipe.readerWaited()) << "TstrService waited for a writer";
}

}  // namespace
