// cli_parse.h - what the tool's command lines share: a parse that prints
// --help itself and makes every error one line, and the whole-number check of
// numeric options.
#ifndef HOST_TOOL_CLI_CLI_PARSE_H
#define HOST_TOOL_CLI_CLI_PARSE_H

#include <CLI/CLI.hpp>

#include <string>

#include "options.h"

namespace fltxml {

/// Parses `argv` into `app`: kRun, kExit after printing --help, or
/// kUsageError with CLI11's message as one line in `reason`.
ParseOutcome parseCommandLine(CLI::App& app, int argc, char** argv, std::string* reason);

/// A whole number from `minimum` to `maximum`, with a plain message otherwise.
CLI::Validator wholeNumber(unsigned long long minimum, unsigned long long maximum);

}  // namespace fltxml

#endif  // HOST_TOOL_CLI_CLI_PARSE_H
