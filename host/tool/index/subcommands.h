// subcommands.h - the commands of fltxml that are not a conversion to a
// listing: `fltxml index` and `fltxml search` (index_command.cpp,
// search_command.cpp), or, where Xapian is not built in, a line saying so
// (no_index.cpp).
#ifndef HOST_TOOL_INDEX_SUBCOMMANDS_H
#define HOST_TOOL_INDEX_SUBCOMMANDS_H

#include <string_view>

namespace fltxml {

inline constexpr std::string_view kIndexCommand = "index";
inline constexpr std::string_view kSearchCommand = "search";

/// Whether `word`, the first argument, names one of these commands.
inline bool isSubcommand(std::string_view word) {
  return word == kIndexCommand || word == kSearchCommand;
}

/// Runs the command that argv[1] names, with argv[1...] as its command line;
/// returns the exit status.
int runSubcommand(int argc, char** argv);

int runIndexCommand(int argc, char** argv);
int runSearchCommand(int argc, char** argv);

}  // namespace fltxml

#endif  // HOST_TOOL_INDEX_SUBCOMMANDS_H
