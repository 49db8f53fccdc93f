// shards_test.cpp - two shards searched together, as local databases and as
// remote ones served by xapian-tcpsrv on the loopback address, give the
// results of one database holding everything.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "index_support.h"

namespace indextest {
namespace {

// A port of the loopback address that was free a moment ago.
int freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and the kernel picks a free one during bind; getsockname then reads
  // back which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  close(fd);
  return ntohs(address.sin_port);
}

bool accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  // A completed connection is the whole test: nothing is sent, and the socket is closed at once.
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// xapian-tcpsrv over one database, in a session of its own: on SIGTERM it
// takes its process group down, which must not be the test's.
class TcpServer {
 public:
  TcpServer(const std::string& database, int port) : port_(port) {
    pid_ = fork();
    if (pid_ == 0) {
      // Makes the child leader of a new process group whose id is its own pid, which is what lets
      // the destructor signal the group as -pid_.
      setsid();
      const std::string portText = std::to_string(port);
      execl(XAPIAN_TCPSRV, XAPIAN_TCPSRV, "--interface", "127.0.0.1", "--port", portText.c_str(),
            database.c_str(), static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit ends the forked copy without running the test
      // program's exit handlers or flushing its buffers a second time.
      _exit(127);
    }
  }
  ~TcpServer() {
    // A failed fork leaves -1 here, and kill(-1) would signal every process this user may signal.
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    // Reaches the child even if it has not yet called setsid, when no group with its id exists and
    // the call above finds nothing.
    kill(pid_, SIGTERM);
    int status = 0;
    // Waits until the server is gone. The servers are declared after the TempDir and so destroyed
    // before it, which means the databases outlive them.
    waitpid(pid_, &status, 0);
  }
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;
  bool ready() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls every 20 ms for up to 20 seconds, since the constructor returns before the server
    // listens.
    while (std::chrono::steady_clock::now() < deadline) {
      if (accepts(port_)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  int port_;
};

std::vector<std::string> sorted(std::vector<std::string> files) {
  std::sort(files.begin(), files.end());
  return files;
}

TEST(IndexShards, ShardsLocalAndRemoteGiveTheResultsOfOneDatabase) {
  TempDir dir;
  writeCorpus(dir);
  const std::vector<std::string> inputs{"--style", dir.path() + "/style", "-r",
                                        dir.path() + "/docs", "-q"};
  const auto indexInto = [&](const std::string& db, const std::string& shard) {
    std::vector<std::string> args{"--db", db};
    // Without --shard the run indexes the whole corpus, which makes the database the others are
    // measured against.
    if (!shard.empty()) args.insert(args.end(), {"--shard", shard});
    args.insert(args.end(), inputs.begin(), inputs.end());
    const tooltest::ToolResult run = index(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
  };
  const std::string all = dir.path() + "/all";
  const std::string one = dir.path() + "/one";
  const std::string two = dir.path() + "/two";
  indexInto(all, "");
  indexInto(one, "1/2");
  indexInto(two, "2/2");
  // Each file lies in exactly one shard.
  const std::vector<std::string> any{"fox OR wolf OR whale"};
  std::vector<std::string> both = searchFiles({one}, any);
  const std::vector<std::string> second = searchFiles({two}, any);
  both.insert(both.end(), second.begin(), second.end());
  // Joining the two lists keeps duplicates, so a file held by both shards would appear twice and
  // fail, as would one held by neither.
  EXPECT_EQ(sorted(both), sorted(searchFiles({all}, any)));
  // Both shards must hold something, or the comparison would pass with all files in one of them.
  EXPECT_FALSE(searchFiles({one}, any).empty());
  EXPECT_FALSE(second.empty());

  if (std::string(XAPIAN_TCPSRV).empty()) GTEST_SKIP() << "xapian-tcpsrv is not installed";
  const int portOne = freePort();
  const int portTwo = freePort();
  ASSERT_GT(portOne, 0);
  ASSERT_GT(portTwo, 0);
  TcpServer serverOne(one, portOne);
  TcpServer serverTwo(two, portTwo);
  ASSERT_TRUE(serverOne.ready());
  ASSERT_TRUE(serverTwo.ready());
  // The stub names one server on each line, so a search given this one path covers both shards.
  const std::string stub =
      dir.write("shards.stub", "remote 127.0.0.1:" + std::to_string(portOne) +
                                   "\nremote 127.0.0.1:" + std::to_string(portTwo) + "\n");
  const std::vector<std::vector<std::string>> queries = {
      {"fox"},
      {"\"brown fox\""},
      {"title:whale"},
      {"doc.lang:de"},
      {"entry.id:e2"},
      {"author:ada OR bear"},
      {"wha*"},
      {"--filter", "author=Bob"},
      {"--sort", "year", "fox OR wolf"},
  };
  for (const auto& query : queries) {
    const std::vector<std::string> wanted = searchFiles({all}, query);
    // Guards the two comparisons below, which would also pass if every side were empty.
    EXPECT_FALSE(wanted.empty()) << query.back();
    EXPECT_EQ(sorted(searchFiles({one, two}, query)), sorted(wanted)) << query.back();
    EXPECT_EQ(sorted(searchFiles({stub}, query)), sorted(wanted)) << query.back();
  }
  // The loop ignores order; this query repeats the sort by year to check that results merged from
  // two servers keep it.
  EXPECT_EQ(searchFiles({stub}, {"--sort", "year", "fox OR wolf"}),
            searchFiles({all}, {"--sort", "year", "fox OR wolf"}));
}

}  // namespace
}  // namespace indextest
