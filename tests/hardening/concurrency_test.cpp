// Many threads, each with its own stream of one shared driver, convert the
// same documents at once: every stream's tokens must equal those of a run on
// a single thread, and ThreadSanitizer (the tsan build) must stay silent.
#include <algorithm>
#include <latch>
#include <memory>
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

// Streams freed while the host held their tokens, on many threads at once;
// each thread then hands back the tokens of another thread's freed stream
// while the next streams convert: every return is taken once.
TEST(Concurrency, OrphansComeBackOnOtherThreads) {
  tstrhost::Driver shared(hardening::linkedModule());
  const auto& module = hardening::linkedModule();
  std::vector<std::unique_ptr<tstrhost::Stream>> streams;
  for (int i = 0; i < kThreads; ++i) {
    streams.push_back(
        std::make_unique<tstrhost::Stream>(module, shared, tstrhost::ReleasePolicy::kHold));
  }
  std::vector<std::size_t> returned(kThreads);
  std::vector<std::size_t> failures(kThreads);
  std::latch freed(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      tstrhost::Stream& own = *streams[static_cast<std::size_t>(i)];
      own.script(tstrhost::deliverWhole(hardening::kRichDocument));
      EXPECT_EQ(own.service(), 0);
      module.entries().tstrFree(own.object());
      freed.arrive_and_wait();
      tstrhost::Stream next(module, shared);
      tstrhost::Stream& other = *streams[static_cast<std::size_t>((i + 1) % kThreads)];
      for (int round = 0; round < 4; ++round) {
        next.clearTokens();
        next.script(tstrhost::deliverWhole(hardening::kRichDocument));
        EXPECT_EQ(next.service(), 0);
        if (round == 1) {
          const std::size_t held = other.heldCount();
          returned[static_cast<std::size_t>(i)] = other.releaseHeld();
          failures[static_cast<std::size_t>(i)] = other.tokenFreeFailures();
          EXPECT_GT(held, 0u);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_GT(returned[static_cast<std::size_t>(i)], 0u) << "thread " << i;
    EXPECT_EQ(failures[static_cast<std::size_t>(i)], 0u) << "thread " << i;
  }
}

}  // namespace
