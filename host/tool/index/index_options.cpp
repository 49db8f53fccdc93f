// index_options.cpp - the command lines of the index and search commands.
#include "index_options.h"

#include <CLI/CLI.hpp>
#include <xapian.h>

#include <iostream>
#include <memory>

#include "cli_parse.h"
#include "help_format.h"

namespace fltxml::index {
namespace {

// The upper bound that wholeNumber enforces on -j; the lower bound is 1, so a parsed count is
// never zero.
constexpr unsigned kMaxJobs = 256;
// Shared by readShard and the usage message for --shard. It has four digits, which readShard's
// length check relies on: a larger bound of five digits would need that check widened too.
constexpr unsigned kMaxShards = 1024;
// Caps --batch, --limit and --offset alike.
constexpr std::size_t kMaxCount = 1000000000;

constexpr const char kIndexDescription[] =
    "fltxml index - convert XML documents through the flt_xml filter and write their\n"
    "tokens into a Xapian database: words with positions, unprefixed and under the\n"
    "prefix of every enclosing zone, zone attributes and fields; one Xapian document\n"
    "per converted document, or per record with --record. A second run re-indexes\n"
    "only what changed and removes the documents of files gone from a -r directory.\n"
    "DB is a directory: a Xapian stub file and the shards it lists, one written by\n"
    "each stream, merged into one after a large run; Xapian opens it as one.\n";

constexpr const char kIndexFooter[] = R"(
EXAMPLES
  fltxml index --db idx --style examples/style -r examples
  fltxml index --db idx --style examples/style --record section examples/book.xml
  fltxml index --db shard1 --shard 1/2 -r corpus -j 8
  See docs/index.md for the mapping from tokens to terms.
)";

constexpr const char kSearchDescription[] =
    "fltxml search - search a database that fltxml index wrote. QUERY is Xapian's\n"
    "query syntax: words, \"phrases\", AND, OR, NOT, NEAR, wildcards (word*),\n"
    "zone:word, field:word and zone.attribute:value; words are ANDed.\n";

constexpr const char kSearchFooter[] = R"(
OUTPUT
  One result a paragraph: rank, percentage and score, the file (and
  "#N" for the N-th record of it), each field, and a snippet with the matched
  words in [brackets]. --json: one object a result, {"rank":1,"score":...,
  "percent":...,"file":"...","record":null,"fields":{"title":["..."]},
  "snippet":"... <mark>word</mark> ..."}. --count: the number of matches.
EXIT STATUS
  0 when something matched, 1 when nothing did, 2 on wrong usage or a query
  that cannot be parsed.
EXAMPLES
  fltxml search --db idx 'title:filter'
  fltxml search --db idx '"token stream" NOT draft' --limit 5
  fltxml search --db idx 'section.id:intro' --json
  fltxml search --db shard1 --db shard2 --filter author=Ada --sort title 'xml'
)";

// "K/N" with 1 <= K <= N.
bool readShard(const std::string& text, unsigned* shard, unsigned* shards) {
  // For "2/4" the slash is at 1, K is "2" and N is "4". An empty K ("/4"), an empty N ("2/") or
  // more than four characters on either side is turned down here, which also keeps the numbers
  // small enough that std::stoul cannot throw out of range.
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 >= text.size() || slash > 4 ||
      text.size() - slash - 1 > 4) {
    return false;
  }
  const std::string k = text.substr(0, slash);
  const std::string n = text.substr(slash + 1);
  // std::stoul would accept leading blanks and a sign and stop quietly at a letter, so only plain
  // digits get through to it. A second slash, as in "1/2/3", fails here as well, since it is left
  // in N.
  if (k.find_first_not_of("0123456789") != std::string::npos ||
      n.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *shard = static_cast<unsigned>(std::stoul(k));
  *shards = static_cast<unsigned>(std::stoul(n));
  // Both outputs are already written when this is false ("3/2", "0/4"), so the caller must not use
  // them then. K counts from 1; inShard compares the path's hash modulo N with K - 1, and takes N
  // = 0 to mean no slicing.
  return *shard >= 1 && *shard <= *shards && *shards <= kMaxShards;
}

}  // namespace

// Binds each option to a member of `options`, lets parseCommandLine fill them, then makes the
// checks that span options or need Xapian. Only kRun means the values are complete: after a usage
// error some are already set, and `reason` holds the text runIndex prints.
ParseOutcome parseIndexOptions(int argc, char** argv, IndexOptions* options, std::string* reason) {
  IndexOptions& o = *options;
  ToolOptions& c = o.conversion;
  CLI::App app{kIndexDescription, "fltxml index"};
  // Where CLI11 accepts Windows style options, an argument that starts with a slash could be read
  // as one; this keeps such paths as plain arguments.
  app.allow_windows_style_options(false);
  app.footer(kIndexFooter);
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_help_flag("-h,--help", "Print this help and exit.");
  app.add_option("--db", o.database,
                 "The Xapian database to write; made when missing. Example: --db idx")
      ->type_name("DB")
      ->required();
  // Not marked required, so that an empty list reaches the check after parsing, whose message
  // names all three ways to give input.
  app.add_option("FILE", c.inputs, "A document to index; - is standard input; a directory with -r.")
      ->type_name("FILE...");
  app.add_option("--style", c.styleDir,
                 "The style directory (style.xml) for every stream, as for the listing.")
      ->type_name("DIR")
      ->check(CLI::ExistingDirectory);
  app.add_option("--module", c.modulePath, "The filter module to load (default as for fltxml).")
      ->type_name("PATH")
      ->check(CLI::ExistingFile);
  auto* recursive =
      app.add_flag("-r,--recursive", c.recursive, "Index the matching files under directories.");
  // Without -r this option is a usage error, not silently ignored.
  app.add_option("--include", c.include, "With -r: the file names to index (default: *.xml).")
      ->type_name("GLOB")
      ->needs(recursive);
  // The same number also bounds the shards: runIndex takes the smaller of it and the number of
  // inputs, so -j 8 with 3 files asks for 3 shards.
  app.add_option("-j,--jobs", c.jobs,
                 "Convert on N streams in parallel, and write N shards of the database, each "
                 "on a thread of its own.")
      ->type_name("N")
      ->check(wholeNumber(1, kMaxJobs));
  app.add_option("--record", o.recordZone,
                 "One Xapian document per zone ZONE (with the fields after it) instead of one "
                 "per document. Example: --record entry")
      ->type_name("ZONE");
  app.add_option("--stem", o.stemLanguage,
                 "Stem words with Xapian's stemmer for LANG (default: no stemming). "
                 "Example: --stem english")
      ->type_name("LANG");
  app.add_flag("--rebuild", o.rebuild, "Index every document again, changed or not.");
  // CLI11 keeps a reference to this string and writes it during the parse; the text is split into
  // numbers only afterwards.
  std::string shard;
  app.add_option("--shard", shard,
                 "Index only the K-th of N slices of the inputs, by a stable hash of each "
                 "path. Example: --shard 2/4")
      ->type_name("K/N");
  // The writer tests this after a whole file, and counts one more than the file's documents: with
  // 1000, a file of 1500 records goes into a single commit.
  app.add_option("--batch", o.batch, "Documents written between two commits (default 1000).")
      ->type_name("N")
      ->check(wholeNumber(1, kMaxCount));
  app.add_flag("-q,--quiet", o.quiet, "No progress line and no totals.");
  const ParseOutcome outcome = parseCommandLine(app, argc, argv, reason);
  if (outcome != ParseOutcome::kRun) return outcome;
  // Skipped for an empty text, which leaves both numbers at their defaults.
  if (!shard.empty() && !readShard(shard, &o.shard, &o.shards)) {
    *reason = "--shard: K/N is needed, with 1 <= K <= N <= " + std::to_string(kMaxShards);
    return ParseOutcome::kUsageError;
  }
  if (c.inputs.empty()) {
    *reason = "no documents given (name FILE..., - or -r DIR)";
    return ParseOutcome::kUsageError;
  }
  if (!o.stemLanguage.empty()) {
    // Xapian gives the names as one space-separated string. Blanks around both sides stop a part
    // of a name from matching: "engl" is not found although "english" is listed. Checking here
    // reports a bad name before any database is opened.
    const std::string languages = Xapian::Stem::get_available_languages();
    if ((" " + languages + " ").find(" " + o.stemLanguage + " ") == std::string::npos) {
      *reason = "--stem " + o.stemLanguage + ": no such stemmer (there are: " + languages + ")";
      return ParseOutcome::kUsageError;
    }
  }
  // Set on every successful parse, whether or not -j was on the command line.
  c.jobsGiven = true;
  return ParseOutcome::kRun;
}

// Works as parseIndexOptions does: bind, parse, then check what CLI11 cannot. The query's syntax
// is not looked at here.
ParseOutcome parseSearchOptions(int argc, char** argv, SearchOptions* options,
                                std::string* reason) {
  SearchOptions& o = *options;
  CLI::App app{kSearchDescription, "fltxml search"};
  app.allow_windows_style_options(false);
  app.footer(kSearchFooter);
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_help_flag("-h,--help", "Print this help and exit.");
  // One value per --db, since a list option would otherwise go on to take the query words after
  // it. With "--db a --db b xml", TakeAll keeps both a and b, and xml is left for QUERY.
  app.add_option("--db", o.databases,
                 "A database to search, given once or more (shards), or a Xapian stub file "
                 "listing local and remote ones. Example: --db idx")
      ->type_name("DB")
      ->required()
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  std::vector<std::string> words;
  app.add_option("QUERY", words, "The query; several arguments are joined with spaces.")
      ->type_name("QUERY...");
  // Limited to one value each for the same reason as --db.
  app.add_option("--filter", o.filters,
                 "Only documents with an occurrence of field FIELD equal to VALUE; given more "
                 "than once, all must hold. Example: --filter lang=de")
      ->type_name("FIELD=VALUE")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  auto* json = app.add_flag("--json", o.json, "One JSON object a result.");
  app.add_flag("--count", o.count, "Print only the number of matching documents.")->excludes(json);
  // Zero is allowed here, unlike for --batch.
  app.add_option("--limit", o.limit, "At most N results (default 10).")
      ->type_name("N")
      ->check(wholeNumber(0, kMaxCount));
  app.add_option("--offset", o.offset, "Skip the first N results (default 0).")
      ->type_name("N")
      ->check(wholeNumber(0, kMaxCount));
  app.add_option("--sort", o.sort,
                 "Order by the first occurrence of a field, then by relevance; -FIELD for "
                 "descending. Example: --sort title")
      ->type_name("FIELD");
  const ParseOutcome outcome = parseCommandLine(app, argc, argv, reason);
  if (outcome != ParseOutcome::kRun) return outcome;
  // The shell has removed its own quotes by now, so a phrase needs quotes inside the argument:
  // '"token stream"' stays a phrase, while "token stream" arrives as two words.
  for (const std::string& word : words) {
    if (!o.query.empty()) o.query += ' ';
    o.query += word;
  }
  // Checks the form only and leaves each filter unsplit. The first '=' must follow at least one
  // character: "=de" fails, "lang=" passes.
  for (const std::string& filter : o.filters) {
    const std::size_t equals = filter.find('=');
    if (equals == std::string::npos || equals == 0) {
      *reason = "--filter " + filter + ": FIELD=VALUE is needed";
      return ParseOutcome::kUsageError;
    }
  }
  // A filter alone is enough, so the query may be empty when kRun is returned.
  if (o.query.empty() && o.filters.empty()) {
    *reason = "no query given (name QUERY, or --filter FIELD=VALUE)";
    return ParseOutcome::kUsageError;
  }
  return ParseOutcome::kRun;
}

}  // namespace fltxml::index
