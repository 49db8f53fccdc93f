// help_format.h - how fltxml --help lays out its options.
#ifndef HOST_TOOL_HELP_FORMAT_H
#define HOST_TOOL_HELP_FORMAT_H

#include <CLI/CLI.hpp>

#include <string>

namespace fltxml {

/// Each option on a line of its own with its value's name, the description
/// wrapped below it; no validator or exclusion notes (the text says them).
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_option(const CLI::Option* option, bool isPositional) const override;
  std::string make_usage(const CLI::App* app, std::string name) const override;
};

}  // namespace fltxml

#endif  // HOST_TOOL_HELP_FORMAT_H
