// cli_parse.cpp - the parse and the checks the tool's command lines share.
#include "cli_parse.h"

#include <exception>
#include <iostream>
#include <stdexcept>

namespace fltxml {
namespace {

// One line, whatever CLI11 put into its message.
std::string oneLine(std::string text) {
  // A CR LF pair turns into two spaces. Breaks at the end have become spaces too, so the loop
  // below trims them with the rest.
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

CLI::Validator wholeNumber(unsigned long long minimum, unsigned long long maximum) {
  return CLI::Validator(
      [minimum, maximum](const std::string& text) -> std::string {
        std::size_t used = 0;
        unsigned long long value = 0;
        bool tooLarge = false;
        try {
          // stoull skips leading blanks, takes a sign and stops at the first other character:
          // "12x" gives 12 with used = 2, and "-1" wraps to a huge value. The digit check below
          // therefore decides what counts as a number.
          value = std::stoull(text, &used);
        } catch (const std::out_of_range&) {
          tooLarge = true;
        } catch (const std::exception&) {
          used = 0;
        }
        const bool digits =
            !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        // Tested before the next check because an out-of-range text leaves used at 0 and would
        // otherwise be called no whole number.
        if (digits && (tooLarge || value > maximum)) {
          return "'" + text + "' is larger than " + std::to_string(maximum);
        }
        if (!digits || used != text.size() || value < minimum) {
          return "'" + text + "' is not a whole number of at least " + std::to_string(minimum);
        }
        // An empty string tells CLI11 that the value is accepted.
        return {};
      },
      "", "");
}

ParseOutcome parseCommandLine(CLI::App& app, int argc, char** argv, std::string* reason) {
  try {
    // CallForHelp derives from ParseError, so its handler has to come first or --help would end as
    // a usage error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // CLI11 puts two blank lines between groups; one is enough.
    std::string help = app.help();
    // Each search starts again from the front, so a longer run of line feeds also shrinks until
    // two are left.
    for (std::size_t at; (at = help.find("\n\n\n")) != std::string::npos;) help.erase(at, 1);
    std::cout << help;
    return ParseOutcome::kExit;
  } catch (const CLI::ParseError& error) {
    *reason = oneLine(error.what());
    return ParseOutcome::kUsageError;
  }
  return ParseOutcome::kRun;
}

}  // namespace fltxml
