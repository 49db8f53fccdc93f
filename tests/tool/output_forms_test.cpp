// The three output forms on the bundled examples: the listing is the host
// library's rendering of what the filter made, the rules show in it, the JSON
// objects say the same as the listing and keep every byte, and the outline
// nests the zones with their text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "module/support/conversion.h"
#include "support/tool_run.h"

namespace {

using tooltest::containsInOrder;
using tooltest::example;
using tooltest::linesOf;
using tooltest::runTool;

const std::string kStyle = example("style");

struct ExampleCase {
  std::string name;
  std::string doc;
};

class ListingTest : public testing::TestWithParam<ExampleCase> {};

// The tool's listing and reports are what the host library records for the
// same document, rules and delivery.
TEST_P(ListingTest, IsTheHostLibraryRendering) {
  const std::string path = example(GetParam().doc);
  convtest::Converter converter(tooltest::readFile(kStyle + "/style.xml"));
  const int16_t status = converter.service(tstrhost::deliverWhole(tooltest::readFile(path)));

  const tooltest::ToolResult run = runTool({"--style", kStyle, "--ascii", "-v", path});
  EXPECT_EQ(run.out, tooltest::quoteMarkup(tstrhost::renderTokens(converter.stream().tokens())));
  EXPECT_EQ(run.exitCode, status == 0 ? 0 : 1) << run.err;
  for (const tstrhost::ErrorRecord& error : converter.driver().errors()) {
    const std::string line = path + ": level " + std::to_string(error.level) + ": " +
                             tstrhost::escapeBytes(error.message);
    EXPECT_NE(run.err.find(line + "\n"), std::string::npos) << line << "\n" << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, ListingTest,
                         testing::Values(ExampleCase{"article", "article.xml"},
                                         ExampleCase{"book", "book.xml"},
                                         ExampleCase{"cdata", "cdata.xml"},
                                         ExampleCase{"broken", "broken.xml"}),
                         convtest::CaseName());

struct RuleEffectCase {
  std::string name;
  std::string doc;
  std::vector<std::string> inOrder;  // lines that must appear in this order
  std::vector<std::string> absent;   // lines that must not appear
  std::string err;                   // a line expected on standard error, or empty
};

class RuleEffectTest : public testing::TestWithParam<RuleEffectCase> {};

// Every kind of rule in examples/style leaves its mark on the examples.
TEST_P(RuleEffectTest, ShowsInTheListing) {
  const RuleEffectCase& c = GetParam();
  const std::string path = example(c.doc);
  const tooltest::ToolResult run = runTool({"--style", kStyle, path});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> lines = linesOf(run.out);
  EXPECT_TRUE(containsInOrder(lines, c.inOrder)) << run.out;
  for (const std::string& line : c.absent) {
    EXPECT_EQ(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
  if (c.err.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_EQ(run.err, path + ": " + c.err + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, RuleEffectTest,
    testing::Values(
        RuleEffectCase{
            "article",
            "article.xml",
            {"zone+ article", "attr id=\"n-2041\"", "attr lang=\"en\"",
             "markup \"<article id=\\\"n-2041\\\" lang=\\\"en\\\">\"",
             // meta elements: a nested element with the content as text
             "zone+ meta", "attr name=\"author\"", "zone+ author", "text \"Ann Lee\"",
             "zone- author", "zone- meta",
             // zone with zonename, sentence after the end tag
             "zone+ Title", "markup \"<headline>\"", "text \"City library opens its archive\"",
             "zone- Title", "markup \"</headline>\"", "sent",
             // ignored em: its text stays; paragraph after the end tag of p
             "text \"The library put \"", "text \"forty thousand\"", "zone- p", "markup \"</p>\"",
             "para", "zone- article",
             // fields, newest first; override from index="override"
             "field published=\"2024-03-18\"",
             "field title=\"City library opens its archive\" override",
             "field keywords=\"archives, letters, library\"", "field author=\"Ann Lee\"", "eof"},
            {"zone+ em", "zone+ note", "text \"Check the figure with the press office.\"",
             "zone+ generator", "text \"NewsDesk 4.2\""},
            ""},
        RuleEffectCase{"book",
                       "book.xml",
                       {"zone+ book", "zone+ Title", "text \"Rivers of the North\"", "sent",
                        // paragraph before the start tag of chapter
                        "para", "zone+ Chapter", "attr n=\"1\"", "markup \"<chapter n=\\\"1\\\">\"",
                        "zone+ Title", "text \"Sources\"",
                        // noindex
                        "zone+ NoIndex", "zone+ code", "text \"flow = area * speed\"", "zone- code",
                        "markup \"</code>\"", "zone- NoIndex", "zone- Chapter", "zone- book",
                        "field author=\"Maria Sand\"",
                        "field title=\"Rivers of the North<>Sources<>Mouths\" override", "eof"},
                       {"zone+ chapter", "zone+ title"},
                       ""},
        RuleEffectCase{
            "cdata",
            "cdata.xml",
            {"text \"Caf\"", "text \"\xc3\xa9\"", "text \"&\"",
             // an internal entity stays a reference; an external one gives its name
             "markup \"&product;\"", "text \"licence.txt\"",
             // references inside CDATA are resolved by the filter
             // the listing prints UTF-8 as it is
             "text \"Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9"
             "e, caf\xc3\xa9 au lait "
             "\xc2\xa9 2024 \xc2\xa9 Le Bistro&hellip;\"",
             "zone+ NoIndex", "text \"<price currency=\\\"EUR\\\">4.50</price>\"", "eof"},
            {},
            "warning: Can not find entity reference for hellip."}),
    convtest::CaseName());

// The bytes of `key`, decoded from Latin-1 characters when flagged.
std::string bytesOf(const nlohmann::json& object, const std::string& key) {
  const std::string text = object.at(key).get<std::string>();
  if (!object.value(key + "_latin1", false)) return text;
  std::string bytes;
  const std::u32string points = [&text] {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
      const auto lead = static_cast<unsigned char>(text[i]);
      if (lead < 0x80) {
        out += lead;
        i += 1;
      } else {
        out += static_cast<char32_t>(((lead & 0x1f) << 6) |
                                     (static_cast<unsigned char>(text[i + 1]) & 0x3f));
        i += 2;
      }
    }
    return out;
  }();
  for (const char32_t point : points) {
    EXPECT_LT(point, 256u);
    bytes += static_cast<char>(point);
  }
  return bytes;
}

// One JSON object as the listing line that says the same.
std::string asListingLine(const nlohmann::json& object) {
  const std::string kind = object.at("kind").get<std::string>();
  const auto quoted = [&object](const std::string& key) {
    return "\"" + tstrhost::escapeBytes(bytesOf(object, key)) + "\"";
  };
  if (kind == "zone") {
    return std::string(object.at("end").get<bool>() ? "zone- " : "zone+ ") +
           tstrhost::escapeBytes(bytesOf(object, "name"));
  }
  if (kind == "attr")
    return "attr " + tstrhost::escapeBytes(bytesOf(object, "name")) + "=" + quoted("value");
  if (kind == "markup") return "markup " + quoted("text");
  if (kind == "text") return "text " + quoted("text");
  if (kind == "field") {
    return "field " + tstrhost::escapeBytes(bytesOf(object, "name")) + "=" + quoted("value") +
           (object.at("override").get<bool>() ? " override" : "");
  }
  if (kind == "pass") return "pass " + std::to_string(object.at("code").get<int>());
  return kind;
}

class JsonTest : public testing::TestWithParam<ExampleCase> {};

TEST_P(JsonTest, SaysWhatTheListingSays) {
  const std::string path = example(GetParam().doc);
  const tooltest::ToolResult listing = runTool({"--style", kStyle, "--ascii", path});
  const tooltest::ToolResult json = runTool({"--style", kStyle, "--json", path});
  EXPECT_EQ(json.exitCode, listing.exitCode);
  EXPECT_EQ(json.err, listing.err);
  std::string rebuilt;
  for (const std::string& line : linesOf(json.out)) {
    const nlohmann::json object = nlohmann::json::parse(line);
    EXPECT_EQ(object.at("file"), path);
    if (object.at("kind") == "error") continue;  // checked by the error tests
    rebuilt += asListingLine(object) + "\n";
  }
  EXPECT_EQ(rebuilt, listing.out);
}

INSTANTIATE_TEST_SUITE_P(Examples, JsonTest,
                         testing::Values(ExampleCase{"article", "article.xml"},
                                         ExampleCase{"book", "book.xml"},
                                         ExampleCase{"cdata", "cdata.xml"},
                                         ExampleCase{"broken", "broken.xml"}),
                         convtest::CaseName());

struct BytesCase {
  std::string name;
  std::string bytes;
  bool latin1;  // whether the JSON must flag the text as Latin-1 mapped
};

class EchoedBytesTest : public testing::TestWithParam<BytesCase> {};

// Through a module that echoes its input as one text token and one field, any
// bytes come back from the JSON, and the listing escapes them.
TEST_P(EchoedBytesTest, AreRecoverable) {
  const BytesCase& c = GetParam();
  convtest::TempDir dir;
  const std::string path = dir.write("doc.bin", c.bytes).string();

  const tooltest::ToolResult json = runTool({"--module", ECHO_FILTER, "--json", path});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const std::vector<std::string> lines = linesOf(json.out);
  ASSERT_EQ(lines.size(), 3u) << json.out;
  const nlohmann::json text = nlohmann::json::parse(lines[0]);
  const nlohmann::json field = nlohmann::json::parse(lines[1]);
  EXPECT_EQ(text.at("kind"), "text");
  EXPECT_EQ(text.value("text_latin1", false), c.latin1);
  EXPECT_EQ(bytesOf(text, "text"), c.bytes);
  EXPECT_EQ(field.at("kind"), "field");
  EXPECT_EQ(field.value("value_latin1", false), c.latin1);
  EXPECT_EQ(bytesOf(field, "value"), c.bytes);
  EXPECT_FALSE(field.at("override").get<bool>());

  const tooltest::ToolResult listing = runTool({"--module", ECHO_FILTER, "--ascii", path});
  EXPECT_EQ(linesOf(listing.out).at(0), "text \"" + tstrhost::escapeBytes(c.bytes) + "\"");
}

std::string everyByteButNul() {
  std::string bytes;
  for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(Bytes, EchoedBytesTest,
                         testing::Values(BytesCase{"ascii", "plain text\twith tab\n", false},
                                         BytesCase{"utf8",
                                                   "Gr\xc3\xbc\xc3\x9f"
                                                   "e \xe2\x82\xac \xf0\x9f\x98\x80",
                                                   false},
                                         BytesCase{"latin1", "caf\xe9", true},
                                         BytesCase{"cut_sequence", "ab\xe2\x82", true},
                                         BytesCase{"overlong", "\xc0\xaf", true},
                                         BytesCase{"surrogate", "\xed\xa0\x80", true},
                                         BytesCase{"every_byte", everyByteButNul(), true}),
                         convtest::CaseName());

// Lines are written in place in the output batch, and texts too long for a
// line's room go through the batch's string between a line's fixed words:
// over documents of short, long and very long texts whose listing fills
// several batches, every line comes out whole and in order.
TEST(ListingBatchTest, KeepsEveryLineWholeAndInOrder) {
  constexpr std::size_t kSizes[] = {3, 700, 1500, 5000, 0, 1023, 1025};
  constexpr int kDocuments = 70;
  convtest::TempDir dir;
  std::vector<std::string> args = {"--module", ECHO_FILTER};
  std::vector<std::string> expected;
  for (int i = 0; i < kDocuments; ++i) {
    const std::size_t size = kSizes[static_cast<std::size_t>(i) % std::size(kSizes)];
    const std::string bytes = std::string(size, static_cast<char>('a' + i % 26)) + "\t\"";
    const std::string name = "doc" + std::to_string(100 + i) + ".txt";
    args.push_back(dir.write(name, bytes).string());
    const std::string shown = std::string(size, static_cast<char>('a' + i % 26)) + "\\t\\\"";
    expected.push_back("== " + args.back());
    expected.push_back("text \"" + shown + "\"");
    expected.push_back("field bytes=\"" + shown + "\"");
    expected.push_back("eof");
  }
  const tooltest::ToolResult run = runTool(args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_GT(run.out.size(), std::size_t{2} * 64 * 1024);
  EXPECT_EQ(linesOf(run.out), expected);
}

TEST(OutlineTest, NestsZonesWithTheirTextThenFields) {
  const tooltest::ToolResult run =
      runTool({"--style", kStyle, "--outline", example("article.xml")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(containsInOrder(
      linesOf(run.out),
      {"article [id=\"n-2041\" lang=\"en\"]", "  head",
       "    meta [name=\"author\" content=\"Ann Lee\"]", "      author  \"Ann Lee\"",
       "    meta [name=\"generator\" content=\"NewsDesk 4.2\"]",
       "  Title  \"City library opens its archive\"", "  date  \"2024-03-18\"",
       "  p  \"The library put forty thousand letters online on Monday.\"",
       "  p  \"Readers can search them by name, place and year.\"", "fields:",
       "  published = \"2024-03-18\"", "  title = \"City library opens its archive\" (override)",
       "  keywords = \"archives, letters, library\"", "  author = \"Ann Lee\""}))
      << run.out;
}

struct OutlineCase {
  std::string name;
  std::string doc;
  std::vector<std::string> lines;  // the whole outline
};

class OutlineTextTest : public testing::TestWithParam<OutlineCase> {};

TEST_P(OutlineTextTest, ShowsEachZonesOwnTextShortened) {
  convtest::TempDir dir;
  const std::string path = dir.write("doc.xml", GetParam().doc).string();
  const tooltest::ToolResult run = runTool({"--outline", path});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(linesOf(run.out), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, OutlineTextTest,
    testing::Values(
        OutlineCase{
            "child_text_apart", "<p>one <b>x</b> two</p>", {"p  \"one two\"", "  b  \"x\""}},
        OutlineCase{"white_space_squeezed", "<d>\n  <p>a\n\n   b</p>\n</d>", {"d", "  p  \"a b\""}},
        OutlineCase{"long_text_cut",
                    "<p>" + std::string(30, 'a') + " " + std::string(40, 'b') + "</p>",
                    {"p  \"" + std::string(30, 'a') + " " + std::string(29, 'b') + "...\""}},
        OutlineCase{"cut_at_a_character",
                    "<p>" + std::string(59, 'a') + "\xc3\xa9\xc3\xa9</p>",
                    {"p  \"" + std::string(59, 'a') + "...\""}},
        OutlineCase{"empty_zone", "<d><e/></d>", {"d", "  e"}}),
    convtest::CaseName());

}  // namespace
