// Unicode CLDR's collation rules (Debian's unicode-cldr-core) are CDATA
// sections full of "&" that no ";" follows, such as "&AE<<ä". Every line of
// every section must reach the index as a text token, as written: such a "&"
// starts no reference, and conversion goes on after it.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "module/support/conversion.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using convtest::Converter;
using testsupport::readFile;

constexpr std::string_view kCdataOpen = "<![CDATA[";
constexpr std::string_view kCdataClose = "]]>";

// The lines of the document's CDATA sections that hold text, in order: what
// the parser hands on between line feeds. The collation rules hold no name
// of the filter's entity table and no numeric reference, so each line is
// also the text it becomes.
std::vector<std::string> cdataLines(const std::string& doc) {
  std::vector<std::string> lines;
  for (size_t open = doc.find(kCdataOpen); open != std::string::npos;
       open = doc.find(kCdataOpen, open)) {
    const size_t begin = open + kCdataOpen.size();
    const size_t close = doc.find(kCdataClose, begin);
    if (close == std::string::npos) break;
    std::string_view section(doc.data() + begin, close - begin);
    for (size_t at = 0; at <= section.size();) {
      size_t end = section.find('\n', at);
      if (end == std::string_view::npos) end = section.size();
      if (end > at) lines.emplace_back(section.substr(at, end - at));
      at = end + 1;
    }
    open = close;
  }
  return lines;
}

std::vector<fs::path> collationFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".xml") {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(CldrCollation, EveryCdataLineArrivesAsWritten) {
  const fs::path dir = fs::path(FLT_CLDR_DIR) / "collation";
  if (!fs::is_directory(dir)) {
    GTEST_SKIP() << "no CLDR collation files at " << dir
                 << ": install Debian's unicode-cldr-core (scripts/install-deps.sh)";
  }
  const std::vector<fs::path> files = collationFiles(dir);
  ASSERT_GT(files.size(), 100u);
  size_t checkedLines = 0;
  Converter converter;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    const std::string doc = readFile(path);
    const std::vector<std::string> expected = cdataLines(doc);
    EXPECT_EQ(converter.service(tstrhost::deliverWhole(doc)), 0);
    // Each line, in document order, among the text tokens.
    const std::vector<tstrhost::RecordedToken>& tokens = converter.stream().tokens();
    auto next = tokens.begin();
    for (const std::string& line : expected) {
      next = std::find_if(next, tokens.end(), [&](const tstrhost::RecordedToken& token) {
        return token.made && token.kind == TSTR_TOK_TEXT && token.text == line;
      });
      if (next == tokens.end()) {
        ADD_FAILURE() << "line lost: " << line.substr(0, 80);
        break;
      }
      ++next;
      ++checkedLines;
    }
    // A stray "&" is reported at the level of a reference that cannot be resolved.
    for (const tstrhost::ErrorRecord& error : converter.driver().errors()) {
      EXPECT_EQ(error.level, TSTR_LEVEL_ENTITY) << error.message;
    }
    EXPECT_EQ(converter.stream().ledgerProblems(), "");
  }
  EXPECT_GT(checkedLines, 10000u);
}

}  // namespace
