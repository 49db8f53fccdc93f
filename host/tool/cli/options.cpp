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

#include "cli_parse.h"
#include "help_format.h"
#include "platform.h"

namespace fltxml {
namespace {

// Upper bound handed to the check on -j, which runs during the parse. The lower bound there is 1,
// the same as the default of ToolOptions::jobs, so leaving -j out and giving -j 1 store the same
// number.
constexpr unsigned kMaxJobs = 256;

// Section titles of the help. CLI11 gathers options under a heading by comparing these strings, so
// each option must take its title from a constant here: a differing spelling would open a second
// section, and an empty title would hide the option from the help.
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

// A raw string, so \n, \xHH and \" reach the reader exactly as typed here, and the line break
// after the opening parenthesis is part of the text. A closing parenthesis directly followed by a
// double quote would end the literal early, so new help text must avoid that pair.
constexpr const char kFooter[] = R"(
LISTING (the default)
  One token a line: zone+ NAME, zone- NAME, attr NAME="VALUE", markup "TEXT",
  text "TEXT", para, sent, field NAME="VALUE" [override], and the end token
  that the filter passes back: eof, eod or null; "pass K" is an upstream token
  of kind K passed on. Valid UTF-8 is printed as it is; backslash, double
  quote, control bytes and invalid bytes are escaped (\n, \r, \t, \xHH), and
  C1 and bidi controls as \uHHHH (--ascii escapes every byte from 0x7f up).
  Every document ends with a markup token " ": the space that the filter parses
  to finish it. A field's value joins the texts of its occurrences with "<>".
  With several documents each one begins with a line "== FILE".

MODES
  Quiet, -q: nothing on standard output; errors and warnings still go to
    standard error (a warning may mean text that did not reach the index);
    with --summary the totals.
  Counts, --count: one line per document, FILE: converted|failed, then the
    tokens by kind: "a.xml: converted, 23 tokens: zone 6 attr 2 markup 9 text 4
    para 0 sent 0 field 2".
  Text, --text: the text tokens one after another, as the index reads them
    (text inside NoIndex zones left out), each document ending in a line feed;
    the bytes as they are unless standard output is a terminal.
  Fields, --fields: one line per field, NAME=VALUE (escaped like the listing).
  JSON documents, --json-docs: one JSON object per document (NDJSON), ready
    for the bulk loaders of Elasticsearch or Solr:
    {"file":"a.xml","status":"converted","error":null,"fields":{"title":["A"]},
     "zones":[{"name":"doc","attrs":{},"zones":[]}],"text":"A"}
    A failed document has "status":"failed" and "error":{"message":
    "mismatched tag","line":6,"column":2,"filter_message":"..."}. Field values
    are split where the filter joined occurrences with "<>". Zones and text
    are written as they come; what waits for the document's end is held in
    memory up to 256 KiB, beyond that in a temporary file (also --outline).

JSON LINES (--json)
  One object per token, each with the document's "file" and the "kind":
    {"file":"a.xml","kind":"zone","name":"doc","end":false}
    {"file":"a.xml","kind":"attr","name":"id","value":"7"}
    {"file":"a.xml","kind":"markup","text":"<doc id=\"7\">"}
    {"file":"a.xml","kind":"text","text":"Hello"}
    {"file":"a.xml","kind":"field","name":"title","value":"Hello","override":false}
    {"file":"a.xml","kind":"eof"}
  Kinds: zone, attr, markup, text, para, sent, field, eof, eod, null, pass and
  made (both with the numeric "code"), and error when a document fails:
    {"file":"b.xml","kind":"error","message":"mismatched tag","line":6,
     "column":12,"filter_message":"XML parser callback() - ...","status":-2}
  Texts and names that are valid UTF-8 are JSON strings as they are. Any
  other stays recoverable: its string holds each byte as the character of the
  same number (Latin-1), and a flag named after the field with "_latin1" is
  added, e.g. "text_latin1":true. In Python, bytes(map(ord, obj["text"]))
  gives the bytes back.

OUTLINE (--outline)
  One line per zone, indented by nesting, with the zone's own text (white
  space squeezed, cut at 60 bytes with "..."), then one line per field.

HTML (--html OUT.html)
  A self-contained page per document: zones as nested, labelled boxes with
  their attributes, text as it reads, markup greyed, breaks marked, NoIndex
  shaded, and a table of the fields. With several documents the pages are
  OUT-1.html, OUT-2.html, ... in input order.

ERRORS AND EXIT STATUS
  A document that fails gives one line on standard error, as compilers and
  xmlwf print them: "FILE:LINE:COLUMN: error: MESSAGE" for a parse error (the
  line and the column as expat counts them), "FILE: REASON" for a file that
  cannot be read. Every other report of the filter, whatever its level, is
  a warning line before it, also with -q: "FILE: warning: MESSAGE" (with
  LINE:COLUMN where the message places it); past 1000 reports of one
  document the rest are counted. -v shows the reports with their levels
  ("FILE: level N: ...") instead, and statuses. No page, debug log or
  standard output may be one of the documents, nor an existing file that is
  not a page of fltxml (without --force): the run stops before writing.
  Exit status: 0 when every document converted, 1 when any failed, a -r
  directory held no matching file, an output was refused or standard output
  could not be written, 2 on wrong usage.

EXAMPLES
  fltxml --style examples/style examples/article.xml
  fltxml --style examples/style --outline examples/book.xml
  fltxml --style examples/style --json examples/cdata.xml
  fltxml --style examples/style --json-docs examples/article.xml
  fltxml --style examples/style --fields examples/article.xml
  fltxml --style examples/style --count -r examples
  fltxml -q --summary -r examples
  fltxml --lines --end eod examples/broken.xml
  fltxml --rules examples/style
  fltxml --rules examples/style --explain examples/article.xml
  fltxml -j 3 --style examples/style examples/*.xml
)";

// Pairs a word accepted by --end with the enum value it stands for. The view does not own its
// characters; that is sound here because the table below points it at string literals.
struct EndName {
  std::string_view name;
  tstrhost::End end;
};

// The one source for --end: parseOptions copies the names from here into the option's check, and
// endNamed() looks the accepted name up again. A new ending therefore needs a row here and a
// larger array size, besides the help text and the type name, which spell the words out by hand.
constexpr std::array<EndName, 3> kEnds = {{
    {"eof", tstrhost::End::kEofToken},
    {"eod", tstrhost::End::kEod},
    {"null", tstrhost::End::kNull},
}};

// The end named `name`; the option's check has let only these names through.
tstrhost::End endNamed(std::string_view name) {
  // The comparison is exact and case-sensitive, like the IsMember check in front of it, which is
  // given no filter: "eod" yields kEod, while "EOD" has already failed the parse.
  for (const EndName& entry : kEnds) {
    if (entry.name == name) return entry.end;
  }
  // Not reached for a name that passed the check; the function still has to return something, and
  // this is the value that the default word "eof" maps to.
  return tstrhost::End::kEofToken;
}

}  // namespace

// Works in three stages: declare the options and the rules between them, let parseCommandLine()
// fill the bound variables, then fold the local switches into the enums of ToolOptions and test
// what the parser cannot express. Both pointers must be valid. Pass in a freshly built
// ToolOptions, because an option that is not given leaves its field as it was. After an outcome
// other than kRun the fields may be partly filled and should not be used.
ParseOutcome parseOptions(int argc, char** argv, ToolOptions* options, std::string* reason) {
  // The app owns every CLI::Option whose pointer is kept below, so those pointers hold until this
  // function returns and must not be passed out of it.
  CLI::App app{kDescription, "fltxml"};
  // The same options on every system: "/name" is a path, never an option.
  app.allow_windows_style_options(false);
  app.footer(kFooter);
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_help_flag("-h,--help", "Print this help and exit. Example: fltxml --help");
  ToolOptions& o = *options;
  // Kept in a pointer because its help section is assigned further down. It is missing from the
  // list that --rules excludes, so the parser accepts the two together.
  auto* version = app.add_flag(
      "--version", o.version,
      "Print the version, the filter module that would be loaded (and why), its own "
      "version and driver table, and the expat it runs on; then exit. Exit status 1 when "
      "no usable module is found. Example: fltxml --version");

  // One switch for each form or delivery that takes no value of its own; --html and --chunks are
  // recognised by their count instead. The app keeps references to these locals, so they must
  // outlive the parse. They start false, and the exclusions below leave at most one of each family
  // true.
  bool json = false;
  bool outline = false;
  bool quiet = false;
  bool count = false;
  bool text = false;
  bool fields = false;
  bool jsonDocs = false;
  bool whole = false;
  bool lines = false;
  bool file = false;
  std::string end = "eof";

  // A name without dashes makes this positional. It is not marked as required, because --version
  // and --rules both work without documents; the test for an empty list comes after the parse.
  auto* files = app.add_option("FILE", o.inputs,
                               "XML documents, converted in the order given; \"-\" reads "
                               "standard input; with -r a directory stands for the files "
                               "under it. Example: fltxml doc.xml other.xml");
  files->type_name("FILE...");

  auto* style = app.add_option(
      "--style", o.styleDir,
      "Style directory: its style.xml gives the rules (TstrInit). A directory without "
      "style.xml converts without rules; a style.xml that cannot be read or loaded stops "
      "the run. Example: --style examples/style");
  // ExistingDirectory is tested while parsing, so a wrong path ends the run before any document is
  // opened. type_name only alters the help, and each of these calls returns the option, which is
  // what lets them be chained.
  style->type_name("DIR")->check(CLI::ExistingDirectory)->group(kGroupConversion);
  // The help text is assembled from platform::kModuleFileName, the same constant that
  // moduleCandidates() searches with, so the name shown and the name looked for cannot drift
  // apart.
  auto* module = app.add_option(
      "--module", o.modulePath,
      std::string("Filter module to load (default: the one FLTXML_MODULE names, else ") +
          platform::kModuleFileName +
          " next to fltxml, else the installed one, <bindir>/../<libdir>/flt_xml/" +
          platform::kModuleFileName +
          "). The rule view uses the loader built into fltxml. Example: --module "
          "build/native/" +
          platform::kModuleFileName);
  // This check covers the option only. A path from FLTXML_MODULE is not looked at here, and
  // chooseModule() hands it on without testing that the file exists.
  module->type_name("PATH")->check(CLI::ExistingFile)->group(kGroupConversion);

  auto* jsonFlag = app.add_flag("--json", json,
                                "Print JSON Lines, one object per token (see JSON LINES). "
                                "Example: --json | jq -r 'select(.kind==\"text\").text'");
  auto* outlineFlag =
      app.add_flag("--outline", outline,
                   "Print zones indented by nesting with their text shortened, then the fields. "
                   "Example: --outline");
  auto* quietFlag =
      app.add_flag("-q,--quiet", quiet,
                   "Convert and print nothing on standard output; errors and warnings still go to "
                   "standard error (and, with --summary, the totals). "
                   "Example: -q --summary -r corpus/");
  auto* countFlag =
      app.add_flag("--count", count,
                   "Print one line per document: its status and its tokens by kind (see MODES). "
                   "Example: --count -r corpus/");
  auto* textFlag =
      app.add_flag("--text", text,
                   "Print the text as the index reads it, one document after another (see MODES). "
                   "Example: --text doc.xml | wc -w");
  auto* fieldsFlag = app.add_flag(
      "--fields", fields, "Print one line per field: NAME=VALUE. Example: --fields doc.xml");
  auto* jsonDocsFlag = app.add_flag(
      "--json-docs", jsonDocs,
      "Print one JSON object per document (NDJSON) with its status, error, fields, zones "
      "and text, for bulk loaders (see MODES). Example: --json-docs -r corpus/ > docs.ndjson");
  auto* html = app.add_option(
      "--html", o.htmlPath,
      "Write each document as a self-contained HTML page: zones as nested boxes, text, "
      "markup, breaks, NoIndex and a table of the fields (see HTML). "
      "Example: --html page.html doc.xml");
  html->type_name("OUT.html");
  // All the output forms, so that the loop below can make them exclude one another. A new form
  // needs an entry here, a branch where o.form is set and a place in the list that --rules
  // excludes.
  const std::array<CLI::Option*, 8> forms{jsonFlag, outlineFlag, quietFlag,    countFlag,
                                          textFlag, fieldsFlag,  jsonDocsFlag, html};
  // Runs over 8 * 7 = 56 ordered pairs. CLI11 records an exclusion on both options at once, so the
  // second visit to a pair changes nothing. With this, "--json --text" fails the parse instead of
  // one form silently winning.
  for (CLI::Option* one : forms) {
    for (CLI::Option* other : forms) {
      // The test for inequality is needed: CLI11 throws when an option is told to exclude itself,
      // which would stop every run during setup.
      if (one != other) one->excludes(other);
    }
    one->group(kGroupOutput);
  }
  auto* forceFlag = app.add_flag(
      "--force", o.force,
      "With --html: replace an existing file that is not a page fltxml wrote (a page it wrote "
      "is replaced anyway; a document being converted never is). Example: --html out.html "
      "--force doc.xml");
  // needs() works in one direction: --force without --html fails the parse, while --html alone is
  // fine.
  forceFlag->needs(html)->group(kGroupOutput);
  auto* asciiFlag = app.add_flag(
      "--ascii", o.ascii,
      "Listing and outline: escape every byte from 0x7f up as \\xHH, as older versions did. "
      "Example: --ascii");
  asciiFlag->group(kGroupOutput);
  // Not one of the forms, so it combines with each of them, -q included: it adds messages on
  // standard error and leaves the choice of o.form alone.
  auto* verboseFlag =
      app.add_flag("-v,--verbose", o.verbose,
                   "Also print the filter's own messages and the status of each failed call on "
                   "standard error. Example: -v broken.xml");
  verboseFlag->group(kGroupOutput);

  auto* wholeFlag = app.add_flag(
      "--whole", whole,
      "Deliver each document as one text token; it is held in memory whole. The default "
      "reads each document in text tokens of 64 KiB as the filter asks for them, so memory "
      "stays bounded. Example: --whole");
  // Writes straight into o.chunkSize, which already holds the default size, so the value alone
  // cannot tell whether --chunks was given. The pointer is kept for its count() after the parse.
  auto* chunks =
      app.add_option("--chunks", o.chunkSize,
                     "Deliver each document in text tokens of N bytes, the last one shorter. "
                     "Example: --chunks 64");
  // The range begins at 1, unlike those of --offset and --bytes, where 0 has a meaning: the start
  // of the file and "to the end".
  chunks->type_name("N")->check(wholeNumber(1, kLargestTokenNumber));
  auto* linesFlag = app.add_flag(
      "--lines", lines,
      "Deliver one line token per line, without its line feed (the filter adds one after "
      "each line). Lines are split at byte 10, so this is not for UTF-16 documents. "
      "Example: --lines");
  auto* fileFlag =
      app.add_flag("--file", file,
                   "Deliver one file token naming the document: the filter reads the file itself. "
                   "Example: --file --offset 39 --bytes 120");
  // The same scheme as for the forms, here with 4 * 3 = 12 ordered pairs. The stream delivery has
  // no option, being what remains when none of these is given.
  const std::array<CLI::Option*, 4> deliveries{wholeFlag, chunks, linesFlag, fileFlag};
  for (CLI::Option* one : deliveries) {
    for (CLI::Option* other : deliveries) {
      if (one != other) one->excludes(other);
    }
    one->group(kGroupDelivery);
  }
  // Tied to --file because the other deliveries take no byte range; without the tie a given offset
  // would be accepted and have no say in the delivery.
  auto* offset = app.add_option("--offset", o.offset,
                                "With --file: start reading at byte N. Example: --offset 39");
  offset->type_name("N")
      ->check(wholeNumber(0, kLargestTokenNumber))
      ->needs(fileFlag)
      ->group(kGroupDelivery);
  // Easily confused with countFlag: this is --bytes, stored in o.count as the length of the range,
  // while countFlag is --count, which selects an output form.
  auto* countOption = app.add_option(
      "--bytes", o.count, "With --file: read N bytes (0: to the end). Example: --bytes 120");
  countOption->type_name("N")
      ->check(wholeNumber(0, kLargestTokenNumber))
      ->needs(fileFlag)
      ->group(kGroupDelivery);
  // Built from kEnds rather than typed again, so the check cannot let through a name that
  // endNamed() does not know.
  std::vector<std::string> endNames;
  endNames.reserve(std::size(kEnds));
  for (const EndName& entry : kEnds) endNames.emplace_back(entry.name);
  auto* endOption = app.add_option(
      "--end", end,
      "How each document ends: eof (an end-of-input token: the final parse, so an "
      "unfinished document is an error), eod (an end-of-document token: no final parse), "
      "null (a null token, like eof). Example: --end eod");
  endOption->type_name("eof|eod|null")->check(CLI::IsMember(endNames))->group(kGroupDelivery);

  auto* rules = app.add_option(
      "--rules", o.rulesDir,
      "Show the rules that the loader builds from DIR/style.xml (each list newest first, "
      "then the rules by pattern with their lines and priorities), a warning for every rule "
      "element passed over or refused and every attribute that no rule reads, with its "
      "line; no documents. Exit status 1 when the load fails or drops the "
      "rules. Example: --rules examples/style");
  rules->type_name("DIR")->check(CLI::ExistingDirectory)->group(kGroupRules);
  auto* explain = app.add_option(
      "--explain", o.explainFile,
      "With --rules: then convert FILE under those rules, as a stream would, and tell for "
      "each of its elements (line and path) what it became and which rule decided it: a rule "
      "element, or a rule by pattern with its line and priority; \"no rule\" when none did. "
      "Exit status 1 also when FILE fails to convert. Example: --rules examples/style "
      "--explain examples/article.xml");
  // --explain is meaningless without rules, hence needs(rules). It also has its own file argument,
  // since --rules refuses the positional documents.
  explain->type_name("FILE")->check(CLI::ExistingFile)->needs(rules)->group(kGroupRules);

  auto* logFlag = app.add_flag(
      "--log", o.log,
      "Enable the filter's debug log: fx_260kq.log is created (mode 0600, never through a "
      "link) in the log directory, the run takes place there (file names are resolved "
      "first), and standard error says where the log went. Not with -j: every new stream "
      "begins the log again. Example: --log");
  auto* logDir = app.add_option("--log-dir", o.logDir,
                                "With --log: the directory of the log (default: the current one). "
                                "Example: --log --log-dir /tmp");
  // The dependency runs from --log-dir to --log only: --log by itself leaves o.logDir empty, which
  // stands for the current directory.
  logDir->type_name("DIR")->check(CLI::ExistingDirectory)->needs(logFlag)->group(kGroupLog);
  logFlag->group(kGroupLog);

  auto* recursive =
      app.add_flag("-r,--recursive", o.recursive,
                   "Convert the files under each directory given whose names match --include, in "
                   "sorted order (links to directories are not followed); a directory with no "
                   "matching file is named, and the exit status is 1. Example: -r corpus/");
  auto* include =
      app.add_option("--include", o.include,
                     "With -r: the file names to convert, a shell pattern (default: *.xml). "
                     "Example: -r --include '*.xhtml' site/");
  // Without -r no directory is searched, so a pattern on its own is refused instead of being
  // ignored.
  include->type_name("GLOB")->needs(recursive)->group(kGroupMany);
  recursive->group(kGroupMany);
  auto* jobs = app.add_option(
      "-j,--jobs", o.jobs,
      "Convert on N streams in parallel, one thread each, sharing one driver; output stays "
      "in input order, a summary follows. Example: -j 4 docs/*.xml");
  jobs->type_name("N")->check(wholeNumber(1, kMaxJobs))->group(kGroupMany);
  auto* summary = app.add_flag(
      "--summary", o.summary,
      "At the end, print documents, bytes, tokens by kind, time and throughput on standard "
      "error. Example: --summary");

  summary->group(kGroupMany);
  // The help option is created by set_help_flag(), so this has to come after that call;
  // get_help_ptr() returns null when there is none.
  app.get_help_ptr()->group(kGroupGeneral);
  version->group(kGroupGeneral);

  // Everything that concerns converting documents is refused beside --rules, so "--rules DIR
  // doc.xml" fails the parse. A new conversion option must be added to this list by hand.
  // --explain is left out because it requires --rules, and -v is left out too, so both may
  // accompany it.
  for (CLI::Option* conversion :
       {files,       style,     module,     jsonFlag,     outlineFlag, quietFlag,
        countFlag,   textFlag,  fieldsFlag, jsonDocsFlag, html,        forceFlag,
        asciiFlag,   wholeFlag, chunks,     linesFlag,    fileFlag,    offset,
        countOption, endOption, recursive,  include,      jobs,        summary}) {
    rules->excludes(conversion);
  }

  // Nothing bound above holds its final value before this call. When help was printed or the line
  // was wrong, the function leaves here, before form, delivery, end and jobsGiven are derived.
  if (const ParseOutcome parsed = parseCommandLine(app, argc, argv, reason);
      parsed != ParseOutcome::kRun) {
    return parsed;
  }

  // The order of the branches does not matter, since the exclusions allow one form at most. --html
  // carries a path and has no switch, so its count decides.
  o.form = json                ? OutputForm::kJson
           : outline           ? OutputForm::kOutline
           : quiet             ? OutputForm::kQuiet
           : count             ? OutputForm::kCount
           : text              ? OutputForm::kText
           : fields            ? OutputForm::kFields
           : jsonDocs          ? OutputForm::kJsonDocs
           : html->count() > 0 ? OutputForm::kHtml
                               : OutputForm::kListing;
  // --chunks is judged by its count: "--chunks 65536" stores the same number as the default, 64 *
  // 1024, yet must select kChunks and not kStream.
  o.delivery = chunks->count() > 0 ? Delivery::kChunks
               : whole             ? Delivery::kWhole
               : lines             ? Delivery::kLines
               : file              ? Delivery::kFile
                                   : Delivery::kStream;
  o.end = endNamed(end);
  // Keeps the difference between "-j 1" and no -j at all, which o.jobs cannot show because it is 1
  // in both cases.
  o.jobsGiven = jobs->count() > 0;
  // Has to stand before the test for documents, or a plain "fltxml --version" would be refused.
  // The checks made while parsing have already applied, so --version with a --module path that
  // does not exist never gets here.
  if (o.version) return ParseOutcome::kRun;  // the rest of the line only picks the module

  // Both must be empty for the refusal: --rules excludes documents, so a valid rules run always
  // arrives with no inputs.
  if (o.rulesDir.empty() && o.inputs.empty()) {
    *reason = "no documents given (name FILE..., or --rules DIR to show rules)";
    return ParseOutcome::kUsageError;
  }
  // The form is chosen by count, so an empty argument after --html selects kHtml with no path to
  // write to; it is caught here.
  if (o.form == OutputForm::kHtml && o.htmlPath.empty()) {
    *reason = "--html needs the name of the page to write";
    return ParseOutcome::kUsageError;
  }
  // Tested by value and not with excludes(), because "--log -j 1" is still one stream and passes,
  // while "--log -j 2" is refused.
  if (o.log && o.jobs > 1) {
    // Every stream that starts while the log exists begins it afresh.
    *reason = "--log works on one stream: every new stream begins the debug log again";
    return ParseOutcome::kUsageError;
  }
  return ParseOutcome::kRun;
}

}  // namespace fltxml
