// The debug log of a converted document: the mirror of its tags and text,
// and the lines of parse errors.
#include <fstream>

#include "module/support/conversion.h"

namespace {

using convtest::Converter;
using convtest::InTempDir;

// Read this only once the converter is gone: the closing line that the test expects comes from
// tearing the converter down.
std::string logOf(const InTempDir& here) {
  return testsupport::readFile(here.dir().path() / "fx_260kq.log");
}

struct Case {
  const char* name;
  tstrhost::ErrorMode mode;
  const char* doc;
  const char* log;  // after the first line, before the closing line
};

class DebugLog : public ::testing::TestWithParam<Case> {};

TEST_P(DebugLog, MirrorsTheDocument) {
  const Case& c = GetParam();
  InTempDir here;
  // An earlier log stands in the place beforehand. The test compares the whole file, so the case
  // fails if a new run appends to the old content instead of replacing it.
  std::ofstream(here.dir().path() / "fx_260kq.log") << "old";
  {
    // The inner scope destroys the converter before the log is read, which puts the closing line
    // into the file.
    Converter converter({}, c.mode);
    converter.convert(c.doc);
  }
  EXPECT_EQ(logOf(here), std::string("xmlCbsCreate(): logging starts...") + c.log +
                             "\nxmlCbsFree(): ...logging ends!\n");
}

// Text is escaped and attribute values are not: a&amp;b in the attribute becomes a&b, while in
// text a tab becomes &#9;, a line feed &#10; and the apostrophe stays.
const Case kCases[] = {
    {"TagsAndEscapedText", tstrhost::ErrorMode::kWithArg,
     "<doc><title x=\"a&amp;b\">A &amp; B\t\"'\xC3\xA9</title><e/></doc>",
     "\n<doc>\n  <title x=\"a&b\">A &amp; B&#9;&quot;'\xC3\xA9\n  </title>\n  <e>\n  </e>\n</doc>"},
    {"CdataAsWrittenExternalEntityByName", tstrhost::ErrorMode::kWithArg,
     "<!DOCTYPE d [<!ENTITY ext SYSTEM \"e.xml\">]><d><![CDATA[caf&eacute;\n]]>&ext;</d>",
     "\n<d>caf&amp;eacute;&#10;ext\n</d>"},
    {"ParseErrorLine", tstrhost::ErrorMode::kWithArg, "<d></e>",
     "\n<d>\nXML parser callback() - mismatched tag at line 1, pos 5\nxmlCbsCleanUp(): imbalanced "
     "zone stack!"},
    {"ParseErrorWithoutArgumentIsALineFeed", tstrhost::ErrorMode::kNullArg, "<d></e>",
     "\n<d>\n\nxmlCbsCleanUp(): imbalanced zone stack!"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DebugLog, ::testing::ValuesIn(kCases), convtest::CaseName());

}  // namespace
