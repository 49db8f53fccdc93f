// no_index.cpp - index and search where the build has no Xapian.
#include <cstdio>
#include <string>

#include "options.h"
#include "subcommands.h"
#include "tool_messages.h"

namespace fltxml {

int runSubcommand(int argc, char** argv) {
  (void)argc;
  const std::string line =
      std::string(say::kProgram) + ": " + argv[1] + std::string(say::kIndexNotBuilt) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return kExitUsage;
}

}  // namespace fltxml
