// help_format.cpp - option names over wrapped descriptions, like a manual page.
#include "help_format.h"

#include <sstream>

namespace fltxml {
namespace {

constexpr std::size_t kWidth = 79;
constexpr std::string_view kNameIndent = "  ";
constexpr std::string_view kTextIndent = "      ";
constexpr std::string_view kExample = "Example: ";

// `text` wrapped at word boundaries, each line indented.
std::string wrapped(const std::string& text) {
  std::istringstream words(text);
  std::string out;
  std::string line;
  std::string word;
  while (words >> word) {
    if (!line.empty() && kTextIndent.size() + line.size() + 1 + word.size() > kWidth) {
      out += std::string(kTextIndent) + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) out += std::string(kTextIndent) + line + "\n";
  return out;
}

}  // namespace

std::string HelpFormatter::make_option(const CLI::Option* option, bool isPositional) const {
  // The type name comes with validator notes after a colon; only the name is wanted.
  std::string type = option->get_type_name();
  if (const std::size_t colon = type.find(':'); colon != std::string::npos) type.resize(colon);
  std::string head =
      std::string(kNameIndent) + (isPositional ? type : option->get_name(false, true));
  if (!isPositional && !type.empty()) head += " " + type;
  // The example starts a line of its own.
  const std::string& description = option->get_description();
  const std::size_t example = description.find(kExample);
  if (example == std::string::npos) return head + "\n" + wrapped(description);
  return head + "\n" + wrapped(description.substr(0, example)) +
         wrapped(description.substr(example));
}

std::string HelpFormatter::make_usage(const CLI::App*, std::string name) const {
  return "Usage: " + name + " [OPTIONS] FILE...\n       " + name + " --rules DIR [--log]\n";
}

}  // namespace fltxml
