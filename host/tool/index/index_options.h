// index_options.h - the command lines of `fltxml index` and `fltxml search`.
#ifndef HOST_TOOL_INDEX_INDEX_OPTIONS_H
#define HOST_TOOL_INDEX_INDEX_OPTIONS_H

#include <cstddef>
#include <string>
#include <vector>

#include "options.h"

namespace fltxml::index {

/// `fltxml index`: the conversion's options (style, module, inputs, -r,
/// --include, -j) and the index's own.
struct IndexOptions {
  ToolOptions conversion;
  std::string database;
  std::string recordZone;
  std::string stemLanguage;
  bool rebuild = false;
  unsigned shard = 0;        // K of --shard K/N, from 1; 0: no shard
  unsigned shards = 0;       // N
  std::size_t batch = 1000;  // documents written between two commits
  bool quiet = false;
};

/// `fltxml search`.
struct SearchOptions {
  std::vector<std::string> databases;
  std::string query;
  std::vector<std::string> filters;  // FIELD=VALUE
  bool json = false;
  bool count = false;
  std::size_t limit = 10;
  std::size_t offset = 0;
  std::string sort;  // FIELD, or -FIELD for descending
};

/// Parses `fltxml index ARGS` (argv[0] is "index"); prints --help itself.
ParseOutcome parseIndexOptions(int argc, char** argv, IndexOptions* options, std::string* reason);
/// Parses `fltxml search ARGS` (argv[0] is "search"); prints --help itself.
ParseOutcome parseSearchOptions(int argc, char** argv, SearchOptions* options, std::string* reason);

}  // namespace fltxml::index

#endif  // HOST_TOOL_INDEX_INDEX_OPTIONS_H
