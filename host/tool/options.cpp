// options.cpp - the command line of fltxml, with a help text that explains
// every option with an example.
#include "options.h"

#include <CLI/CLI.hpp>

#include <array>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "help_format.h"

namespace fltxml {
namespace {

// Declares the options to CLI11, parses the command line into the caller's ToolOptions, and then
// checks what CLI11 cannot express. Most options are bound straight to their fields, while the
// flags that choose one of several forms go to local variables and are turned into enum values
// after parsing. Rules between options, such as exclusions and dependencies, are declared before
// the parse; rules on values and on combinations with standard input or the log are tested after
// it. A failure ends in a usage error with a one-line reason.
constexpr unsigned kMaxJobs = 256;

// CLI11 lists options whose group strings are equal under one heading, so these texts are both the
// key and the printed title.
constexpr const char kGroupConversion[] = "Conversion";
constexpr const char kGroupOutput[] = "Output (default: the listing)";
constexpr const char kGroupDelivery[] = "Delivery (how each document reaches the filter)";
constexpr const char kGroupRules[] = "Rules";
constexpr const char kGroupLog[] = "Debug log";
constexpr const char kGroupMany[] = "Many documents";
constexpr const char kGroupGeneral[] = "General";

constexpr const char kDescription[] =
    "fltxml - convert XML documents through the flt_xml filter and show the tokens\n"
    "that the index receives. Each FILE is one document: one TstrService call on\n"
    "one stream (or on -j N streams), after TstrInit with the style directory.\n";

// This text restates behaviour that lives in other places, such as the 60-byte limit of the
// outline, the JSON keys and the exit statuses. A change there needs a change here.
constexpr const char kFooter[] = R"(
LISTING (the default)
  One token a line: zone+ NAME, zone- NAME, attr NAME="VALUE", markup TEXT,
  text "TEXT", para, sent, field NAME="VALUE" [override], and the end token
  that the filter passes back: eof, eod or null; "pass K" is an upstream token
  of kind K passed on. Backslash, double quote, bytes below 0x20 and from 0x7f
  up are escaped (\n, \r, \t, \xHH). With several documents each one begins
  with a line "== FILE".

JSON LINES (--json)
  One object per token, each with the document's "file" and the "kind":
    {"file":"a.xml","kind":"zone","name":"doc","end":false}
    {"file":"a.xml","kind":"attr","name":"id","value":"7"}
    {"file":"a.xml","kind":"markup","text":"<doc id=\"7\">"}
    {"file":"a.xml","kind":"text","text":"Hello"}
    {"file":"a.xml","kind":"field","name":"title","value":"Hello","override":false}
    {"file":"a.xml","kind":"eof"}
  Kinds: zone, attr, markup, text, para, sent, field, eof, eod, null, pass and
  made (both with the numeric "code"). Texts that are valid UTF-8 are JSON
  strings as they are. Any other text stays recoverable: its string holds each
  byte as the character of the same number (Latin-1), and a flag named after
  the field with "_latin1" is added, e.g. "text_latin1":true. In Python,
  bytes(map(ord, obj["text"])) gives the bytes back.

OUTLINE (--outline)
  One line per zone, indented by nesting, with the zone's own text (white
  space squeezed, cut at 60 bytes with "..."), then one line per field.

ERRORS AND EXIT STATUS
  Every report of the filter's error callback goes to standard error as
  "FILE: level N: MESSAGE" (level 2: errors; level 4: an entity reference that
  cannot be resolved). A document fails when TstrService does not return 0
  (a parse error, a file that cannot be read); that is said on standard error
  too. Exit status: 0 when every document converted, 1 when any failed, 2 on
  wrong usage (with a one-line reason).

EXAMPLES
  fltxml --style examples/style examples/article.xml
  fltxml --style examples/style --outline examples/book.xml
  fltxml --style examples/style --json examples/cdata.xml
  fltxml --lines --end eod examples/broken.xml
  fltxml --rules examples/style
  fltxml -j 3 --style examples/style examples/*.xml
)";

// One line, whatever CLI11 put into its message.
std::string oneLine(std::string text) {
  // Line breaks become spaces and spaces at the end are dropped: "bad value\nsee help\n" gives
  // "bad value see help".
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A whole number of at least `minimum`, with a plain message otherwise.
CLI::Validator wholeNumber(unsigned long long minimum) {
  // CLI11 takes an empty string from a validator as acceptance and any other string as the error
  // message. The check looks at the text only; CLI11 converts it to the type of the bound field
  // separately.
  return CLI::Validator(
      [minimum](const std::string& text) -> std::string {
        std::size_t used = 0;
        unsigned long long value = 0;
        try {
          // Stops at the first character that is no digit and reports how far it came: "12x" gives
          // the value 12 with used at 2, and the comparison with the length of 3 refuses it. A
          // number too large for the type throws and is refused as well.
          value = std::stoull(text, &used);
        } catch (const std::exception&) {
          // Makes the length comparison below fail for any text that is not empty; empty text has
          // its own test.
          used = 0;
        }
        // The minus sign needs a test of its own, because stoull accepts "-1" and wraps it to the
        // largest value, which would pass the minimum.
        if (used != text.size() || text.empty() || text.front() == '-' || value < minimum) {
          return "'" + text + "' is not a whole number of at least " + std::to_string(minimum);
        }
        return {};
      },
      "", "");
}

struct EndName {
  std::string_view name;
  tstrhost::End end;
};

// Serves both the check of --end and the lookup after parsing, so a new entry is accepted and
// mapped at once. The type name and help text of --end are written out by hand and have to follow.
constexpr std::array<EndName, 3> kEnds = {{
    {"eof", tstrhost::End::kEofToken},
    {"eod", tstrhost::End::kEod},
    {"null", tstrhost::End::kNull},
}};

// The end named `name`; the option's check has let only these names through.
tstrhost::End endNamed(std::string_view name) {
  for (const EndName& entry : kEnds) {
    if (entry.name == name) return entry.end;
  }
  // Not reached with a checked name; it gives the same end as the default "eof".
  return tstrhost::End::kEofToken;
}

}  // namespace

ParseOutcome parseOptions(int argc, char** argv, ToolOptions* options, std::string* reason) {
  CLI::App app{kDescription, "fltxml"};
  app.footer(kFooter);
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_help_flag("-h,--help", "Print this help and exit. Example: fltxml --help");
  // Options bound through this reference write into the caller's struct. A field whose option is
  // absent keeps the default set in ToolOptions.
  ToolOptions& o = *options;
  auto* version = app.add_flag(
      "--version", o.version,
      "Print the version, the filter module that would be loaded (and why), its own "
      "version and driver table, and the expat it runs on; then exit. Exit status 1 when "
      "no usable module is found. Example: fltxml --version");

  // These flags are separate only until the parse is over; below they are folded into o.form and
  // o.delivery.
  bool json = false;
  bool outline = false;
  bool whole = false;
  bool lines = false;
  bool file = false;
  // CLI11 runs checks on values that were given, not on this default, so it must itself be a name
  // in kEnds.
  std::string end = "eof";

  auto* files = app.add_option("FILE", o.inputs,
                               "XML documents, converted in the order given; \"-\" reads "
                               "standard input. Example: fltxml doc.xml other.xml");
  files->type_name("FILE...");

  auto* style = app.add_option(
      "--style", o.styleDir,
      "Style directory: its style.xml gives the rules (TstrInit). A directory without "
      "style.xml converts without rules. Example: --style examples/style");
  // The directory is checked during parsing, so a relative path is still taken from the directory
  // the tool was started in.
  style->type_name("DIR")->check(CLI::ExistingDirectory)->group(kGroupConversion);
  auto* module = app.add_option(
      "--module", o.modulePath,
      "Filter module to load (default: the one FLTXML_MODULE names, else flt_xml.so next "
      "to fltxml, else the installed one, <bindir>/../<libdir>/flt_xml/flt_xml.so). The "
      "rule view uses the loader built into fltxml. "
      "Example: --module build/native/flt_xml.so");
  module->type_name("PATH")->check(CLI::ExistingFile)->group(kGroupConversion);

  auto* jsonFlag = app.add_flag("--json", json,
                                "Print JSON Lines, one object per token (see JSON LINES). "
                                "Example: --json | jq -r 'select(.kind==\"text\").text'");
  auto* outlineFlag = app.add_flag(
      "--outline", outline,
      "Print zones indented by nesting with their text shortened, then the fields. "
      "Example: --outline");
  // One call is enough, as CLI11 records an exclusion on both options.
  jsonFlag->excludes(outlineFlag)->group(kGroupOutput);
  outlineFlag->group(kGroupOutput);

  auto* wholeFlag = app.add_flag(
      "--whole", whole, "Deliver each document as one text token (the default). Example: --whole");
  auto* chunks = app.add_option(
      "--chunks", o.chunkSize,
      "Deliver each document in text tokens of N bytes, the last one shorter. "
      "Example: --chunks 64");
  // A chunk of 0 bytes would make no headway through a document, hence the minimum of 1.
  chunks->type_name("N")->check(wholeNumber(1));
  auto* linesFlag = app.add_flag(
      "--lines", lines,
      "Deliver one line token per line, without its line feed (the filter adds one after "
      "each line). Example: --lines");
  auto* fileFlag = app.add_flag(
      "--file", file,
      "Deliver one file token naming the document: the filter reads the file itself. "
      "Example: --file --offset 39 --count 120");
  // Any two of these four together are a usage error. That is what lets the choice of o.delivery
  // below test them in any order. A fifth way of delivery belongs in this list too.
  const std::array<CLI::Option*, 4> deliveries{wholeFlag, chunks, linesFlag, fileFlag};
  for (CLI::Option* one : deliveries) {
    for (CLI::Option* other : deliveries) {
      if (one != other) one->excludes(other);
    }
    one->group(kGroupDelivery);
  }
  auto* offset = app.add_option("--offset", o.offset,
                                "With --file: start reading at byte N. Example: --offset 39");
  // Without --file this option is refused instead of being ignored. Zero is allowed and means the
  // start of the file.
  offset->type_name("N")->check(wholeNumber(0))->needs(fileFlag)->group(kGroupDelivery);
  auto* count = app.add_option(
      "--count", o.count, "With --file: read N bytes (0: to the end). Example: --count 120");
  // Zero is allowed here because it stands for reading to the end.
  count->type_name("N")->check(wholeNumber(0))->needs(fileFlag)->group(kGroupDelivery);
  std::vector<std::string> endNames;
  endNames.reserve(std::size(kEnds));
  for (const EndName& entry : kEnds) endNames.emplace_back(entry.name);
  auto* endOption = app.add_option(
      "--end", end,
      "How each document ends: eof (an end-of-input token: the final parse, so an "
      "unfinished document is an error), eod (an end-of-document token: no final parse), "
      "null (a null token, like eof). Example: --end eod");
  endOption->type_name("eof|eod|null")->check(CLI::IsMember(endNames))
      ->group(kGroupDelivery);

  auto* rules = app.add_option(
      "--rules", o.rulesDir,
      "Show the rules that the loader builds from DIR/style.xml (each list newest first) "
      "and a warning for every rule element passed over, with its line; no documents. "
      "Exit status 1 when the load fails or drops the rules. Example: --rules examples/style");
  rules->type_name("DIR")->check(CLI::ExistingDirectory)->group(kGroupRules);

  auto* logFlag = app.add_flag(
      "--log", o.log,
      "Enable the filter's debug log: fx_260kq.log is created in the log directory, the "
      "run takes place there (file names are resolved first), and standard error says where "
      "the log went. Not with -j: every new stream begins the log again. Example: --log");
  auto* logDir = app.add_option(
      "--log-dir", o.logDir,
      "With --log: the directory of the log (default: the current one). "
      "Example: --log --log-dir /tmp");
  logDir->type_name("DIR")->check(CLI::ExistingDirectory)->needs(logFlag)->group(kGroupLog);
  logFlag->group(kGroupLog);

  auto* jobs = app.add_option(
      "-j,--jobs", o.jobs,
      "Convert on N streams in parallel, one thread each, sharing one driver; output stays "
      "in input order, a summary follows. Example: -j 4 docs/*.xml");
  // The first check words the message for text that is no whole number or is below 1; the second
  // sets the ceiling: 300 passes the first and is refused by the second.
  jobs->type_name("N")->check(wholeNumber(1))->check(CLI::Range(1u, kMaxJobs))->group(kGroupMany);
  auto* summary = app.add_flag(
      "--summary", o.summary,
      "At the end, print documents, bytes, tokens by kind, time and throughput on standard "
      "error. Example: --summary");

  summary->group(kGroupMany);
  // The help option was made by set_help_flag, so it has to be fetched from the app to be put in a
  // group.
  app.get_help_ptr()->group(kGroupGeneral);
  version->group(kGroupGeneral);

  // The rule view converts nothing, so each option that only matters to a conversion is refused
  // beside it. --log, --log-dir and --version are not in the list and may be combined with
  // --rules. A new conversion option should be added here.
  for (CLI::Option* conversion :
       {files, style, module, jsonFlag, outlineFlag, wholeFlag, chunks, linesFlag, fileFlag, offset,
        count, endOption, jobs, summary}) {
    rules->excludes(conversion);
  }

  try {
    // CLI11 reports help and errors by throwing. CallForHelp derives from ParseError, so its
    // handler has to stand first, or asking for help would end as a usage error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // CLI11 puts two blank lines between groups; one is enough.
    std::string help = app.help();
    // The search starts over after each removal, so longer runs shrink too: four line feeds become
    // three, then two, which is one blank line.
    for (std::size_t at; (at = help.find("\n\n\n")) != std::string::npos;) help.erase(at, 1);
    std::cout << help;
    return ParseOutcome::kExit;
  } catch (const CLI::ParseError& error) {
    *reason = oneLine(error.what());
    return ParseOutcome::kUsageError;
  }

  o.form = json ? OutputForm::kJson : outline ? OutputForm::kOutline : OutputForm::kListing;
  // The chunk size has no flag of its own, so the option's count tells whether it was given.
  // --whole needs no test, being what remains when the other three are absent.
  o.delivery = chunks->count() > 0 ? Delivery::kChunks
               : lines              ? Delivery::kLines
               : file               ? Delivery::kFile
                                    : Delivery::kWhole;
  o.end = endNamed(end);
  // Keeps -j 1 apart from the default of 1, since giving the option also brings the summary.
  o.jobsGiven = jobs->count() > 0;
  if (o.version) return ParseOutcome::kRun;  // the rest of the line only picks the module

  // Comes after the return for --version, which needs neither documents nor rules.
  if (o.rulesDir.empty() && o.inputs.empty()) {
    *reason = "no documents given (name FILE..., or --rules DIR to show rules)";
    return ParseOutcome::kUsageError;
  }
  std::size_t stdinCount = 0;
  for (const std::string& input : o.inputs) stdinCount += input == "-" ? 1 : 0;
  // A second "-" would find the input already read to its end by the first.
  if (stdinCount > 1) {
    *reason = "standard input (\"-\") can be read only once";
    return ParseOutcome::kUsageError;
  }
  if (stdinCount > 0 && o.delivery == Delivery::kFile) {
    *reason = "--file names a file to the filter; standard input (\"-\") has none";
    return ParseOutcome::kUsageError;
  }
  // The number of streams asked for counts, not the number of documents: -j 2 with one file is
  // refused, while -j 1 passes.
  if (o.log && o.jobs > 1) {
    // Every stream that starts while the log exists begins it afresh.
    *reason = "--log works on one stream: every new stream begins the debug log again";
    return ParseOutcome::kUsageError;
  }
  return ParseOutcome::kRun;
}

}  // namespace fltxml
