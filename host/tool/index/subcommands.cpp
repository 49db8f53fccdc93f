// subcommands.cpp - index and search, built with Xapian.
#include "subcommands.h"

namespace fltxml {

int runSubcommand(int argc, char** argv) {
  const std::string_view command = argv[1];
  return command == kIndexCommand ? runIndexCommand(argc - 1, argv + 1)
                                  : runSearchCommand(argc - 1, argv + 1);
}

}  // namespace fltxml
