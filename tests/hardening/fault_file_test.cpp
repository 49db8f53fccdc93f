// File fault sweep: each file operation (open, seek, size, read, write,
// flush, close) fails in turn, at every occurrence, during a style load, a
// file token and a logged run. Each run ends with the result and messages
// given for that failure, leaves no counted block and no descriptor behind
// (a failed close keeps its handle open, as the system's would; the test
// closes it), and the next document on the same stream converts normally.
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hardening/support/documents.h"
#include "hardening/support/harness.h"
#include "sysenv/os.h"

namespace {

using hardening::InTempDir;
using tstrhost::ErrorRecord;
using tstrhost::Upstream;

constexpr int16_t kOk = 0;
constexpr int16_t kBadArg = -2;
constexpr int16_t kNoMemory = -22;
constexpr int16_t kFileError = -145;
constexpr char kReadError[] = "style.xml read error!\n";
constexpr char kLogStarts[] = "xmlCbsCreate(): logging starts...";
constexpr char kLogEnds[] = "\nxmlCbsFree(): ...logging ends!\n";

constexpr OsFileOp kEveryOp[] = {OsFileOp::kOpen, OsFileOp::kSeek,  OsFileOp::kSize,
                                 OsFileOp::kRead, OsFileOp::kWrite, OsFileOp::kFlush,
                                 OsFileOp::kClose};

const char* opName(OsFileOp op) {
  switch (op) {
    case OsFileOp::kOpen:
      return "open";
    case OsFileOp::kRead:
      return "read";
    case OsFileOp::kWrite:
      return "write";
    case OsFileOp::kSeek:
      return "seek";
    case OsFileOp::kSize:
      return "size";
    case OsFileOp::kFlush:
      return "flush";
    case OsFileOp::kClose:
      return "close";
    case OsFileOp::kCount:
      break;
  }
  return "?";
}

// Performs one operation of `op` that fails by itself (a missing path, an
// invalid handle) and tells whether it was the armed fault that failed it:
// the fault leaves its own errno.
bool probeFires(OsFileOp op) {
  char byte = 0;
  errno = 0;
  switch (op) {
    case OsFileOp::kOpen:
      return osOpen("/nonexistent/flt-probe", 0, 0) < 0 && errno == EACCES;
    case OsFileOp::kRead:
      return osRead(kOsNoFile, &byte, 1) < 0 && errno == EIO;
    case OsFileOp::kWrite:
      return osWrite(kOsNoFile, &byte, 1) < 0 && errno == ENOSPC;
    case OsFileOp::kSeek:
      return osSeek(kOsNoFile, 0, kOsSeekSet) < 0 && errno == EINVAL;
    case OsFileOp::kSize:
      return osFileSize(kOsNoFile) < 0 && errno == EIO;
    case OsFileOp::kFlush:
      return osFlush(kOsNoFile) < 0 && errno == EIO;
    case OsFileOp::kClose:
      return osClose(kOsNoFile) < 0 && errno == EIO;
    case OsFileOp::kCount:
      break;
  }
  return false;
}

// Number of operations of `op` that `run` makes: a fault is armed far ahead,
// and what is left of its countdown afterwards is probed away.
uint64_t countOps(OsFileOp op, const std::function<void()>& run) {
  constexpr uint64_t kFar = 100000;
  osFaultFile(op, kFar);
  run();
  for (uint64_t probe = 1; probe <= kFar; ++probe) {
    if (probeFires(op)) return kFar - probe;
  }
  osFaultFile(op, 0);
  ADD_FAILURE() << "the countdown for " << opName(op) << " never ran out";
  return 0;
}

// Checks that no descriptor was left open, except the one of a close that was
// made to fail, which is closed here.
void expectNoDescriptorLeft(const std::set<int>& before, bool closeFailed) {
  const std::vector<int> left = hardening::newDescriptors(before);
  EXPECT_EQ(left.size(), closeFailed ? 1u : 0u);
#ifdef _WIN32
  for (int handle : left) ::CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)));
#else
  for (int fd : left) ::close(fd);
#endif
}

// Windows keeps the name of a file deleted while a handle to it is open until
// that handle closes (the deletion is pending); POSIX removes it at once.
#ifdef _WIN32
constexpr bool kDeletedOpenFileKeepsItsName = true;
#else
constexpr bool kDeletedOpenFileKeepsItsName = false;
#endif

const std::string kDocument = hardening::kRichDocument;

// A document larger than two file chunks, so that a file token reads it in
// three pieces and finds its end in a fourth read.
std::string largeDocument() {
  std::string doc = "<d>\n";
  for (int i = 0; doc.size() < 40000; ++i) doc += R"(<t n=")" + std::to_string(i) + "\">w</t>\n";
  return doc + "</d>\n";
}

/// One stream of its own driver, converting in the current directory.
struct Bench {
  tstrhost::Driver driver{hardening::linkedModule()};
  std::unique_ptr<tstrhost::Stream> stream =
      std::make_unique<tstrhost::Stream>(hardening::linkedModule(), driver);

  std::string convert(std::vector<Upstream> script, int16_t* status = nullptr) {
    stream->clearTokens();
    stream->script(std::move(script));
    const int16_t result = stream->service();
    if (status != nullptr) *status = result;
    return tstrhost::renderTokens(stream->tokens());
  }
  int32_t allocCount() { return hardening::contextOf(*stream)->allocCount; }
};

// The listing and count of counted blocks that a clean stream reaches.
struct Reference {
  std::string listing;
  int32_t allocCount = 0;
};

Reference referenceRun(const char* styleDir, const std::vector<Upstream>& script) {
  Bench bench;
  if (styleDir != nullptr) {
    EXPECT_EQ(bench.stream->init(styleDir), kOk);
  }
  int16_t status = kBadArg;
  Reference ref{bench.convert(script, &status), bench.allocCount()};
  EXPECT_EQ(status, kOk);
  return ref;
}

TEST(FileFaults, StyleLoad) {
  InTempDir cwd;
  cwd.dir().write("style/style.xml", hardening::kEveryRuleStyle);
  std::filesystem::create_directory("empty");
  const auto script = tstrhost::deliverWhole(kDocument);
  const Reference withRules = referenceRun("style", script);
  const Reference noRules = referenceRun("empty", script);
  ASSERT_NE(withRules.listing, noRules.listing);

  for (OsFileOp op : kEveryOp) {
    uint64_t count = 0;
    {
      Bench bench;  // made before the countdown: the log probe is no part of the load
      count = countOps(op, [&] { bench.stream->init("style"); });
    }
    // One open, size, read and close of style.xml; the load writes nothing.
    const uint64_t expected = op == OsFileOp::kOpen || op == OsFileOp::kSize ||
                                      op == OsFileOp::kRead || op == OsFileOp::kClose
                                  ? 1
                                  : 0;
    EXPECT_EQ(count, expected) << opName(op);
    for (uint64_t n = 1; n <= count; ++n) {
      SCOPED_TRACE(std::string(opName(op)) + " #" + std::to_string(n));
      std::ofstream(hardening::kLogName, std::ios::trunc).flush();
      const std::set<int> before = hardening::openDescriptors();
      {
        Bench bench;
        osFaultFile(op, n);
        const int16_t result = bench.stream->init("style");
        osFaultFile(op, 0);
        std::vector<ErrorRecord> expectedErrors;
        int16_t expectedResult = kOk;
        const Reference* next = &withRules;
        if (op == OsFileOp::kOpen) {
          next = &noRules;  // taken for a directory without style.xml, and kept
        } else if (op == OsFileOp::kSize) {
          expectedResult = kNoMemory;
        } else if (op == OsFileOp::kRead) {
          expectedResult = kFileError;
          expectedErrors.push_back({2, kReadError, false});
        }
        EXPECT_EQ(result, expectedResult);
        EXPECT_EQ(bench.driver.errors(), expectedErrors);
        // The stream goes on: the same directory again, then a document.
        EXPECT_EQ(bench.stream->init("style"), kOk);
        int16_t status = kBadArg;
        EXPECT_EQ(bench.convert(script, &status), next->listing);
        EXPECT_EQ(status, kOk);
        EXPECT_EQ(bench.allocCount(), next->allocCount);
      }
      const std::string log = hardening::readFile(hardening::kLogName);
      EXPECT_TRUE(log.starts_with(kLogStarts) && log.ends_with(kLogEnds)) << log;
      EXPECT_EQ(log.find(hardening::kLeakLine), std::string::npos) << log;
      expectNoDescriptorLeft(before, op == OsFileOp::kClose);
    }
  }
}

TEST(FileFaults, FileToken) {
  InTempDir cwd;
  cwd.dir().write("doc.xml", "pad\n" + largeDocument());
  // From byte 4 on, so that the start is positioned by a seek.
  const auto script = tstrhost::deliverFile("doc.xml", 4, 0);
  const Reference clean = referenceRun(nullptr, script);

  for (OsFileOp op : kEveryOp) {
    uint64_t count = 0;
    {
      Bench bench;
      count = countOps(op, [&] { bench.convert(script); });
    }
    const uint64_t expected =
        op == OsFileOp::kRead                                                      ? 4
        : op == OsFileOp::kOpen || op == OsFileOp::kSeek || op == OsFileOp::kClose ? 1
                                                                                   : 0;
    EXPECT_EQ(count, expected) << opName(op);
    for (uint64_t n = 1; n <= count; ++n) {
      SCOPED_TRACE(std::string(opName(op)) + " #" + std::to_string(n));
      const std::set<int> before = hardening::openDescriptors();
      {
        Bench bench;
        osFaultFile(op, n);
        int16_t result = kOk;
        bench.convert(script, &result);
        osFaultFile(op, 0);
        const int16_t expectedResult = op == OsFileOp::kOpen || op == OsFileOp::kSeek ? kFileError
                                       : op == OsFileOp::kRead                        ? kBadArg
                                                                                      : kOk;
        EXPECT_EQ(result, expectedResult);
        EXPECT_EQ(bench.driver.errors(), std::vector<ErrorRecord>{});
        EXPECT_EQ(bench.stream->ledgerProblems(), "");
        int16_t status = kBadArg;
        EXPECT_EQ(bench.convert(script, &status), clean.listing);
        EXPECT_EQ(status, kOk);
        EXPECT_EQ(bench.allocCount(), clean.allocCount);
      }
      expectNoDescriptorLeft(before, op == OsFileOp::kClose);
    }
  }
}

TEST(FileFaults, LoggedRun) {
  InTempDir cwd;
  const auto script = tstrhost::deliverWhole(kDocument);
  // Two documents on one stream, from the making of the stream to its end.
  std::vector<ErrorRecord> errors;  // the clean run's reports
  bool recordErrors = true;
  const auto run = [&](std::string* first, std::string* second) {
    std::ofstream(hardening::kLogName, std::ios::trunc).flush();
    Bench bench;
    int16_t status = kBadArg;
    *first = bench.convert(script, &status);
    EXPECT_EQ(status, kOk);
    *second = bench.convert(script, &status);
    EXPECT_EQ(status, kOk);
    EXPECT_EQ(bench.allocCount(), 1);  // msgBuf alone
    if (recordErrors) errors = bench.driver.errors();
    EXPECT_EQ(bench.driver.errors(), errors);
  };
  std::string listing, again;
  run(&listing, &again);
  recordErrors = false;
  ASSERT_EQ(listing, again);
  const std::string cleanLog = hardening::readFile(hardening::kLogName);
  ASSERT_TRUE(cleanLog.starts_with(kLogStarts) && cleanLog.ends_with(kLogEnds));
  ASSERT_NE(cleanLog.find(R"(<title lang="en">)"), std::string::npos);

  for (OsFileOp op : kEveryOp) {
    std::string first, second;
    const uint64_t count = countOps(op, [&] { run(&first, &second); });
    // The log's probe and its making: two opens and two closes; one flush at the end.
    const uint64_t fixed = op == OsFileOp::kOpen || op == OsFileOp::kClose ? 2
                           : op == OsFileOp::kFlush                        ? 1
                                                                           : 0;
    if (op == OsFileOp::kWrite) {
      EXPECT_GT(count, 100u);
    } else {
      EXPECT_EQ(count, fixed) << opName(op);
    }
    for (uint64_t n = 1; n <= count; ++n) {
      SCOPED_TRACE(std::string(opName(op)) + " #" + std::to_string(n));
      const std::set<int> before = hardening::openDescriptors();
      osFaultFile(op, n);
      run(&first, &second);
      osFaultFile(op, 0);
      // The log never changes a token.
      EXPECT_EQ(first, listing);
      EXPECT_EQ(second, listing);
      const bool exists = std::filesystem::exists(hardening::kLogName);
      const std::string log = hardening::readFile(hardening::kLogName);
      if (op == OsFileOp::kOpen && n == 1) {
        EXPECT_EQ(log, "");  // the probe failed: no log, the file left as it was
        EXPECT_TRUE(exists);
      } else if (op == OsFileOp::kOpen) {
        EXPECT_FALSE(exists);  // deleted, and not made again
      } else if (op == OsFileOp::kClose && n == 1 && kDeletedOpenFileKeepsItsName) {
        // The probe's failed close left its handle open, so the old log's
        // deletion waits for it and its name cannot be taken by a new log:
        // this run has none. (On POSIX the name is free at once.)
        EXPECT_EQ(log, "");
      } else if (op == OsFileOp::kWrite) {
        EXPECT_LT(log.size(), cleanLog.size());  // one piece is missing, nothing else
        EXPECT_EQ(log.find(hardening::kLeakLine), std::string::npos);
      } else {
        EXPECT_EQ(log, cleanLog);
      }
      expectNoDescriptorLeft(before, op == OsFileOp::kClose);
      if (testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
