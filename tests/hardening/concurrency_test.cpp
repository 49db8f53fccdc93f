// Many threads, each with its own stream of one shared driver, convert the
// same documents at once: every stream's tokens must equal those of a run on
// a single thread, and ThreadSanitizer (the tsan build) must stay silent.
#include <algorithm>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "hardening/support/documents.h"
#include "hardening/support/harness.h"

namespace {

using tstrhost::Upstream;

constexpr int kThreads = 8;
constexpr int kRounds = 12;

// What one stream does: load the rules, then convert each document in turn
// with a different delivery. Returns the listing of every document.
std::string convertAll(const tstrhost::Driver& driver, const std::string& styleDir,
                       const std::string& docFile) {
  tstrhost::Stream stream(hardening::linkedModule(), driver);
  std::string out = "init " + std::to_string(stream.init(styleDir.c_str())) + "\n";
  const std::string rich = hardening::kRichDocument;
  const std::vector<std::vector<Upstream>> documents = {
      tstrhost::deliverWhole(rich),
      tstrhost::deliverChunks(rich, 5),
      tstrhost::deliverLines(hardening::cdataReferenceDocument()),
      tstrhost::deliverWhole(hardening::kExternalEntityDocument),
      tstrhost::deliverFile(docFile),
      tstrhost::deliverWhole("<d><unclosed></d>"),  // a parse error
  };
  for (int round = 0; round < kRounds; ++round) {
    for (const auto& script : documents) {
      stream.clearTokens();
      stream.script(script);
      out += "service " + std::to_string(stream.service()) + "\n";
      out += tstrhost::renderTokens(stream.tokens());
    }
  }
  out += stream.ledgerProblems();
  return out;
}

std::vector<std::string> sortedMessages(const std::vector<tstrhost::ErrorRecord>& records) {
  std::vector<std::string> messages;
  for (const auto& record : records) {
    messages.push_back(std::to_string(record.level) + " " + record.message);
  }
  std::sort(messages.begin(), messages.end());
  return messages;
}

TEST(Concurrency, StreamsOfOneDriverOnManyThreadsConvertAlike) {
  hardening::InTempDir cwd;  // no debug log here: every stream would remake the one file
  cwd.dir().write("style/style.xml", hardening::kEveryRuleStyle);
  const std::string docFile = cwd.dir().write("doc.xml", hardening::kRichDocument).string();
  const std::string styleDir = (cwd.dir().path() / "style").string();

  tstrhost::Driver single(hardening::linkedModule());
  const std::string expected = convertAll(single, styleDir, docFile);
  ASSERT_NE(expected.find("zone+ T"), std::string::npos);
  ASSERT_NE(expected.find("service -2"), std::string::npos);
  const std::vector<std::string> expectedMessages = sortedMessages(single.errors());
  ASSERT_FALSE(expectedMessages.empty());

  tstrhost::Driver shared(hardening::linkedModule());
  std::vector<std::string> results(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      results[static_cast<std::size_t>(i)] = convertAll(shared, styleDir, docFile);
    });
  }
  for (auto& thread : threads) thread.join();

  for (int i = 0; i < kThreads; ++i) {
    EXPECT_TRUE(results[static_cast<std::size_t>(i)] == expected) << "thread " << i;
  }
  // The shared driver received every stream's reports.
  std::vector<std::string> all;
  for (int i = 0; i < kThreads; ++i) {
    all.insert(all.end(), expectedMessages.begin(), expectedMessages.end());
  }
  std::sort(all.begin(), all.end());
  EXPECT_EQ(sortedMessages(shared.errors()), all);
}

}  // namespace
