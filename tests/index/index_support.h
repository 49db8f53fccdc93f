// index_support.h - a small corpus written for each test, and runs of
// fltxml index and fltxml search over it.
#ifndef TESTS_INDEX_INDEX_SUPPORT_H
#define TESTS_INDEX_INDEX_SUPPORT_H

#include <set>
#include <string>
#include <vector>

#include "support/tool_run.h"

namespace indextest {

/// A fresh directory, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  /// Writes `text` to `name` under the directory (folders made as needed);
  /// returns its path.
  std::string write(const std::string& name, const std::string& text) const;

 private:
  std::string path_;
};

/// The style of the corpus: zones under their own names and one renamed,
/// fields, a NoIndex element, sentence and paragraph breaks.
extern const char kStyle[];

/// The corpus: file name under docs/ and its text.
struct CorpusFile {
  const char* name;
  const char* text;
};
extern const std::vector<CorpusFile> kCorpus;

/// Writes style/style.xml and docs/ under `dir`.
void writeCorpus(const TempDir& dir);

/// fltxml index ARGS.
tooltest::ToolResult index(const std::vector<std::string>& args);
/// fltxml search --db DB ARGS --json, and the file names (not paths) of the
/// results in rank order, each with "#N" for a record.
std::vector<std::string> searchFiles(const std::vector<std::string>& databases,
                                     const std::vector<std::string>& args, int* exitCode = nullptr);

/// The terms of every document of `database` whose data names `file`.
std::set<std::string> termsOfFile(const std::string& database, const std::string& file);

}  // namespace indextest

#endif  // TESTS_INDEX_INDEX_SUPPORT_H
