// index_support.cpp - the corpus and the runs of the index tests.
#include "index_support.h"

#include <unistd.h>
#include <xapian.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace indextest {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "fltxml-index-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so it needs the string's own writable buffer;
  // the name is copied to path_ afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code error;
  // The overload with an error code keeps the destructor from throwing when something cannot be
  // deleted.
  fs::remove_all(path_, error);
}

// Missing parent directories are made first and an existing file is replaced, which lets a test
// change a document by writing it again. The stream closes on return, so the path can be passed to
// the tool at once.
std::string TempDir::write(const std::string& name, const std::string& text) const {
  const fs::path path = fs::path(path_) / name;
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  return path.string();
}

// The heading element is both a zone and a field, each named title, so its text can be reached
// either way.
const char kStyle[] = R"(<style.xml version="1.0">
  <zone xmltag="heading" zonename="title"/>
  <field xmltag="heading" fieldname="title"/>
  <field xmltag="author"/>
  <field xmltag="year"/>
  <noindex xmltag="secret"/>
  <sentence xmltag="/s"/>
  <paragraph xmltag="/p"/>
</style.xml>
)";

// The words overlap on purpose of comparison: fox is in a.xml and b.xml, whale in b.xml alone. The
// file sub/c.xml lies one directory down and has two entry elements with ids, plus an author
// outside them.
const std::vector<CorpusFile> kCorpus = {
    {"a.xml",
     "<doc lang=\"en\"><heading>Red Fox</heading><author>Ada</author><year>2001</year>\n"
     "<p><s>the quick brown fox</s><s>jumps over the dog</s></p><p>lazy cat sleeps</p>\n"
     "<secret>hidden password</secret></doc>\n"},
    {"b.xml",
     "<doc lang=\"de\"><heading>Blue Whale</heading><author>Bob</author><year>1999</year>\n"
     "<p><s>brown fox jumps</s> whale song</p><note>quick fox</note></doc>\n"},
    {"sub/c.xml",
     "<list><entry id=\"e1\"><name>alpha wolf</name></entry>\n"
     "<entry id=\"e2\"><name>beta bear</name></entry><author>Cy</author></list>\n"},
};

// The style file goes beside docs, not into it, so a run over docs does not count it as a
// document.
void writeCorpus(const TempDir& dir) {
  dir.write("style/style.xml", kStyle);
  for (const CorpusFile& file : kCorpus) dir.write(std::string("docs/") + file.name, file.text);
}

tooltest::ToolResult index(const std::vector<std::string>& args) {
  std::vector<std::string> all{"index"};
  all.insert(all.end(), args.begin(), args.end());
  return tooltest::runTool(all);
}

std::vector<std::string> searchFiles(const std::vector<std::string>& databases,
                                     const std::vector<std::string>& args, int* exitCode) {
  std::vector<std::string> all{"search", "--json", "--limit", "100"};
  for (const std::string& database : databases) {
    all.push_back("--db");
    all.push_back(database);
  }
  all.insert(all.end(), args.begin(), args.end());
  const tooltest::ToolResult result = tooltest::runTool(all);
  // A search that fails without output gives the same empty list as one without hits; the exit
  // code tells them apart.
  if (exitCode != nullptr) *exitCode = result.exitCode;
  std::vector<std::string> files;
  for (const std::string& line : tooltest::linesOf(result.out)) {
    // Each output line must be a whole JSON object with both a file and a record key, record being
    // null when there is no number to show; a line that does not parse throws.
    const nlohmann::json object = nlohmann::json::parse(line);
    // Drops the directories and appends the record number, so docs/sub/c.xml with record 2 becomes
    // c.xml#2.
    std::string name = fs::path(object["file"].get<std::string>()).filename().string();
    if (!object["record"].is_null()) name += "#" + std::to_string(object["record"].get<int>());
    files.push_back(name);
  }
  return files;
}

// Looks the file up by its XP term and merges the terms of every document that carries it. The
// file must be spelled as in the index; an unknown one has an empty posting list and yields an
// empty set.
std::set<std::string> termsOfFile(const std::string& database, const std::string& file) {
  const Xapian::Database db(database);
  std::set<std::string> terms;
  const std::string fileTerm = "XP" + file;
  for (auto post = db.postlist_begin(fileTerm); post != db.postlist_end(fileTerm); ++post) {
    const Xapian::Document document = db.get_document(*post);
    for (auto term = document.termlist_begin(); term != document.termlist_end(); ++term) {
      // The XP term itself is among those collected, and a term shared by several records is kept
      // once.
      terms.insert(*term);
    }
  }
  return terms;
}

}  // namespace indextest
