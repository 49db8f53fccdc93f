// tool_run.cpp - helpers over what the tool prints; runTool itself is the
// platform's (support/posix/, support/win32/).
#include "support/tool_run.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace tooltest {
namespace {

// Turns tool output into forms that tests can compare. Listings are split into lines by linesOf
// and rebuilt line by line, so each rebuilt line ends in a line feed even if the last one had
// none.
constexpr std::string_view kMarkupPrefix = "markup ";

// Escaped white space as the listing writes it: spaces, \n, \r and \t.
bool isBlankEscaped(std::string_view text) {
  // Works on the escaped form, where a line feed is two characters, a backslash and an n. A lone
  // backslash at the end is not blank; empty text is.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    if (text[i] == '\\' && i + 1 < text.size() &&
        (text[i + 1] == 'n' || text[i + 1] == 'r' || text[i + 1] == 't')) {
      ++i;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

std::string shownPath(const std::string& path) {
  // Normalising works on the text alone: "/a/b/../c" becomes "/a/c" without looking at links on
  // disk.
  return std::filesystem::absolute(path).lexically_normal().string();
}

std::string example(std::string_view name) {
  return std::string(FLTXML_EXAMPLES) + "/" + std::string(name);
}

std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t feed = text.find('\n', from);
    // A last line without a line feed still counts, while a final line feed adds no empty line:
    // "a\n\nb\n" gives "a", "" and "b".
    if (feed == std::string_view::npos) feed = text.size();
    lines.emplace_back(text.substr(from, feed - from));
    from = feed + 1;
  }
  return lines;
}

bool containsInOrder(const std::vector<std::string>& lines,
                     const std::vector<std::string>& wanted) {
  std::size_t next = 0;
  for (const std::string& line : lines) {
    // Each line satisfies at most one wanted entry, so an entry listed twice needs two matching
    // lines.
    if (next < wanted.size() && line == wanted[next]) ++next;
  }
  return next == wanted.size();
}

std::string joinBlankMarkup(std::string_view listing) {
  std::string out;
  std::string blank;  // escaped white space of the markup lines being joined
  bool inBlank = false;
  const auto flush = [&] {
    // inBlank is kept apart from blank because a run of empty markup texts must still give one
    // line, with "" as its text.
    if (inBlank) out += std::string(kMarkupPrefix) + "\"" + blank + "\"\n";
    blank.clear();
    inBlank = false;
  };
  for (const std::string& line : linesOf(listing)) {
    // The prefix has 7 characters, and the 2 more stand for both quotes. Without that check, a
    // line with a single quote would make the length below wrap around.
    const bool markup = line.compare(0, kMarkupPrefix.size(), kMarkupPrefix) == 0 &&
                        line.size() >= kMarkupPrefix.size() + 2 && line.back() == '"';
    const std::string_view inner =
        markup ? std::string_view(line).substr(kMarkupPrefix.size() + 1,
                                               line.size() - kMarkupPrefix.size() - 2)
               : std::string_view();
    if (markup && isBlankEscaped(inner)) {
      blank += inner;
      inBlank = true;
      continue;
    }
    flush();
    out += line + "\n";
  }
  // A blank run at the very end has no later line to write it out.
  flush();
  return out;
}

std::string quoteMarkup(std::string_view listing) {
  std::string out;
  for (const std::string& line : linesOf(listing)) {
    if (line.compare(0, kMarkupPrefix.size(), kMarkupPrefix) == 0) {
      out += std::string(kMarkupPrefix) + "\"" + line.substr(kMarkupPrefix.size()) + "\"\n";
    } else {
      out += line + "\n";
    }
  }
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened gives an empty string, the same as an empty file.
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace tooltest
