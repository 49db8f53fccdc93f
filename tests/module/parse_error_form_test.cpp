// The parse-error message of tstr/flt_xml.h: what the module composes with
// its format reads back through flt_xml_read_parse_error, and what is not of
// that form is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "module/support/conversion.h"
#include "tstr/flt_xml.h"

namespace {

// Checks a reader that takes a parse-error message apart into reason, line and position, first
// over a table of accepted and refused texts, then on a message printed with the format macro.
// ParseErrorRead runs once per row of kReadCases and looks at the parts only where the row expects
// a successful read. The last test formats, reads and shortens one buffer, so its steps rest on
// the length that snprintf returned.
struct ReadCase {
  const char* name;
  std::string message;
  bool read;
  std::string reason;
  uint64_t line;
  uint64_t position;
};

// A std::string, so that the rows can join text to it with +; it stands above kReadCases because
// both are built at start-up in the order written.
const std::string kPrefix = FLT_XML_PARSE_ERROR_PREFIX;

// The split falls at the last "at line", which leaves "odd at line x" as a reason;
// 18446744073709551615 is read, while one more is refused instead of wrapping to 0.
const ReadCase kReadCases[] = {
    {"Plain", kPrefix + "mismatched tag at line 3, pos 41", true, "mismatched tag", 3, 41},
    {"EmptyReason", kPrefix + " at line 1, pos 0", true, "", 1, 0},
    {"ReasonWithTheWords", kPrefix + "odd at line x at line 7, pos 9", true, "odd at line x", 7, 9},
    {"LargestNumbers", kPrefix + "r at line 18446744073709551615, pos 18446744073709551615", true,
     "r", UINT64_MAX, UINT64_MAX},
    {"LineOverflows", kPrefix + "r at line 18446744073709551616, pos 1", false, "", 0, 0},
    {"UnknownPosition", kPrefix + "r at line 1, pos -1", false, "", 0, 0},
    {"NoLineDigits", kPrefix + "r at line , pos 1", false, "", 0, 0},
    {"NoPositionDigits", kPrefix + "r at line 1, pos ", false, "", 0, 0},
    {"NoPosition", kPrefix + "r at line 1", false, "", 0, 0},
    {"TrailingText", kPrefix + "r at line 1, pos 2.", false, "", 0, 0},
    {"TwoPositions", kPrefix + "r at line 1, pos 2, pos 3", false, "", 0, 0},
    {"StyleMessage", FLT_XML_STYLE_PARSE_ERROR_PREFIX "r at line 1, pos 2", false, "", 0, 0},
    {"NoPrefix", "r at line 1, pos 2", false, "", 0, 0},
    {"PrefixOnly", kPrefix, false, "", 0, 0},
    {"Empty", "", false, "", 0, 0},
};

class ParseErrorRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ParseErrorRead, ReadsOnlyItsForm) {
  const ReadCase& c = GetParam();
  FltXmlParseError error{};
  ASSERT_EQ(flt_xml_read_parse_error(c.message.data(), c.message.size(), &error), c.read ? 1 : 0);
  // A refused row stops here: its empty reason and zeros are fillers, not values the reader must
  // write.
  if (!c.read) return;
  EXPECT_EQ(std::string(error.reason, error.reasonLength), c.reason);
  EXPECT_EQ(error.line, c.line);
  EXPECT_EQ(error.position, c.position);
}

INSTANTIATE_TEST_SUITE_P(Messages, ParseErrorRead, ::testing::ValuesIn(kReadCases),
                         convtest::CaseName());

// The module's format, filled as the module fills it, reads back; a message
// cut short of its end (a bound on the length) is refused, not misread.
TEST(ParseErrorForm, FormatReadsBack) {
  char message[256];
  const int length = std::snprintf(message, sizeof message, FLT_XML_PARSE_ERROR_FORMAT,
                                   "not well-formed (invalid token)", 12ULL, 345LL);
  ASSERT_GT(length, 0);
  FltXmlParseError error{};
  ASSERT_EQ(flt_xml_read_parse_error(message, static_cast<size_t>(length), &error), 1);
  EXPECT_EQ(std::string(error.reason, error.reasonLength), "not well-formed (invalid token)");
  EXPECT_EQ(error.line, 12u);
  EXPECT_EQ(error.position, 345u);
  // The text ends in "pos 345": two characters fewer leave "pos 3", still the full form, and three
  // fewer leave no digit, which is refused.
  EXPECT_EQ(flt_xml_read_parse_error(message, static_cast<size_t>(length) - 2, &error), 1)
      << "a shorter position is still a position";
  EXPECT_EQ(error.position, 3u);
  EXPECT_EQ(flt_xml_read_parse_error(message, static_cast<size_t>(length) - 3, &error), 0);
  // A null text or a null result is answered with 0, the same as a text of the wrong form.
  EXPECT_EQ(flt_xml_read_parse_error(nullptr, 0, &error), 0);
  EXPECT_EQ(flt_xml_read_parse_error(message, static_cast<size_t>(length), nullptr), 0);
}

}  // namespace
