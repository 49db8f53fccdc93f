// writers_test.cpp - the database as shards written in parallel (-j N)
// under one stub: the same documents, terms, positions, values and data as
// one writer makes, merged after a large run, incremental runs that find
// each file in its shard, a path that holds something else left alone, and
// zone prefixes kept short.
#include <gtest/gtest.h>
#include <xapian.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "index_support.h"
#include "index_terms.h"

namespace indextest {
namespace {

namespace fs = std::filesystem;
using namespace fltxml::index;

// Every document of `database` written out whole, by the file it came from
// (records of one file in their order).
std::map<std::string, std::string> contents(const std::string& database) {
  const Xapian::Database db(database);
  std::map<std::string, std::string> out;
  for (auto id = db.postlist_begin(""); id != db.postlist_end(""); ++id) {
    const Xapian::Document document = db.get_document(*id);
    std::string file;
    std::string text;
    for (auto term = document.termlist_begin(); term != document.termlist_end(); ++term) {
      const std::string name = *term;
      if (name.rfind(kFilePrefix, 0) == 0) file = name;
      text += name + " wdf " + std::to_string(term.get_wdf()) + " at";
      for (auto at = term.positionlist_begin(); at != term.positionlist_end(); ++at) {
        text += " " + std::to_string(*at);
      }
      text += "\n";
    }
    for (auto value = document.values_begin(); value != document.values_end(); ++value) {
      text += "value " + std::to_string(value.get_valueno()) + " " + *value + "\n";
    }
    text += "data " + document.get_data() + "\n";
    out[file] += text;
  }
  return out;
}

// The shard directories the stub of `database` lists.
std::vector<std::string> listedShards(const std::string& database) {
  std::ifstream in(database + "/XAPIANDB");
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

// Twenty documents with zones, fields, breaks and records, of many sizes.
void writeManyFiles(const TempDir& dir) {
  writeCorpus(dir);
  for (int i = 0; i < 20; ++i) {
    std::string text = "<doc lang=\"l" + std::to_string(i % 3) + "\"><heading>Title " +
                       std::to_string(i) + "</heading><author>A" + std::to_string(i % 4) +
                       "</author>";
    for (int p = 0; p <= i; ++p) {
      text += "<p><s>word" + std::to_string(p) + " shared text here</s><s>more words</s></p>";
    }
    dir.write("docs/many/m" + std::to_string(i) + ".xml", text + "</doc>\n");
  }
}

TEST(IndexWriters, ParallelWritersHoldWhatOneWriterWrites) {
  TempDir dir;
  writeManyFiles(dir);
  const std::string style = dir.path() + "/style";
  const std::string docs = dir.path() + "/docs";
  const std::string one = dir.path() + "/one";
  const std::string four = dir.path() + "/four";
  struct Case {
    std::vector<std::string> extra;
    std::size_t files;  // that give documents
  };
  for (const Case& test : {Case{{}, 23}, Case{{"--record", "entry"}, 1}}) {
    fs::remove_all(one);
    fs::remove_all(four);
    std::vector<std::string> common{"--style", style, "-q", "-r", docs};
    common.insert(common.end(), test.extra.begin(), test.extra.end());
    std::vector<std::string> args1{"--db", one, "-j", "1"};
    std::vector<std::string> args4{"--db", four, "-j", "4"};
    args1.insert(args1.end(), common.begin(), common.end());
    args4.insert(args4.end(), common.begin(), common.end());
    ASSERT_EQ(index(args1).exitCode, 0);
    ASSERT_EQ(index(args4).exitCode, 0);
    const auto expected = contents(one);
    EXPECT_EQ(expected.size(), test.files);
    EXPECT_EQ(contents(four), expected);
    // A first run wrote everything: its shards are merged into one.
    EXPECT_EQ(listedShards(one).size(), 1U);
    EXPECT_EQ(listedShards(four).size(), 1U);
  }
}

TEST(IndexWriters, ALaterRunFindsEachFileInItsShard) {
  TempDir dir;
  writeManyFiles(dir);
  const std::string db = dir.path() + "/db";
  const std::string docs = dir.path() + "/docs";
  const std::string style = dir.path() + "/style";
  const auto run = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> args{"--db", db, "--style", style, "-q", "-r", docs};
    args.insert(args.end(), extra.begin(), extra.end());
    const tooltest::ToolResult result = index(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
  };
  const auto same = [&] {
    // What a first run over the files as they are now makes.
    const std::string fresh = dir.path() + "/fresh";
    fs::remove_all(fresh);
    EXPECT_EQ(index({"--db", fresh, "--style", style, "-q", "-r", docs}).exitCode, 0);
    auto held = contents(db);
    held.erase(fileTerm("-"));  // standard input's, below
    EXPECT_EQ(held, contents(fresh));
  };
  for (int i = 0; i < 20; ++i) {
    dir.write("docs/base/b" + std::to_string(i) + ".xml", "<doc><p>base</p></doc>\n");
  }
  run({"-j", "1"});
  ASSERT_EQ(listedShards(db).size(), 1U);
  // Standard input has no state: its documents are replaced where they are,
  // however many shards there are (piped in before the shards grow and
  // after).
  const auto pipe = [&](int round) {
    const tooltest::ToolResult piped =
        tooltest::runTool({"index", "--db", db, "--style", style, "-q", "-"}, {},
                          "<doc><p>narwhal round" + std::to_string(round) + "</p></doc>");
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(Xapian::Database(db).get_termfreq(fileTerm("-")), 1U);
    EXPECT_EQ(Xapian::Database(db).get_termfreq("narwhal"), 1U);
    EXPECT_EQ(Xapian::Database(db).get_termfreq("round" + std::to_string(round)), 1U);
  };

  pipe(7);

  // Seven new files, each larger than the changed one, on seven streams:
  // six new shards, each written on its own, and not merged, as the run
  // wrote little of the database.
  const std::string padding(200, ' ');
  for (const char* name : {"n1", "n2", "n3", "n4", "n5", "n6", "n7"}) {
    dir.write(std::string("docs/new/") + name + ".xml",
              std::string("<doc><p>okapi ") + name + padding + "</p></doc>\n");
  }
  dir.write("docs/many/m3.xml", "<doc><heading>Changed</heading><p>zebra</p></doc>\n");
  fs::remove(docs + "/many/m8.xml");
  run({"-j", "7"});
  const std::vector<std::string> shards = listedShards(db);
  EXPECT_EQ(shards.size(), 7U);
  for (const std::string& line : shards) {
    EXPECT_GT(Xapian::Database(db + "/" + line.substr(line.find(' ') + 1)).get_doccount(), 0U)
        << line;
  }
  pipe(8);
  EXPECT_EQ(Xapian::Database(db).get_doccount(), 50U);
  EXPECT_EQ(searchFiles({db}, {"zebra"}), std::vector<std::string>{"m3.xml"});
  EXPECT_EQ(searchFiles({db}, {"okapi"}).size(), 7U);
  // m8 to m19 had it; m8 went.
  EXPECT_EQ(searchFiles({db}, {"word8"}).size(), 11U);
  same();

  // A file in one of the new shards changed, on one stream: replaced where
  // it is, not added to another shard.
  dir.write("docs/new/n2.xml", "<doc><p>quagga</p></doc>\n");
  run({});
  EXPECT_EQ(listedShards(db), shards);
  EXPECT_EQ(Xapian::Database(db).get_doccount(), 50U);
  EXPECT_EQ(searchFiles({db}, {"quagga"}), std::vector<std::string>{"n2.xml"});
  EXPECT_EQ(searchFiles({db}, {"okapi"}).size(), 6U);
  same();

  // A rebuild on two streams starts from empty shards and merges them.
  run({"--rebuild", "-j", "2"});
  EXPECT_EQ(listedShards(db).size(), 1U);
  EXPECT_EQ(Xapian::Database(db).get_termfreq("narwhal"), 0U);
  same();
}

TEST(IndexWriters, AFileThatGivesNoDocumentIsKnownToTheNextRun) {
  // With records, a file without one gives no document; its state, in a
  // shard of its own, still tells the next run that it is indexed.
  TempDir dir;
  writeCorpus(dir);
  const std::string db = dir.path() + "/db";
  const std::vector<std::string> args{"--db", db,  "--record", "entry",
                                      "-j",   "4", "-r",       dir.path() + "/docs"};
  ASSERT_EQ(index({"--db", db, "--record", "entry", "-q", "-r", dir.path() + "/docs"}).exitCode, 0);
  for (const char* name : {"n1", "n2", "n3"}) {
    dir.write(std::string("docs/new/") + name + ".xml", "<doc><p>no record here</p></doc>\n");
  }
  const tooltest::ToolResult grown = index(args);
  EXPECT_NE(grown.err.find("fltxml: 3 indexed (0 Xapian documents)"), std::string::npos)
      << grown.err;
  const tooltest::ToolResult again = index(args);
  EXPECT_NE(again.err.find("fltxml: 0 indexed (0 Xapian documents)"), std::string::npos)
      << again.err;
}

TEST(IndexWriters, APathThatHoldsSomethingElseIsLeftAlone) {
  TempDir dir;
  writeCorpus(dir);
  const std::string other = dir.path() + "/other";
  dir.write("other/notes.txt", "mine\n");
  const tooltest::ToolResult run = index({"--db", other, "-r", dir.path() + "/docs"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("is not an index of fltxml index"), std::string::npos) << run.err;
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(other), fs::directory_iterator()),
            std::vector<fs::path>{other + "/notes.txt"});

  // What a stopped run leaves (a shard no stub lists, a stub half written)
  // goes with the next run.
  const std::string db = dir.path() + "/db";
  ASSERT_EQ(index({"--db", db, "-q", "-r", dir.path() + "/docs"}).exitCode, 0);
  fs::create_directories(db + "/s0-99");
  dir.write("db/XAPIANDB.new", "auto s0-99\n");
  ASSERT_EQ(index({"--db", db, "-q", "-r", dir.path() + "/docs"}).exitCode, 0);
  EXPECT_FALSE(fs::exists(db + "/s0-99"));
  EXPECT_FALSE(fs::exists(db + "/XAPIANDB.new"));
  EXPECT_EQ(Xapian::Database(db).get_doccount(), 3U);
}

TEST(IndexWriters, ALongZoneNameHasAShortPrefixThatQueriesFind) {
  TempDir dir;
  dir.write("docs/a.xml",
            "<localedisplaynames><localedisplaypattern>okapi</localedisplaypattern>"
            "<p>zebra</p></localedisplaynames>\n");
  const std::string db = dir.path() + "/db";
  ASSERT_EQ(index({"--db", db, "-q", dir.path() + "/docs/a.xml"}).exitCode, 0);
  const std::string names = zonePrefix("localedisplaynames");
  const std::string pattern = zonePrefix("localedisplaypattern");
  EXPECT_NE(names, pattern);
  EXPECT_EQ(zonePrefix("p"), "XZp:");
  for (const std::string& prefix : {names, pattern}) {
    EXPECT_LE(prefix.size(), std::string("XZ:").size() + kZoneCodeLength) << prefix;
  }
  const std::set<std::string> terms = termsOfFile(db, dir.path() + "/docs/a.xml");
  EXPECT_EQ(terms.count(names + "okapi"), 1U);
  EXPECT_EQ(terms.count(pattern + "okapi"), 1U);
  EXPECT_EQ(terms.count(pattern + "zebra"), 0U);
  EXPECT_EQ(searchFiles({db}, {"localedisplaynames:zebra"}), std::vector<std::string>{"a.xml"});
  EXPECT_TRUE(searchFiles({db}, {"localedisplaypattern:zebra"}).empty());
  EXPECT_EQ(searchFiles({db}, {"LocaleDisplayPattern:okapi"}), std::vector<std::string>{"a.xml"});
}

TEST(IndexWriters, ZonesThatShareAPrefixAreNamedInAWarning) {
  // Two long names with one shortened prefix, found by trying names.
  std::map<std::string, std::string> seen;
  std::string first;
  std::string second;
  constexpr int kTries = 1000000;
  for (int i = 0; second.empty() && i < kTries; ++i) {
    const std::string name = "zonename" + std::to_string(i);
    const auto [at, added] = seen.emplace(zonePrefix(name), name);
    if (!added) {
      first = at->second;
      second = name;
    }
  }
  ASSERT_FALSE(second.empty()) << "no two names share a prefix";
  if (second < first) std::swap(first, second);
  TempDir dir;
  dir.write("docs/a.xml", "<doc><" + first + ">okapi</" + first + "><" + second + ">zebra</" +
                              second + "></doc>\n");
  const tooltest::ToolResult run =
      index({"--db", dir.path() + "/db", "-q", dir.path() + "/docs/a.xml"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("zones " + first + " and " + second + " share the prefix"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace indextest
