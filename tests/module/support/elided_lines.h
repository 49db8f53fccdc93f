// elided_lines.h - listings as lines, compared with a wanted form in which a
// line "..." stands for any run of lines (also none), as the docs show them.
#ifndef TESTS_MODULE_SUPPORT_ELIDED_LINES_H
#define TESTS_MODULE_SUPPORT_ELIDED_LINES_H

#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace convtest {

inline constexpr std::string_view kElision = "...";

/// The lines of `text`, without their line feeds.
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// `lines`, each ended by a line feed.
inline std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

/// Whether `got` from line `g` on matches `wanted` from line `w` on.
inline bool elidedMatch(const std::vector<std::string>& wanted, std::size_t w,
                        const std::vector<std::string>& got, std::size_t g) {
  if (w == wanted.size()) return g == got.size();
  if (wanted[w] == kElision) {
    for (std::size_t skip = g; skip <= got.size(); ++skip) {
      if (elidedMatch(wanted, w + 1, got, skip)) return true;
    }
    return false;
  }
  return g < got.size() && wanted[w] == got[g] && elidedMatch(wanted, w + 1, got, g + 1);
}

/// Whether `got` matches `wanted` whole.
inline bool elidedMatch(const std::vector<std::string>& wanted,
                        const std::vector<std::string>& got) {
  return elidedMatch(wanted, 0, got, 0);
}

}  // namespace convtest

#endif  // TESTS_MODULE_SUPPORT_ELIDED_LINES_H
