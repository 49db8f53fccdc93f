// fltxml as people run it every day, and as a hostile user would: the modes,
// errors as FILE:LINE:COLUMN with expat's column, -r, a readable listing,
// names and text that cannot control a terminal, checked writes, and inputs,
// logs and style files that are no regular files.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "module/support/conversion.h"
#include "support/tool_hazard.h"
#include "support/tool_run.h"

namespace {

using tooltest::containsInOrder;
using tooltest::example;
using tooltest::Hazard;
using tooltest::HazardFile;
using tooltest::linesOf;
using tooltest::runTool;

const std::string kStyle = example("style");

// doc is a std::string because one case holds zero bytes. The name is more than a label: "utf16"
// in it makes the test leave out the --lines delivery.
struct ErrorCase {
  std::string name;
  std::string doc;   // bytes of the document
  std::string line;  // standard error after "FILE:"
};

class ErrorLineTest : public testing::TestWithParam<ErrorCase> {};

// The line and column are those that expat (and so xmlwf) gives: columns
// count characters from 0, a UTF-8 sequence or a UTF-16 surrogate pair once.
TEST_P(ErrorLineTest, IsFileLineColumnAsXmlwfPrintsIt) {
  const ErrorCase& c = GetParam();
  convtest::TempDir dir;
  const std::string path = dir.write("doc.xml", c.doc).string();
  for (const std::vector<std::string>& delivery : std::vector<std::vector<std::string>>{
           {}, {"--chunks", "3"}, {"--lines"}, {"--whole"}, {"--file"}}) {
    std::vector<std::string> args = delivery;
    args.push_back(path);
    if (c.name.find("utf16") != std::string::npos && !delivery.empty() &&
        delivery[0] == "--lines") {
      continue;  // lines are split at byte 10
    }
    const tooltest::ToolResult run = runTool(args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, path + ":" + c.line + "\n") << delivery.size();
  }
  // Standard input gives the same position.
  const tooltest::ToolResult piped = runTool({"-"}, {}, c.doc);
  EXPECT_EQ(piped.err, "-:" + c.line + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Positions, ErrorLineTest,
    testing::Values(
        ErrorCase{"ascii", "<a>\n  <b></c></a>", "2:7: error: mismatched tag"},
        ErrorCase{"utf8", "<a>\xc3\xa9\xc3\xa9</b>", "1:7: error: mismatched tag"},
        ErrorCase{"crlf", "<a>\r\nxy</b>", "2:4: error: mismatched tag"},
        ErrorCase{"four_byte", "<a>\r\n\xf0\x9f\x98\x80</b>", "2:3: error: mismatched tag"},
        ErrorCase{"latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xe9\xe9</b>",
                  "1:50: error: mismatched tag"},
        ErrorCase{"utf16_pair", std::string("\xfe\xff\0<\0a\0>\xd8\x3d\xde\x00\0<\0/\0b\0>", 20),
                  "1:7: error: mismatched tag"},
        // UTF-32, which the filter reads recoded: a unit is a character.
        ErrorCase{"utf32_le_mark",
                  std::string("\xff\xfe\0\0<\0\0\0a\0\0\0>\0\0\0\xe9\0\0\0\0\xf6\x01\0"
                              "<\0\0\0/\0\0\0b\0\0\0>\0\0\0",
                              40),
                  "1:8: error: mismatched tag"},
        ErrorCase{"utf32_be",
                  std::string("\0\0\0<\0\0\0a\0\0\0>\0\0\0\n\0\0\0\xe9\0\x01\xf6\0"
                              "\0\0\0<\0\0\0/\0\0\0b\0\0\0>",
                              40),
                  "2:4: error: mismatched tag"},
        // An element left open is found past the document's bytes, after what
        // the filter adds at its end: it is placed at the end, as xmlwf does.
        ErrorCase{"unclosed", "<doc><p>x</p>\n", "2:0: error: no element found"},
        ErrorCase{"unclosed_last_line", "<doc><p>x</p>", "1:13: error: no element found"},
        ErrorCase{"unclosed_crlf", "<doc>\r\n", "2:0: error: no element found"},
        ErrorCase{"unclosed_utf8", "<doc>\xc3\xa9", "1:6: error: no element found"},
        ErrorCase{"empty", "", "1:0: error: no element found"},
        // A byte that is no UTF-8 in a document that declares no encoding: the
        // hint says how to name one. Not for a declared one, nor for a whole
        // UTF-8 character that may not stand there.
        ErrorCase{"invalid_byte", "<a>\xc3</a>",
                  "1:3: error: not well-formed (invalid token); not UTF-8: declare its encoding, "
                  "e.g. <?xml version=\"1.0\" encoding=\"windows-1252\"?>"},
        ErrorCase{"latin_undeclared", "<d>\ncaf\xe9 au lait</d>\n",
                  "2:3: error: not well-formed (invalid token); not UTF-8: declare its encoding, "
                  "e.g. <?xml version=\"1.0\" encoding=\"windows-1252\"?>"},
        ErrorCase{"declared_utf8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><d>caf\xe9</d>",
                  "1:44: error: not well-formed (invalid token)"},
        ErrorCase{"declared_other", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><d>\x81</d>",
                  "1:48: error: not well-formed (invalid token)"},
        ErrorCase{"utf8_not_a_name", "<a>\n<\xc2\xa0/></a>",
                  "2:1: error: not well-formed (invalid token)"},
        // An encoding that cannot be read is named, with the reason.
        ErrorCase{"stateful", "<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?>\n<d>x</d>\n",
                  "1:30: error: unsupported encoding ISO-2022-JP (stateful)"}),
    convtest::CaseName());

// In a multi-byte encoding a column counts characters, however many bytes
// each has; where the system can tell their lengths (not on Windows, where
// the tool counts bytes).
TEST(ErrorLineTest, ColumnsCountCharactersOfAMultiByteEncoding) {
#ifdef _WIN32
  GTEST_SKIP() << "the tool counts bytes on Windows";
#endif
  const struct {
    const char* encoding;
    std::string body;  // two characters of two bytes, then a mismatched end tag
  } cases[] = {
      {"Shift_JIS", "\x93\xfa\x96\x7b"},
      {"EUC-JP", "\xc6\xfc\xcb\xdc"},
      {"Big5", "\xa4\xe9\xa5\xbb"},
  };
  convtest::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    const std::string declaration =
        std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding + "\"?>";
    const std::string path = dir.write("doc.xml", declaration + "\n<a>" + c.body + "</b>").string();
    const tooltest::ToolResult run = runTool({path});
    EXPECT_EQ(run.err, path + ":2:7: error: mismatched tag\n");
  }
}

// The whole of standard error is compared, so the order is fixed as well: the filter's message,
// then the tool's position line, then the return code.
TEST(ErrorLineTest, VerboseAddsTheFiltersOwnMessage) {
  const std::string doc = example("broken.xml");
  const tooltest::ToolResult run = runTool({"-v", "-q", doc});
  EXPECT_EQ(run.err,
            doc + ": level 2: XML parser callback() - mismatched tag at line 6, pos 196\n" + doc +
                ":6:2: error: mismatched tag\n" + doc +
                ": TstrService returned -2 (bad argument, refused request or parse error)\n");
}

struct FileCase {
  std::string name;
  std::string what;  // "dir", "fifo", "device", "missing", "unreadable"
  std::vector<std::string> args;
  std::string says;  // standard error after "NAME: "; for a FIFO or device, after its kind
};

class FileProblemTest : public testing::TestWithParam<FileCase> {};

// Inputs that are no regular files are refused at once, with the reason; the
// documents around them are converted.
TEST_P(FileProblemTest, FailsThatDocumentWithTheReason) {
  const FileCase& c = GetParam();
  convtest::TempDir dir;
  std::string name = (dir.path() / "x").string();
  if (c.what == "dir") std::filesystem::create_directory(name);
  std::unique_ptr<HazardFile> hazard;
  if (c.what == "fifo") hazard = std::make_unique<HazardFile>(Hazard::kFifo, name);
  if (c.what == "device") hazard = std::make_unique<HazardFile>(Hazard::kDevice, name);
  if (c.what == "unreadable") hazard = std::make_unique<HazardFile>(Hazard::kUnreadable, name);
  if (hazard != nullptr) {
    if (!hazard->skipReason().empty()) GTEST_SKIP() << hazard->skipReason();
    name = hazard->path();
  }
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"-q", example("book.xml"), name, example("article.xml")});
  const tooltest::ToolResult run = runTool(args);
  EXPECT_EQ(run.exitCode, 1);
  const std::string says = hazard != nullptr && !hazard->refusedAs().empty()
                               ? "is not a regular file (" + hazard->refusedAs() + ")"
                               : c.says;
  EXPECT_EQ(run.err, name + ": " + says + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, FileProblemTest,
    testing::Values(
        FileCase{"directory", "dir", {}, "is a directory (use -r)"},
        FileCase{"fifo", "fifo", {}, ""}, FileCase{"fifo_file_token", "fifo", {"--file"}, ""},
        FileCase{"device", "device", {}, ""},
        FileCase{
            "missing_file_token", "missing", {"--file"}, "cannot open: No such file or directory"},
        FileCase{"unreadable", "unreadable", {}, "cannot open: Permission denied"}),
    convtest::CaseName());

// "b" is written before "a", so the order of the output cannot come from the order of creation. By
// default the .txt and .xhtml files are passed over, which leaves two lines.
TEST(RecursiveTest, ConvertsMatchingFilesInSortedOrder) {
  convtest::TempDir dir;
  dir.write("b/two.xml", "<two/>");
  dir.write("a/one.xml", "<one/>");
  dir.write("a/skip.txt", "<skip/>");
  dir.write("c/three.xhtml", "<three/>");
  const std::string top = dir.path().string();
  const auto under = [&dir](const char* folder, const char* file) {
    return (dir.path() / folder / file).string();
  };
  const tooltest::ToolResult run = runTool({"--count", "-r", top});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> lines = linesOf(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[0].rfind(under("a", "one.xml") + ": converted", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind(under("b", "two.xml") + ": converted", 0), 0u) << lines[1];
  // --include takes the place of the default pattern and does not add to it: one line comes back
  // for three.xhtml and none for the two .xml files.
  const tooltest::ToolResult other = runTool({"--count", "-r", "--include", "*.xhtml", top});
  EXPECT_EQ(linesOf(other.out).size(), 1u);
  EXPECT_EQ(other.out.rfind(under("c", "three.xhtml") + ": converted", 0), 0u) << other.out;
}

TEST(ModesTest, CountGivesStatusAndTokensByKind) {
  const tooltest::ToolResult run =
      runTool({"--style", kStyle, "--count", example("article.xml"), example("broken.xml")});
  EXPECT_EQ(run.exitCode, 1);
  const std::vector<std::string> lines = linesOf(run.out);
  ASSERT_EQ(lines.size(), 2u);
  // The counts are those of the listing.
  const tooltest::ToolResult listing = runTool({"--style", kStyle, example("article.xml")});
  std::size_t zones = 0;
  // The listing has a line for each token, so its length must equal the total and its lines
  // beginning with "zone" the zone figure. A listing of 10 lines, 4 of them zone lines, would ask
  // for "10 tokens: zone 4 attr ".
  for (const std::string& line : linesOf(listing.out)) zones += line.rfind("zone", 0) == 0 ? 1 : 0;
  EXPECT_EQ(lines[0].rfind(example("article.xml") + ": converted, " +
                               std::to_string(linesOf(listing.out).size()) + " tokens: zone " +
                               std::to_string(zones) + " attr ",
                           0),
            0u)
      << lines[0];
  EXPECT_EQ(lines[1].rfind(example("broken.xml") + ": failed, ", 0), 0u);
}

// Tokens by kind, as --count and the summary give them, are those of the
// listing, whether the form reads the tokens (the listing with --summary) or
// not (--count, -q): each made token counted once.
TEST(ModesTest, CountsByKindAreTheListingsInEveryForm) {
  const std::vector<std::string> docs = {example("article.xml"), example("book.xml")};
  const std::vector<std::string> kinds = {"zone", "attr", "markup", "text",
                                          "para", "sent", "field",  "eof"};
  // "kind N ..." for the first `upTo` kinds.
  const auto kindsLine = [&kinds](const std::vector<std::size_t>& counts, std::size_t upTo) {
    std::string line;
    for (std::size_t i = 0; i < upTo; ++i) {
      line += (i == 0 ? "" : " ") + kinds[i] + " " + std::to_string(counts[i]);
    }
    return line;
  };
  std::vector<std::size_t> all(kinds.size());
  std::vector<std::string> countTails;  // what --count gives after "tokens: "
  for (const std::string& doc : docs) {
    const tooltest::ToolResult listing = runTool({"--style", kStyle, doc});
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    std::vector<std::size_t> counts(kinds.size());
    for (const std::string& line : linesOf(listing.out)) {
      const auto at =
          std::find(kinds.begin(), kinds.end(), line.substr(0, line.find_first_of(" +-")));
      if (at != kinds.end()) ++counts[static_cast<std::size_t>(at - kinds.begin())];
    }
    for (std::size_t i = 0; i < kinds.size(); ++i) all[i] += counts[i];
    countTails.push_back(kindsLine(counts, kinds.size() - 1));
  }
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_NE(all[i], 0u) << kinds[i];

  std::vector<std::string> countArgs = {"--style", kStyle, "--count"};
  countArgs.insert(countArgs.end(), docs.begin(), docs.end());
  const std::vector<std::string> countLines = linesOf(runTool(countArgs).out);
  ASSERT_EQ(countLines.size(), docs.size());
  for (std::size_t d = 0; d < docs.size(); ++d) {
    const std::size_t tail = countLines[d].find("tokens: ");
    ASSERT_NE(tail, std::string::npos) << countLines[d];
    EXPECT_EQ(countLines[d].substr(tail + 8), countTails[d]) << countLines[d];
  }
  const std::string summaryLine = "fltxml: tokens by kind: " + kindsLine(all, kinds.size());
  for (const std::vector<std::string>& form : std::vector<std::vector<std::string>>{
           {"-q", "--summary"}, {"--summary"}, {"--count", "--summary"}, {"--json", "--summary"}}) {
    std::vector<std::string> args = {"--style", kStyle};
    args.insert(args.end(), form.begin(), form.end());
    args.insert(args.end(), docs.begin(), docs.end());
    const tooltest::ToolResult run = runTool(args);
    EXPECT_TRUE(containsInOrder(linesOf(run.err), {summaryLine})) << form[0] << "\n" << run.err;
  }
}

TEST(ModesTest, QuietPrintsNothingButErrorsAndTheSummary) {
  const tooltest::ToolResult run = runTool(
      {"--style", kStyle, "-q", "--summary", example("article.xml"), example("broken.xml")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(
      containsInOrder(linesOf(run.err), {example("broken.xml") + ":6:2: error: mismatched tag"}));
  EXPECT_NE(run.err.find("fltxml: 2 documents (1 converted, 1 failed)"), std::string::npos);
}

// One document shows several rules. --text drops the noindex content and joins "A", " b " and the
// last t; --fields joins repeated values of a field with "<>"; --json-docs keeps them as an array.
// Zones nest, so d stands at the top with the three marked elements, noindex included, as its
// children.
TEST(ModesTest, TextAndFieldsSayWhatTheIndexReads) {
  convtest::TempDir dir;
  dir.write("style/style.xml",
            "<style.xml><field xmltag=\"t\"/><noindex xmltag=\"code\"/></style.xml>");
  const std::string doc =
      dir.write("d.xml", "<d><t>A</t> b <code>hidden</code><t>C\xc3\xa9</t></d>").string();
  const std::string style = (dir.path() / "style").string();
  const tooltest::ToolResult text = runTool({"--style", style, "--text", doc});
  EXPECT_EQ(text.out, "A b C\xc3\xa9\n");
  const tooltest::ToolResult fields = runTool({"--style", style, "--fields", doc});
  EXPECT_EQ(fields.out, "t=A<>C\xc3\xa9\n");
  const tooltest::ToolResult docs = runTool({"--style", style, "--json-docs", doc});
  const nlohmann::json object = nlohmann::json::parse(docs.out);
  EXPECT_EQ(object.at("status"), "converted");
  EXPECT_TRUE(object.at("error").is_null());
  EXPECT_EQ(object.at("fields").at("t"), nlohmann::json::array({"A", "C\xc3\xa9"}));
  EXPECT_EQ(object.at("text"), "A b C\xc3\xa9");
  EXPECT_EQ(object.at("zones").at(0).at("name"), "d");
  EXPECT_EQ(object.at("zones").at(0).at("zones").size(), 3u);  // t, NoIndex, t
}

TEST(ModesTest, FailedDocumentsCarryTheirErrorInJson) {
  const std::string doc = example("broken.xml");
  // With --json each line is a record of its own. The filter may hand out tokens before it meets
  // the bad tag, so the error is looked for in the last record.
  const nlohmann::json record = nlohmann::json::parse(linesOf(runTool({"--json", doc}).out).back());
  EXPECT_EQ(record.at("kind"), "error");
  EXPECT_EQ(record.at("message"), "mismatched tag");
  EXPECT_EQ(record.at("line"), 6);
  EXPECT_EQ(record.at("column"), 2);
  EXPECT_EQ(record.at("filter_message"),
            "XML parser callback() - mismatched tag at line 6, pos 196");
  const nlohmann::json object = nlohmann::json::parse(runTool({"--json-docs", doc}).out);
  EXPECT_EQ(object.at("status"), "failed");
  EXPECT_EQ(object.at("error").at("column"), 2);
}

struct ShownCase {
  std::string name;
  std::string bytes;  // what the echo module makes a text of
  std::string shown;  // the listing line
};

class ReadableListingTest : public testing::TestWithParam<ShownCase> {};

// Valid UTF-8 is printed as it is; controls, C1 and bidi controls and
// invalid bytes are escaped, so no text can move the cursor or reorder a line.
TEST_P(ReadableListingTest, EscapesOnlyWhatCouldControlTheTerminal) {
  convtest::TempDir dir;
  const std::string path = dir.write("doc.bin", GetParam().bytes).string();
  const tooltest::ToolResult run = runTool({"--module", ECHO_FILTER, path});
  EXPECT_EQ(linesOf(run.out).at(0), "text \"" + GetParam().shown + "\"");
  const tooltest::ToolResult outline = runTool({"--module", ECHO_FILTER, "--outline", path});
  EXPECT_EQ(outline.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(outline.out.find("\xe2\x80\xae"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadableListingTest,
    testing::Values(ShownCase{"utf8", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac",
                              "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"},
                    ShownCase{"escape", "a\x1b]0;x\x07", "a\\x1b]0;x\\x07"},
                    ShownCase{"c1",
                              "a\xc2\x9b"
                              "2J",
                              "a\\u009b2J"},
                    ShownCase{"bidi", "x\xe2\x80\xaey", "x\\u202ey"},
                    ShownCase{"invalid", "caf\xe9", "caf\\xe9"},
                    ShownCase{"quote", "\"\\", "\\\"\\\\"},
                    // Plain runs are read a word of eight bytes at
                    // a time: escapes at each place within a word.
                    ShownCase{"words",
                              "01234567\"9abcdef\\h\x7f"
                              "klmnopqrs\x1f"
                              "0123456789abc\xc3\xa9"
                              "defghijk\xe2\x80\xae",
                              "01234567\\\"9abcdef\\\\h\\x7fklmnopqrs\\x1f"
                              "0123456789abc\xc3\xa9"
                              "defghijk\\u202e"},
                    // Long texts are shown in pieces: a character or
                    // a broken sequence across a cut is shown whole.
                    ShownCase{"long",
                              std::string(1023, 'a') + "\xc3\xa9" + std::string(1021, 'b') +
                                  "\xe2\x80z" + std::string(2000, 'c') + "\x01",
                              std::string(1023, 'a') + "\xc3\xa9" + std::string(1021, 'b') +
                                  "\\xe2\\x80z" + std::string(2000, 'c') + "\\x01"}),
    convtest::CaseName());

TEST(HostileNameTest, IsEscapedInMessagesAndKeptInJson) {
  if (!tooltest::kNamesAreBytes) GTEST_SKIP() << "file names on this system hold no such bytes";
  convtest::TempDir dir;
  const std::string name = (dir.path() / "evil\x1b]0;pwned\x07\n\xe2\x80\xae.xml").string();
  dir.write(std::filesystem::path(name).filename().string(), "<a></b>");
  const tooltest::ToolResult run = runTool({"-q", name});
  // A raw line break in the name would split the message in two, so a single line shows that it
  // was escaped.
  ASSERT_EQ(linesOf(run.err).size(), 1u) << run.err;
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
  EXPECT_NE(run.err.find("evil\\x1b]0;pwned\\x07\\n\\u202e.xml:1:5: error: mismatched tag"),
            std::string::npos)
      << run.err;
  // A name that is not UTF-8 goes into JSON as its texts do.
  const std::string latin1 = dir.write("caf\xe9.xml", "<a/>").string();
  const tooltest::ToolResult json = runTool({"--json", latin1});
  EXPECT_EQ(json.exitCode, 0) << json.err;
  // The parser throws on text that is not valid UTF-8, so reading the record already shows that
  // the byte e9 of the name was not written raw.
  const nlohmann::json first = nlohmann::json::parse(linesOf(json.out).at(0));
  EXPECT_TRUE(first.at("file_latin1").get<bool>());
}

struct OutputCase {
  std::string name;
  tooltest::ToolOutput output;
  std::string says;  // standard error
};

class FailedOutputTest : public testing::TestWithParam<OutputCase> {};

// A standard output that cannot be written stops the run with the reason;
// a closed one never becomes a file the tool or the filter opens.
TEST_P(FailedOutputTest, StopsTheRunWithTheReason) {
  // Two documents are given and one message is expected, so the run must not go on to report the
  // same failure again.
  const tooltest::ToolResult run =
      runTool({example("book.xml"), example("article.xml")}, {}, {}, GetParam().output);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, GetParam().says);
}

// Writing to a pipe without a reader raises SIGPIPE on POSIX, which by default ends the process
// with no message. The exit code 1 and the text for EPIPE therefore ask that the tool sees the
// failed write itself.
INSTANTIATE_TEST_SUITE_P(
    Outputs, FailedOutputTest,
    testing::Values(OutputCase{"closed", tooltest::ToolOutput::kClosed,
                               "fltxml: standard output: Bad file descriptor\n"},
                    OutputCase{"no_reader", tooltest::ToolOutput::kNoReader,
                               "fltxml: standard output: Broken pipe\n"}),
    convtest::CaseName());

// An empty file of this name in the working directory is enough to switch the filter's log on. The
// tool warns and goes on: the exit code is 0, but -j 2 is reduced to one stream.
TEST(DebugLogSafetyTest, ALeftoverLogIsNamed) {
  convtest::TempDir dir;
  dir.write("fx_260kq.log", "");
  const tooltest::ToolResult run =
      runTool({"-q", "-j", "2", example("book.xml"), example("article.xml")}, dir.path().string());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.err.find("fx_260kq.log exists, so the filter writes its debug log"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("converting on one stream"), std::string::npos) << run.err;
}

TEST(DebugLogSafetyTest, ALinkIsRefused) {
  convtest::TempDir dir;
  const std::string target = dir.write("precious", "keep me").string();
  const HazardFile link(Hazard::kLinkToTarget, (dir.path() / "fx_260kq.log").string(), target);
  if (!link.skipReason().empty()) GTEST_SKIP() << link.skipReason();
  // Both ways to a log are tried, the file found in place and the file asked for with --log. The
  // target is read back after each run, because a run that followed the link would have written
  // into it.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-q", example("book.xml")}, {"--log", "-q", example("book.xml")}}) {
    const tooltest::ToolResult refused = runTool(args, dir.path().string());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("is a symbolic link"), std::string::npos) << refused.err;
    EXPECT_EQ(tooltest::readFile(target), "keep me");
  }
}

TEST(DebugLogSafetyTest, IsPrivateAndSaysWhenTheModuleWroteNone) {
  convtest::TempDir dir;
  const tooltest::ToolResult run =
      runTool({"--log", "-q", example("book.xml")}, dir.path().string());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const tooltest::ToolResult echo =
      runTool({"--log", "-q", "--module", ECHO_FILTER, example("book.xml")}, dir.path().string());
  EXPECT_NE(echo.err.find("the filter wrote no debug log"), std::string::npos) << echo.err;
  std::string skip;
  // This check comes last because it can skip, and a skip returns from the test: the expectations
  // above have been evaluated by then.
  const bool ownerOnly = tooltest::isOwnerOnly((dir.path() / "fx_260kq.log").string(), &skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  EXPECT_TRUE(ownerOnly);
}

struct StyleCase {
  std::string name;
  std::string what;  // "fifo", "unreadable", "loop"
  std::string says;
};

class StyleFileTest : public testing::TestWithParam<StyleCase> {};

// A style.xml that is there but cannot be read stops the run; it is never
// taken for a missing one, and never opened when it is a pipe.
TEST_P(StyleFileTest, IsAnErrorNotAMissingFile) {
  convtest::TempDir dir;
  const std::string file = (dir.path() / "style.xml").string();
  // A value of what other than "fifo" or "loop" is treated as "unreadable", so a new kind needs
  // its own branch here.
  const Hazard hazard = GetParam().what == "fifo"   ? Hazard::kFifo
                        : GetParam().what == "loop" ? Hazard::kSelfLink
                                                    : Hazard::kUnreadable;
  const HazardFile made(hazard, file);
  if (!made.skipReason().empty()) GTEST_SKIP() << made.skipReason();
  // A named pipe has a name of its own, not one in the style folder.
  if (made.path() != file) GTEST_SKIP() << "a style folder cannot hold a " << GetParam().what;
  // The same file is reached by a conversion and by --rules, which is given no document. Both must
  // name style.xml itself, not just its folder.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--style", dir.path().string(), example("book.xml")},
                                             {"--rules", dir.path().string()}}) {
    const tooltest::ToolResult run = runTool(args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(file + ": " + GetParam().says), std::string::npos) << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, StyleFileTest,
    testing::Values(StyleCase{"fifo", "fifo", "is not a regular file (a FIFO)"},
                    StyleCase{"loop", "loop", "cannot open: Too many levels of symbolic links"},
                    StyleCase{"unreadable", "unreadable", "cannot open: Permission denied"}),
    convtest::CaseName());

TEST(ParallelMemoryTest, LargeDocumentsKeepInputOrderThroughTemporaryFiles) {
  // Documents whose listing is larger than what a slot holds in memory.
  convtest::TempDir dir;
  std::string big = "<d>";
  for (int i = 0; i < 40000; ++i) big += "<p>" + std::to_string(i) + "</p>";
  big += "</d>";
  std::vector<std::string> args = {"-j", "3"};
  for (int i = 0; i < 4; ++i)
    args.push_back(dir.write("d" + std::to_string(i) + ".xml", big).string());
  const tooltest::ToolResult parallel = runTool(args);
  // Index 1 holds the value after -j, so the pair has to stay at the front of the list.
  args[1] = "1";
  const tooltest::ToolResult serial = runTool(args);
  EXPECT_EQ(parallel.exitCode, 0) << parallel.err;
  // Guards the premise: more than 4 MiB for four documents means over 1 MiB on average. With less
  // output the test could pass without reaching the temporary files.
  EXPECT_GT(parallel.out.size(), std::size_t{4} << 20);
  EXPECT_EQ(parallel.out, serial.out);
}

}  // namespace
