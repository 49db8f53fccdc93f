// incremental_test.cpp - a second run indexes only what changed, removes the
// documents of files gone from an indexed directory, and completes a run
// that was killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xapian.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "index_support.h"

namespace indextest {
namespace {

namespace fs = std::filesystem;

// The totals line of an index run.
std::string totals(const tooltest::ToolResult& run) {
  // Takes the first stderr line that contains " indexed (" and cuts it at the first semicolon, so
  // what follows there cannot upset a comparison; without a semicolon the whole line is returned.
  for (const std::string& line : tooltest::linesOf(run.err)) {
    if (line.find(" indexed (") != std::string::npos) return line.substr(0, line.find(';'));
  }
  // Hands the tool's stderr back, so a failed comparison shows what the run said instead of a
  // total.
  return "(no totals) " + run.err;
}

// The steps share one database and one docs directory, and every expected total depends on the
// state the step before left, so they cannot be reordered or split.
TEST(IndexIncremental, ASecondRunIndexesWhatChangedAndForgetsWhatWent) {
  TempDir dir;
  writeCorpus(dir);
  const std::string db = dir.path() + "/db";
  const std::vector<std::string> args{
      "--db", db, "--style", dir.path() + "/style", "-r", dir.path() + "/docs"};
  const tooltest::ToolResult first = index(args);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(totals(first),
            "fltxml: 3 indexed (3 Xapian documents), 0 unchanged, 0 failed, 0 removed");

  // Files whose state still matches appear in no count, not even in unchanged.
  const tooltest::ToolResult again = index(args);
  EXPECT_EQ(totals(again),
            "fltxml: 0 indexed (0 Xapian documents), 0 unchanged, 0 failed, 0 removed");

  // Touched but the same bytes: only its state is written again.
  const fs::path a = dir.path() + "/docs/a.xml";
  // The step is taken from the file's own time rather than from the clock, so the new time is sure
  // to differ from the recorded one.
  fs::last_write_time(a, fs::last_write_time(a) + std::chrono::seconds(5));
  EXPECT_EQ(totals(index(args)),
            "fltxml: 0 indexed (0 Xapian documents), 1 unchanged, 0 failed, 0 removed");

  // Changed, added, removed.
  dir.write("docs/a.xml", "<doc><heading>Grey Owl</heading></doc>\n");
  // Two indexed are the changed a.xml and the new d.xml, one removed is b.xml, and the untouched
  // sub/c.xml is not counted.
  dir.write("docs/d.xml", "<doc><p>new hedgehog</p></doc>\n");
  fs::remove(dir.path() + "/docs/b.xml");
  const tooltest::ToolResult changed = index(args);
  EXPECT_EQ(totals(changed),
            "fltxml: 2 indexed (2 Xapian documents), 0 unchanged, 0 failed, 1 removed");
  EXPECT_EQ(searchFiles({db}, {"owl"}), std::vector<std::string>{"a.xml"});
  // The word fox stood in the old a.xml and in b.xml, so an empty result shows that both replacing
  // and removing drop the old terms.
  EXPECT_TRUE(searchFiles({db}, {"fox"}).empty());
  EXPECT_TRUE(searchFiles({db}, {"whale"}).empty());
  EXPECT_EQ(searchFiles({db}, {"hedgehog"}), std::vector<std::string>{"d.xml"});
  EXPECT_EQ(Xapian::Database(db).get_doccount(), 3U);

  // A document that fails: reported as the listing reports it, not indexed,
  // the run goes on; its old documents go.
  dir.write("docs/a.xml", "<doc><heading>Grey Owl</doc>\n");
  // The new e.xml shows that the run goes on to index other files although a.xml fails.
  dir.write("docs/e.xml", "<doc>late lynx</doc>\n");
  const tooltest::ToolResult failed = index(args);
  EXPECT_EQ(failed.exitCode, 1);
  // Column 24 is the length of what precedes the name in the wrong end tag: 5 for the doc tag, 9
  // for the heading tag, 8 for the text and 2 for the opening of the end tag.
  EXPECT_NE(failed.err.find("/docs/a.xml:1:24: error: mismatched tag"), std::string::npos)
      << failed.err;
  EXPECT_EQ(totals(failed),
            "fltxml: 1 indexed (1 Xapian documents), 0 unchanged, 1 failed, 0 removed");
  // The old document of a.xml is gone, yet the total above says 0 removed, because the file itself
  // is still in the directory.
  EXPECT_TRUE(searchFiles({db}, {"owl"}).empty());
  EXPECT_EQ(searchFiles({db}, {"lynx"}), std::vector<std::string>{"e.xml"});

  // --rebuild indexes everything again.
  EXPECT_EQ(totals(index({"--db", db, "--style", dir.path() + "/style", "--rebuild", "-r",
                          dir.path() + "/docs"})),
            "fltxml: 3 indexed (3 Xapian documents), 0 unchanged, 1 failed, 0 removed");
}

TEST(IndexIncremental, AKilledRunLeavesADatabaseThatTheNextRunCompletes) {
  TempDir dir;
  constexpr int kFiles = 3000;
  for (int i = 0; i < kFiles; ++i) {
    // Spreads the files over 30 directories of 100, so f1234.xml lands in docs/12; the word
    // number1234 occurs in that file alone.
    dir.write("docs/" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".xml",
              "<doc><t>file number" + std::to_string(i) + "</t><p>common words here</p></doc>\n");
  }
  const std::string db = dir.path() + "/db";
  // Forked by hand because the test needs the pid of a run still in progress, while the index
  // helper returns a finished result.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    // Batches of 5 make the database grow in small commits, which leaves a wide span in which to
    // kill the run.
    execl(FLTXML_TOOL, FLTXML_TOOL, "index", "--db", db.c_str(), "--batch", "5", "-r",
          (dir.path() + "/docs").c_str(), static_cast<char*>(nullptr));
    // Reached when execl fails; _exit keeps the child from running the test program's exit
    // handlers or flushing its copied buffers.
    _exit(127);
  }
  // Killed once some batches are in.
  Xapian::doccount committed = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Opening the database throws until the child has made it, so errors just mean another try; the
  // deadline keeps a child that commits nothing from hanging the test.
  while (committed < 50 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    try {
      committed = Xapian::Database(db).get_doccount();
    } catch (const Xapian::Error&) {
    }
  }
  // The child has not been waited for yet, so its pid cannot belong to another process even if it
  // has already ended.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was killed";

  const Xapian::Database killed(db);
  // Read after waitpid, when the writer is gone, so the count is final.
  const Xapian::doccount held = killed.get_doccount();
  EXPECT_GE(held, 50U);
  EXPECT_LT(held, static_cast<Xapian::doccount>(kFiles));
  const tooltest::ToolResult next = index({"--db", db, "-r", dir.path() + "/docs"});
  ASSERT_EQ(next.exitCode, 0) << next.err;
  // With 250 documents held, 2750 must be indexed now. A committed document whose state was lost
  // would raise that number, and a state without its document would lower the final count.
  EXPECT_EQ(totals(next), "fltxml: " + std::to_string(kFiles - held) + " indexed (" +
                              std::to_string(kFiles - held) +
                              " Xapian documents), 0 unchanged, 0 failed, 0 removed");
  EXPECT_EQ(Xapian::Database(db).get_doccount(), static_cast<Xapian::doccount>(kFiles));
  EXPECT_EQ(searchFiles({db}, {"number1234"}), std::vector<std::string>{"f1234.xml"});
}

}  // namespace
}  // namespace indextest
