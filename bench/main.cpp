// main.cpp - the benchmark suite: the filter side by side with expat alone
// and libxml2 on real and generated documents, with linearity fits, the
// gigabyte file token in a child process, the cost of the idle debug log, the
// load of a style.xml of 100 000 rules, and the targets, printed as one report.
//
//   flt_bench [--reps N] [--quick] [--no-digests] [--module PATH] [--style DIR]
//             [--cldr DIR] [--xmlconf DIR] [--goals-only] [--held-only] [--idle-only]
//             [--tool-only] [--threads-only]
//             [--compare PATH]
//   FLT_BENCH_SKIP_GIGABYTE=1 skips the gigabyte file; FLT_BENCH_GIGABYTE_MIB=N
//   sets its size.
#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "counting_stream.h"
#include "idle_memory.h"
#include "tool_figures.h"
#include "contenders.h"
#include "goals.h"
#include "inputs.h"
#include "measure.h"
#include "runner.h"
#include "thread_curve.h"
#include "style_load.h"
#include "token_digest.h"

namespace {

using namespace bench;

// Runs the benchmark sections in a fixed order, prints a table for each and gathers pass or fail
// lines in one global list that is printed at the end. The contenders are built once in main() and
// shared by the sections through Field. The same program also serves as its own child: started
// with a child option it makes a single pass and prints three numbers, which the parent reads
// back, so that peak memory and instruction counts belong to one parser alone. The corpus has to
// be measured before the tool section, which compares against the filter's time stored in Options.
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kRatioTarget = 1.3;                      // filter time over the bare parse
constexpr double kDoublingTarget = 2.2;                   // time factor for twice the size
constexpr double kGigabytePeakMiB = 64;                   // peak resident memory of the file token
constexpr uint64_t kTextNodeBytes = uint64_t{256} << 20;  // the one text node of its file token
constexpr double kLogShareTarget = 0.01;  // share of instructions spent on the idle log
constexpr double kStyleLoadTarget = 1.0;  // seconds for a style.xml of 100 000 rules

// Defaults in capital letters are macros fixed at compile time; parseOptions() overrides them from
// the command line and the environment.
struct Options {
  std::string module = FLT_BENCH_MODULE;
  std::string style = FLT_BENCH_STYLE_DIR;
  std::string cldr = "/usr/share/unicode/cldr/common";
  std::string xmlconf = FLT_BENCH_XMLCONF_DIR;
  std::string tool = FLT_BENCH_TOOL;
  uint64_t toolLargeBytes = uint64_t{200} << 20;
  // Stays 0 when the corpus was not found, and is passed on to the tool figures as it is.
  double filterCldrSeconds = 0;  // the filter over the corpus, fastest round, for the tool figures
  int reps = 5;
  bool quick = false;
  bool digests = true;
  bool digestsOnly = false;
  bool gigabyte = true;
  bool goalsOnly = false;
  bool heldOnly = false;     // only the bytes per held token
  bool idleOnly = false;     // only the idle memory and the orphans
  bool toolOnly = false;     // only the filter over the corpus and the fltxml section
  bool threadsOnly = false;  // only the thread-scaling curve
  std::string compare;       // --compare PATH: another build of the module beside the filter
  uint64_t gigabyteBytes = uint64_t{1} << 30;
  // Child modes.
  std::string childContender;  // --child-file CONTENDER PATH
  std::string childPath;
  std::string childFamily;  // --child-text FAMILY SIZE [--contender NAME]
  uint64_t childSize = 0;
  // Used only with --child-text; --child-file names its contender itself.
  std::string childTextContender = "filter";
};

// When skipped is set, printTargets() shows that and ignores met.
struct Target {
  std::string what;
  std::string measured;
  bool met = false;
  bool skipped = false;
};

// Lines are printed in the order in which the sections recorded them.
std::vector<Target> gTargets;

// Sections in other files get this function as a callback, where the default argument does not
// apply and all four values have to be given.
void addTarget(std::string what, std::string measured, bool met, bool skipped = false) {
  gTargets.push_back({std::move(what), std::move(measured), met, skipped});
}

// The pattern must take exactly one double. Results longer than 63 characters are cut.
std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Sets the order of the families in the report. familyFromName() searches this list too, so a
// family left out of it cannot be named with --child-text.
constexpr Family kFamilies[] = {
    Family::kArticles,        Family::kMarkup,      Family::kFieldOccurrences, Family::kMetaNames,
    Family::kCdataReferences, Family::kDeepNesting, Family::kSmallDocuments};

// Needs the exact name that familyName() prints; without a match the output is left untouched.
bool familyFromName(const std::string& name, Family* family) {
  for (Family candidate : kFamilies) {
    if (name == familyName(candidate)) {
      *family = candidate;
      return true;
    }
  }
  return false;
}

// Sizes ascend and each is twice the one before, so a step in the linearity table is one doubling.
// Callers take front() as the smallest and back() as the largest.
std::vector<uint64_t> familySizes(Family family, bool quick) {
  if (family == Family::kSmallDocuments) {
    return quick ? std::vector<uint64_t>{6250, 12500, 25000}
                 : std::vector<uint64_t>{12500, 25000, 50000, 100000};
  }
  const uint64_t mib = uint64_t{1} << 20;
  return quick ? std::vector<uint64_t>{mib / 2, mib, 2 * mib}
               : std::vector<uint64_t>{mib, 2 * mib, 4 * mib, 8 * mib};
}

// The contenders measured everywhere, the filter first.
struct Field {
  std::unique_ptr<Contender> filter;
  std::unique_ptr<Contender> expatBare;
  std::unique_ptr<Contender> expatDefault;
  std::unique_ptr<Contender> expatSalted;
  std::unique_ptr<Contender> expatHandlers;
  std::unique_ptr<Contender> libxml2;
  std::unique_ptr<Contender> expatBareReused;
  std::unique_ptr<Contender> floor;
  std::unique_ptr<Contender> floorHeld;   // the floor, the host holding each document's tokens
  std::unique_ptr<Contender> filterHeld;  // the filter, the same way
  std::unique_ptr<Contender> compare;     // --compare: another build of the module, or null

  // The filter has to stay first: callers read results.front() as the filter's measurement. The
  // pointers are borrowed and are valid as long as this Field.
  std::vector<Contender*> all() const {
    return {filter.get(), expatDefault.get(), expatBare.get(), expatHandlers.get(), libxml2.get()};
  }
};

// Matches by name, so two contenders in one run must not share one. The result points into the
// given vector and is null when the contender was not measured.
const Measurement* find(const std::vector<Measurement>& results, const Contender* contender) {
  for (const Measurement& m : results) {
    if (std::strcmp(m.contender, contender->name()) == 0) return &m;
  }
  return nullptr;
}

void printThroughputHeader() {
  std::printf("%-28s %-27s %8s %9s %9s %9s %8s %7s %9s\n", "input", "parser", "MB/s", "min ms",
              "median ms", "max ms", "Mtok/s", "x limit", "peak+MiB");
}

// One block of rows: every contender on one workload; returns filter/limit.
double printThroughput(const std::string& name, uint64_t bytes,
                       const std::vector<Measurement>& results, const Contender* limit) {
  // The limit is looked up among the same results; if it was not measured, the ratios are 0.
  const Measurement* base = find(results, limit);
  const double baseSeconds = base != nullptr ? base->seconds.min : 0;
  double filterRatio = 0;
  bool first = true;
  for (const Measurement& m : results) {
    const double best = m.seconds.min;
    // Megabytes are decimal here: 8 MiB are 8388608 bytes, and at 0.05 s that makes 167.8 MB/s.
    const double mbs = best > 0 ? static_cast<double>(bytes) / 1e6 / best : 0;
    const double ratio = baseSeconds > 0 ? best / baseSeconds : 0;
    // Parsers that count no tokens show a dash instead of a rate of zero.
    char tokens[16] = "-";
    if (m.count.tokens > 0 && best > 0) {
      std::snprintf(tokens, sizeof tokens, "%.2f",
                    static_cast<double>(m.count.tokens) / 1e6 / best);
    }
    char peak[16] = "?";
    if (m.peakKnown)
      std::snprintf(peak, sizeof peak, "%.1f", static_cast<double>(m.peakExtraKiB) / 1024);
    std::printf("%-28s %-27s %8.1f %9.1f %9.1f %9.1f %8s %7.2f %9s\n", first ? name.c_str() : "",
                m.contender, mbs, m.seconds.min * 1e3, m.seconds.median * 1e3, m.seconds.max * 1e3,
                tokens, ratio, peak);
    // Only the contender named exactly "filter" sets the result, so the held and compared variants
    // cannot replace it.
    if (std::strcmp(m.contender, "filter") == 0) filterRatio = ratio;
    first = false;
  }
  // Rejected documents are reported for the filter alone, which is the first result.
  const Measurement* filter = results.empty() ? nullptr : &results.front();
  if (filter != nullptr && filter->count.failed > 0) {
    std::printf("%-28s (%llu of %llu documents rejected as not well-formed, by the filter)\n", "",
                static_cast<unsigned long long>(filter->count.failed),
                static_cast<unsigned long long>(filter->count.documents));
  }
  return filterRatio;
}

void printDigest(const Options& options, const Workload& workload, uint64_t sinkTokens) {
  if (!options.digests) return;
  const TokenDigest digest = digestTokens(options.module, options.style, workload);
  if (!digest.ok) {
    std::printf("  %-26s digest: module could not be driven\n", workload.name.c_str());
    return;
  }
  // The digest comes from a pass of its own, so comparing its token count with that of the timed
  // runs shows whether both saw the same stream.
  std::printf("  %-26s tokens %10llu  digest %016llx  %s%s\n", workload.name.c_str(),
              static_cast<unsigned long long>(digest.tokens),
              static_cast<unsigned long long>(digest.hash),
              digest.tokens == sinkTokens ? "same count as the timed runs" : "COUNT DIFFERS",
              digest.lost != 0 ? ", ledger problems" : "");
}

// Real inputs: the CLDR corpus and the conformance suite.
void realInputs(Options& options, const Field& field, std::vector<Workload>* digestWorkloads,
                std::vector<uint64_t>* digestCounts) {
  struct Source {
    const char* name;
    std::string dir;
    bool target;
  };
  const Source sources[] = {{"cldr-core", options.cldr, true}, {"xmlconf", options.xmlconf, false}};
  for (const Source& source : sources) {
    Workload workload = loadXmlFiles(source.name, source.dir);
    if (workload.documents.empty()) {
      std::printf("%-28s not found at %s: skipped\n", source.name, source.dir.c_str());
      // A missing corpus is recorded as skipped, so the summary still has the line and does not
      // count it as missed.
      if (source.target)
        addTarget("filter <= 1.3 x expat (empty default), cldr-core", "no corpus", false, true);
      continue;
    }
    char label[96];
    std::snprintf(label, sizeof label, "%s (%zu files, %.0f MB)", source.name,
                  workload.documents.size(), static_cast<double>(workload.bytes) / 1e6);
    workload.name = label;
    // Two rounds fewer than asked for, but at least three: 5 gives 3 and 10 gives 8.
    const int reps = std::max(3, options.reps - 2);  // the corpus is large
    const auto results = measureSideBySide(field.all(), workload, reps);
    const double ratio =
        printThroughput(workload.name, workload.bytes, results, field.expatDefault.get());
    if (source.target) {
      addTarget("filter <= 1.3 x expat (empty default), cldr-core", format("%.2f x", ratio),
                ratio <= kRatioTarget);
      // Kept for toolSection(), which runs later and sets the command line tool against this time.
      options.filterCldrSeconds = results.front().seconds.min;
    }
    // One count and one workload are pushed together, because main() walks both lists with the
    // same index.
    digestCounts->push_back(results.front().count.tokens);
    digestWorkloads->push_back(std::move(workload));
  }
}

// results[i] belongs to sizes[i], and each inner vector holds one measurement for each contender,
// the filter first.
struct FamilyResult {
  Family family = Family::kArticles;
  std::vector<uint64_t> sizes;
  std::vector<std::vector<Measurement>> results;  // per size
  std::string largestName;
  uint64_t largestBytes = 0;
};

FamilyResult measureFamily(const Options& options, const Field& field, Family family) {
  FamilyResult result;
  result.family = family;
  result.sizes = familySizes(family, options.quick);
  std::vector<Contender*> contenders = field.all();
  // The fixed salt matters only where creating a parser is a large part of the work, as with many
  // small documents.
  if (family == Family::kSmallDocuments) contenders.push_back(field.expatSalted.get());
  for (uint64_t size : result.sizes) {
    // Each workload lives for one round of the loop, so only one size is in memory at a time; the
    // measurements are what remains.
    const Workload workload = generate(family, size);
    result.results.push_back(measureSideBySide(contenders, workload, options.reps));
    // Overwritten at each size, so after the loop these describe the largest one.
    result.largestName = workload.name;
    result.largestBytes = workload.bytes;
  }
  return result;
}

void printLinearity(const FamilyResult& family, const Field& field) {
  // The filter must be the first entry: the exponent of column 0 is the one judged below.
  const Contender* shown[] = {field.filter.get(), field.expatDefault.get(), field.libxml2.get()};
  std::printf("%-18s %10s", familyName(family.family), "size");
  for (const Contender* c : shown) std::printf(" %20s %6s", c->name(), "x prev");
  std::printf("\n");
  std::vector<double> sizes;
  // times[c][s] is the time of contender c at size s, in step with the sizes vector as the fit
  // requires.
  std::vector<std::vector<double>> times(std::size(shown));
  for (size_t s = 0; s < family.sizes.size(); ++s) {
    const double size = static_cast<double>(family.sizes[s]);
    sizes.push_back(size);
    if (family.family == Family::kSmallDocuments) {
      std::printf("%-18s %10.0f", "", size);
    } else {
      std::printf("%-18s %6.1f MiB", "", size / kMiB);
    }
    for (size_t c = 0; c < std::size(shown); ++c) {
      const Measurement* m = find(family.results[s], shown[c]);
      const double t = m != nullptr ? m->seconds.min : 0;
      times[c].push_back(t);
      char factor[16] = "";
      // The first row has no smaller size to compare with. Times of 10, 20 and 41 ms show nothing,
      // then 2.00 and 2.05.
      if (s > 0 && times[c][s - 1] > 0)
        std::snprintf(factor, sizeof factor, "%.2f", t / times[c][s - 1]);
      std::printf(" %17.1f ms %6s", t * 1e3, factor);
    }
    std::printf("\n");
  }
  std::printf("%-18s %10s", "", "exponent");
  double filterExponent = 0;
  for (size_t c = 0; c < std::size(shown); ++c) {
    const double exponent = fittedExponent(sizes, times[c]);
    if (c == 0) filterExponent = exponent;
    // With time growing as size to the power e, twice the size costs 2^e times as much: an
    // exponent of 1.05 means 2.07.
    std::printf(" %14.3f (x%.2f) %6s", exponent, std::pow(2.0, exponent), "");
  }
  std::printf("\n");
  const double doubling = std::pow(2.0, filterExponent);
  char measured[64];
  std::snprintf(measured, sizeof measured, "exponent %.3f, doubling x %.2f", filterExponent,
                doubling);
  // The limit applies to the doubling factor, not the exponent; 2.2 corresponds to an exponent of
  // about 1.14.
  addTarget(std::string("linear: ") + familyName(family.family), measured,
            doubling <= kDoublingTarget);
}

void printSmallDocumentCost(const FamilyResult& family, const Field& field) {
  const auto& results = family.results.back();
  // For this family a size is a number of documents, so dividing by it gives the time of one: 0.5
  // s for 100000 documents are 5 us.
  const double documents = static_cast<double>(family.sizes.back());
  const Measurement* filter = find(results, field.filter.get());
  const Measurement* expat = find(results, field.expatDefault.get());
  const Measurement* salted = find(results, field.expatSalted.get());
  // All three are needed, since the cost of the salt is the difference between the two expat runs.
  if (filter == nullptr || expat == nullptr || salted == nullptr) return;
  const double perFilter = filter->seconds.min / documents * 1e6;
  const double perExpat = expat->seconds.min / documents * 1e6;
  const double perSalted = salted->seconds.min / documents * 1e6;
  std::printf(
      "per document of %.0f: filter %.2f us, expat (empty default) %.2f us, "
      "expat with a fixed salt %.2f us\n",
      documents, perFilter, perExpat, perSalted);
  std::printf(
      "  entropy drawn for each new parser (one getrandom call): %.2f us per document, "
      "%.1f%% of the filter's time per document\n",
      perExpat - perSalted, perFilter > 0 ? (perExpat - perSalted) / perFilter * 100 : 0);
}

// A new directory for generated files under TMPDIR, or an empty text.
std::string makeWorkDir() {
  // An empty TMPDIR counts as unset.
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/flt-bench-XXXXXX";
  // mkdtemp() writes the chosen name over the X characters, so it needs a writable buffer that
  // ends in a null byte.
  std::vector<char> dirName(pattern.begin(), pattern.end());
  dirName.push_back('\0');
  return ::mkdtemp(dirName.data()) == nullptr ? std::string() : std::string(dirName.data());
}

// The gigabyte file token, each parser in a child process of its own.
void gigabyte(const Options& options) {
  // Each way out of this function records the target under the same title, so the summary has a
  // line for it whatever happened.
  if (!options.gigabyte) {
    std::printf("gigabyte file token: skipped (FLT_BENCH_SKIP_GIGABYTE)\n");
    addTarget("gigabyte file token: peak resident < 64 MiB", "skipped", false, true);
    return;
  }
  const std::string dir = makeWorkDir();
  if (dir.empty()) {
    std::printf("gigabyte file token: no temporary directory\n");
    addTarget("gigabyte file token: peak resident < 64 MiB", "no temporary directory", false);
    return;
  }
  const std::string path = dir + "/articles.xml";
  const double start = wallSeconds();
  const uint64_t bytes = writeArticlesFile(path, options.gigabyteBytes);
  std::printf("gigabyte file token: %.0f MiB of articles written in %.1f s to %s\n",
              static_cast<double>(bytes) / kMiB, wallSeconds() - start, path.c_str());
  // Negative means that no valid filter run was seen, which the target below reports as failed.
  double filterPeak = -1;
  if (bytes > 0) {
    std::printf("%-28s %8s %9s %9s %11s\n", "parser", "MB/s", "CPU s", "peak MiB", "tokens");
    const char* contenders[] = {"filter", "expat-default", "expat-bare", "libxml2"};
    for (const char* contender : contenders) {
      // A child's peak memory is that of one parser, untouched by the corpora and contenders that
      // this process holds.
      const ChildRun run = runChild({selfPath(), "--module", options.module, "--style",
                                     options.style, "--child-file", contender, path});
      unsigned long long tokens = 0, failed = 0, peakKiB = 0;
      // The order is that of the printf() in runChildMode(): tokens, failed documents, peak in
      // KiB. All three must be read for the run to count.
      const bool parsed =
          std::sscanf(run.output.c_str(), "%llu %llu %llu", &tokens, &failed, &peakKiB) == 3;
      // Based on the child's CPU time, so its start and the creation of the contender are
      // included.
      const double mbs = run.cpuSeconds > 0 ? static_cast<double>(bytes) / 1e6 / run.cpuSeconds : 0;
      const double peak = static_cast<double>(peakKiB) / 1024;
      std::printf("%-28s %8.1f %9.2f %9.1f %11llu%s\n", contender, mbs, run.cpuSeconds, peak,
                  tokens, run.ok && parsed && failed == 0 ? "" : "  (failed)");
      // A peak counts only when the child succeeded, its line was readable and the document was
      // accepted; a parser that gave up early would look frugal.
      if (std::strcmp(contender, "filter") == 0 && run.ok && parsed && failed == 0)
        filterPeak = peak;
    }
  }
  // The file can take a gigabyte, so it goes as soon as the last parser is done, before the later
  // sections write their own.
  std::filesystem::remove_all(dir);
  addTarget("gigabyte file token: peak resident < 64 MiB",
            filterPeak < 0 ? std::string("failed") : format("%.1f MiB", filterPeak),
            filterPeak >= 0 && filterPeak < kGigabytePeakMiB);
}

// One text node of 256 MiB as a file token: the filter alone, in a child
// process, converts it in bounded memory.
void textNode(const Options& options) {
  // One title for all outcomes, so a skipped or failed run appears under the same line as a
  // measured one.
  const char* what = "256 MiB text node file token: peak resident < 64 MiB";
  if (!options.gigabyte) {
    addTarget(what, "skipped", false, true);
    return;
  }
  const std::string dir = makeWorkDir();
  if (dir.empty()) {
    addTarget(what, "no temporary directory", false);
    return;
  }
  const std::string path = dir + "/text-node.xml";
  const uint64_t bytes = writeTextNodeFile(path, kTextNodeBytes);
  double peak = -1;
  if (bytes > 0) {
    // --child-file takes two values, the contender and then the path.
    const ChildRun run = runChild({selfPath(), "--module", options.module, "--style", options.style,
                                   "--child-file", "filter", path});
    unsigned long long tokens = 0, failed = 0, peakKiB = 0;
    const bool parsed =
        std::sscanf(run.output.c_str(), "%llu %llu %llu", &tokens, &failed, &peakKiB) == 3;
    const double mbs = run.cpuSeconds > 0 ? static_cast<double>(bytes) / 1e6 / run.cpuSeconds : 0;
    std::printf(
        "text node file token: %.0f MiB in one text node, %.1f MB/s, peak %.1f MiB, "
        "%llu tokens%s\n",
        static_cast<double>(bytes) / kMiB, mbs, static_cast<double>(peakKiB) / 1024, tokens,
        run.ok && parsed && failed == 0 ? "" : "  (failed)");
    // Left at -1 after a failed child or a rejected document, so that the target fails instead of
    // judging a partial run.
    if (run.ok && parsed && failed == 0) peak = static_cast<double>(peakKiB) / 1024;
  }
  std::filesystem::remove_all(dir);
  addTarget(what, peak < 0 ? std::string("failed") : format("%.1f MiB", peak),
            peak >= 0 && peak < kGigabytePeakMiB);
}

// Instructions of the callgrind run in `file` ("totals:" or "summary:" line).
double callgrindTotal(const std::string& file) {
  std::FILE* in = std::fopen(file.c_str(), "r");
  if (in == nullptr) return -1;
  char line[512];
  // Remains -1 if the file has no total, the same answer as for a file that cannot be opened. With
  // several matching lines the last one counts.
  double total = -1;
  while (std::fgets(line, sizeof line, in) != nullptr) {
    unsigned long long value = 0;
    if (std::sscanf(line, "totals: %llu", &value) == 1 ||
        std::sscanf(line, "summary: %llu", &value) == 1) {
      total = static_cast<double>(value);
    }
  }
  std::fclose(in);
  return total;
}

// The debug log is off unless its file exists: what do its checks cost then?
// Counted in instructions under callgrind: those spent inside the log
// functions, over those spent inside TstrService, for 1 MiB of articles.
void idleLogCost(const Options& options) {
  const std::string valgrind = findOnPath("valgrind");
  const char* what = "debug log off: instructions in log calls < 1%";
  if (valgrind.empty()) {
    std::printf("idle debug log: valgrind not found, not measured\n");
    addTarget(what, "valgrind missing", false, true);
    return;
  }
  // An array and not a string literal, because mkdtemp() changes it in place.
  char dirName[] = "/tmp/flt-bench-cg-XXXXXX";
  if (::mkdtemp(dirName) == nullptr) return;
  const std::string dir(dirName);
  // The generated input is the same in both callgrind runs, so their instruction counts can be set
  // against each other.
  const std::vector<std::string> child = {selfPath(),    "--module",     options.module, "--style",
                                          options.style, "--child-text", "articles",     "1048576"};
  // Collection is off at the start and switches when a function matching a toggle is entered or
  // left, so only instructions spent inside those functions and what they call are counted. The
  // child's result is not looked at: a failed run leaves no total and shows as a negative count.
  auto run = [&](const std::string& out, const std::vector<std::string>& toggles) {
    std::vector<std::string> argv = {valgrind, "--tool=callgrind", "--callgrind-out-file=" + out,
                                     "--collect-atstart=no"};
    for (const std::string& toggle : toggles) argv.push_back("--toggle-collect=" + toggle);
    argv.insert(argv.end(), child.begin(), child.end());
    runChild(argv, true);
    return callgrindTotal(out);
  };
  // Working directory without the log file, so the log stays off.
  const double total = run(dir + "/all.out", {"TstrService"});
  // The second run counts the log functions alone, by name pattern, over the same work.
  const double logged =
      run(dir + "/log.out", {"logText*", "logStartTag*", "logEndTag*", "logWrite*", "logPrint*"});
  std::filesystem::remove_all(dir);
  // The total is the divisor and must be positive, while a log count of 0 is a valid result.
  if (total <= 0 || logged < 0) {
    std::printf("idle debug log: callgrind run failed\n");
    addTarget(what, "callgrind failed", false);
    return;
  }
  // For example, 5000 log instructions in 1000000 are 0.5 %, which is below the limit of 1 %.
  const double share = logged / total;
  std::printf(
      "idle debug log (no %s): %.0f of %.0f instructions of TstrService are spent in the "
      "log functions: %.3f%%\n",
      "fx_260kq.log", logged, total, share * 100);
  addTarget(what, format("%.3f%%", share * 100), share < kLogShareTarget);
}

// TstrInit of style.xml files of doubling rule counts; a linear load costs
// about twice the time for twice the rules.
void styleLoadCost(const Options& options) {
  std::vector<double> sizes;
  std::vector<double> times;
  double previous = 0;
  for (const uint64_t rules : styleLoadSizes(options.quick)) {
    const double seconds = styleLoadSeconds(options.module, rules, options.reps);
    // A negative time stands for a failed load. The function then stops, because a fit over part
    // of the sizes would say little.
    if (seconds < 0) {
      std::printf("  %7llu rules: the load failed\n", static_cast<unsigned long long>(rules));
      addTarget("style.xml of 100 000 rules loads within 1 s", "load failed", false);
      return;
    }
    std::printf("  %7llu rules: %8.1f ms", static_cast<unsigned long long>(rules), seconds * 1e3);
    // The first size has no predecessor, so it prints no factor.
    if (previous > 0) std::printf("  x prev %.2f", seconds / previous);
    std::printf("\n");
    previous = seconds;
    sizes.push_back(static_cast<double>(rules));
    times.push_back(seconds);
  }
  const double exponent = fittedExponent(sizes, times);
  std::printf("  fitted exponent %.2f (1 = linear)\n", exponent);
  // Judged by the last size measured, which is the last one pushed.
  addTarget("style.xml of 100 000 rules loads within 1 s", format("%.3f s", times.back()),
            times.back() <= kStyleLoadTarget);
  // The fit over all sizes is turned into a factor for one doubling and held to the same limit as
  // the document families.
  addTarget("style.xml load: twice the rules <= 2.2 x the time", format("exponent %.2f", exponent),
            std::pow(2.0, exponent) <= kDoublingTarget);
}

void printTargets() {
  std::printf("\n== targets\n");
  for (const Target& t : gTargets) {
    // Skipped takes precedence over met. The summary is only printed; it does not change the exit
    // status.
    std::printf("  %-52s %-34s %s\n", t.what.c_str(), t.measured.c_str(),
                t.skipped ? "skipped" : (t.met ? "met" : "NOT MET"));
  }
}

// The same articles in UTF-8 and in another encoding, read through the
// filter's encoding tables: a single-byte one must stay within 15 % of UTF-8;
// a multi-byte one (CP932, Shift_JIS with the backslash and tilde of ASCII,
// which the generated text has) is shown.
void encodingsRun(const Options& options, const Field& field) {
  const uint64_t size = (options.quick ? 2 : 8) * (uint64_t{1} << 20);
  struct Encoded {
    const char* encoding;
    std::string_view phrase;
    double goal;  // 0: shown only
  };
  // The first phrase is split into several literals because a hex escape runs on over following
  // hex digits: an "e" straight after one would become part of it.
  const Encoded encodings[] = {
      {"windows-1252",
       "caf\xc3\xa9 cr\xc3\xa8"
       "me br\xc3\xbbl\xc3\xa9"
       "e \xc3\xa0 la fa\xc3\xa7on",
       1.15},
      {"CP932", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe6\x96\x87\xe7\xab\xa0", 0},
  };
  // Only the filter is measured, since the comparison is between two encodings of one text and not
  // between parsers.
  std::vector<Contender*> contenders = {field.filter.get()};
  for (const Encoded& e : encodings) {
    const Workload utf8 = encodedArticles(nullptr, e.phrase, size);
    const Workload other = encodedArticles(e.encoding, e.phrase, size);
    // encodedArticles() returns no documents when iconv cannot recode the text; that is recorded
    // as skipped, and the other encodings go on.
    if (other.documents.empty()) {
      addTarget(std::string(e.encoding) + ": filter vs UTF-8", "cannot recode", false, true);
      continue;
    }
    const double inUtf8 = measureSideBySide(contenders, utf8, options.reps)[0].seconds.min;
    const double inOther = measureSideBySide(contenders, other, options.reps)[0].seconds.min;
    // The two inputs are timed in separate runs and their fastest rounds compared: 112 ms against
    // 100 ms gives 1.12, within a goal of 1.15.
    const double ratio = inUtf8 > 0 ? inOther / inUtf8 : 0;
    std::printf("%-36s UTF-8 %.1f ms, %s %.1f ms: %.2f x\n", "articles, same text", inUtf8 * 1e3,
                e.encoding, inOther * 1e3, ratio);
    // A goal of 0 records no target; the line printed above is then the whole result.
    if (e.goal > 0) {
      addTarget(
          std::string(e.encoding) + format(" articles: filter <= %.2f x the same in UTF-8", e.goal),
          format("%.2f x", ratio), ratio <= e.goal);
    }
  }
}

// The thread curve: a second a point and three rounds (a fifth and one round quick).
void threadScaling(const Options& options) {
  ThreadCurveSetup threads;
  threads.module = options.module;
  threads.style = options.style;
  threads.quick = options.quick;
  threads.pointSeconds = options.quick ? 0.2 : 1.0;
  threads.rounds = options.quick ? 1 : 3;
  // The curve's targets go into the same summary as those measured here.
  threads.target = addTarget;
  threadCurve(threads);
}

// While the host holds the tokens: counted heap per held token, its payload
// (the bytes of its texts) and what is above that.
void heldTokenBytes(const Options& options) {
  std::string error;
  auto module = tstrhost::FilterModule::load(options.module, &error);
  if (module == nullptr) return;
  tstrhost::Driver driver(*module);
  // Declared after the driver and the module, so it is destroyed before both, which it refers to.
  CountingStream stream(*module, driver);
  if (stream.init(options.style.c_str()) != TSTR_STATUS_OK) return;
  std::printf("%-28s %10s %14s %14s %14s\n", "input", "tokens", "heap/token", "payload/token",
              "above payload");
  double worst = 0;
  for (Family family : {Family::kArticles, Family::kMarkup, Family::kFieldOccurrences}) {
    const Workload work = generate(family, uint64_t{1} << 20);
    (void)stream.serviceText(work.documents.front());  // the caches are warm
    // Free memory is given back first so that both readings start from a settled heap.
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    // Holding is on for the second pass only. The first pass has already filled the caches, so
    // what grows from here on is due to the held tokens.
    stream.setHolding(true);
    (void)stream.serviceText(work.documents.front());
    // Turned off so that later passes keep nothing; the tokens already held stay in held() until
    // releaseHeld().
    stream.setHolding(false);
    const size_t after = mallinfo2().uordblks;
    double payload = 0;
    for (const TstrToken* t : stream.held()) {
      // Some token words carry the address of a text that ends in a null byte; a zero word means
      // no text and counts as no bytes.
      auto text = [](TstrWord word) {
        return word != 0 ? std::strlen(reinterpret_cast<const char*>(word)) : size_t{0};
      };
      // Which words hold text depends on the kind of token. Kinds not listed add no payload, so
      // their whole size shows as overhead.
      switch (t->kind) {
        case TSTR_TOK_TEXT:
        case TSTR_TOK_MARKUP:
          payload += t->textLen;
          break;
        case TSTR_TOK_ZONE:
          payload += static_cast<double>(text(t->dataA));
          break;
        case TSTR_TOK_ZONEATTR:
          // The second text of this kind has its length in dataC, so it is added without being
          // measured.
          payload += static_cast<double>(text(t->dataA) + t->dataC);
          break;
        case TSTR_TOK_FIELD:
          payload += static_cast<double>(text(t->dataA) + text(t->dataD));
          break;
        default:
          break;
      }
    }
    const double tokens = static_cast<double>(stream.held().size());
    // The host's own list of what it holds grew in the same time: it is not the filter's.
    const size_t hostList = stream.held().capacity() * sizeof(const TstrToken*);
    // A list as large as the whole growth gives 0, where the unsigned subtraction would wrap. With
    // a growth of 1000000 bytes and a list of 131072, 868928 bytes remain, or 86.9 for each of
    // 10000 tokens.
    const size_t used = after - before > hostList ? after - before - hostList : 0;
    const double perToken = tokens > 0 ? static_cast<double>(used) / tokens : 0;
    const double payloadPerToken = tokens > 0 ? payload / tokens : 0;
    std::printf("%-28s %10.0f %14.1f %14.1f %14.1f\n", work.name.c_str(), tokens, perToken,
                payloadPerToken, perToken - payloadPerToken);
    // The target is judged by the worst family, not by an average that could hide it.
    worst = std::max(worst, perToken - payloadPerToken);
    // The tokens go back before the next family, or they would be part of its starting level.
    stream.releaseHeld();
  }
  std::printf(
      "(heap = bytes in use by malloc while the tokens are held, with the allocator's "
      "own overhead, less the host's list of the held tokens; a %zu-byte token record on "
      "this build)\n",
      sizeof(TstrToken));
  // The goal of a 64-bit build and that of a 32-bit one, whose words are half as wide.
  constexpr double kGoal = sizeof(void*) == 8 ? 96 : 64;
  addTarget(format("held token: payload + at most %.0f bytes", kGoal),
            format("%.1f bytes above the payload", worst), worst <= kGoal);
}

// The idle stream's heap, the orphans of freed streams and their return.
void idleMemorySection(const Options& options) {
  std::string error;
  auto module = tstrhost::FilterModule::load(options.module, &error);
  // A module that cannot be loaded only drops this section; the rest of the report goes on.
  if (module == nullptr) {
    std::printf("module not loaded: %s\n", error.c_str());
    return;
  }
  idleMemory(*module, options.style);
}

// Only the token digests, for checking that a change to the filter changed no token.
// Beside each, whether the floor makes the same tokens (the conformance suite
// holds what the floor does not make: only the filter's line).
int digestsOnly(const Options& options, const Field& field) {
  // All workloads are loaded or generated before the first digest, so they are in memory together.
  std::vector<Workload> workloads;
  workloads.push_back(loadXmlFiles("cldr-core", options.cldr));
  workloads.push_back(loadXmlFiles("cldr main", options.cldr + "/main"));
  workloads.push_back(loadXmlFiles("cldr annotations", options.cldr + "/annotations"));
  workloads.push_back(loadXmlFiles("xmlconf", options.xmlconf));
  for (Family family : kFamilies) {
    for (uint64_t size : familySizes(family, options.quick))
      workloads.push_back(generate(family, size));
  }
  std::string error;
  // Without a floor module the comparison is left out and only the filter's lines are printed.
  const auto floor = floorModule(&error);
  for (const Workload& workload : workloads) {
    if (workload.documents.empty()) continue;
    // The count to check against comes from a fresh pass of the in-process contender.
    printDigest(options, workload, field.filter->run(workload).tokens);
    if (floor == nullptr || workload.name == "xmlconf") continue;
    const TokenDigest model = digestTokens(*floor, options.style, workload);
    // Digested once more because printDigest() prints its result and does not return it.
    const TokenDigest filter = digestTokens(options.module, options.style, workload);
    std::printf("  %-26s floor  %10llu  digest %016llx  %s\n", "",
                static_cast<unsigned long long>(model.tokens),
                static_cast<unsigned long long>(model.hash),
                model.ok && model.hash == filter.hash && model.tokens == filter.tokens
                    ? "the filter's tokens"
                    : "NOT THE FILTER'S TOKENS");
    // The search for the first differing token runs both modules again, so it is done only when
    // the hashes differ.
    if (model.hash == filter.hash) continue;
    auto module = tstrhost::FilterModule::load(options.module, &error);
    if (module == nullptr) continue;
    const TokenDifference difference = firstDifference(*module, *floor, options.style, workload);
    if (difference.found) {
      std::printf("  %-26s first in document %zu:\n    filter: %s\n    floor:  %s\n", "",
                  difference.document, difference.first.c_str(), difference.second.c_str());
    }
  }
  // A difference is shown in the text only; the exit status is 0 either way.
  return 0;
}

// These are the names used on the command line and by the parents that spawn children. An unknown
// name gives null, which runChildMode() turns into exit status 2.
std::unique_ptr<Contender> contenderByName(const Options& options, const std::string& name) {
  std::string error;
  if (name == "filter") {
    auto filter = makeFilter(options.module, options.style, &error);
    // Errors go to standard error because a child's standard output is reserved for its counts.
    if (filter == nullptr) std::fprintf(stderr, "flt_bench: %s\n", error.c_str());
    return filter;
  }
  if (name == "expat-default") return makeExpatDefault();
  if (name == "expat-bare") return makeExpatBare();
  if (name == "expat-handlers") return makeExpatHandlers();
  if (name == "libxml2") return makeLibxml2();
  if (name == "floor") return makeFloorModel(options.style);
  return nullptr;
}

// The child families of CLDR files: the first SIZE files of the whole tree,
// of its locale data (the goal family) and of its annotations.
constexpr std::string_view kCldrChildFamily = "cldr-core";
constexpr std::string_view kCldrMainChildFamily = "cldr-main";
constexpr std::string_view kCldrAnnotationsChildFamily = "cldr-annotations";

// Child modes: one pass, counts on standard output.
int runChildMode(const Options& options) {
  Workload workload;
  std::unique_ptr<Contender> contender;
  if (!options.childContender.empty()) {
    contender = contenderByName(options, options.childContender);
    // A set path makes the file the one document; no views are needed.
    workload.path = options.childPath;
  } else {
    Family family;
    contender = contenderByName(options, options.childTextContender);
    // The corpus names are tested before the generated families. For them childSize is a number of
    // files; for a generated family it is bytes, or documents for the small ones.
    if (options.childFamily == kCldrChildFamily) {
      workload = firstDocuments(loadXmlFiles("cldr-core", options.cldr), options.childSize);
    } else if (options.childFamily == kCldrMainChildFamily) {
      workload =
          firstDocuments(loadXmlFiles("cldr main", options.cldr + "/main"), options.childSize);
    } else if (options.childFamily == kCldrAnnotationsChildFamily) {
      workload = firstDocuments(loadXmlFiles("cldr annotations", options.cldr + "/annotations"),
                                options.childSize);
    } else {
      if (!familyFromName(options.childFamily, &family)) return 2;
      workload = generate(family, options.childSize);
    }
  }
  if (contender == nullptr) return 2;
  // A single pass without a warm-up, so first-use costs are part of what the parent measures.
  const PassCount count = contender->run(workload);
  // The peak of this process image alone (the spawning parent's pages are not in it).
  std::printf("%llu %llu %llu\n", static_cast<unsigned long long>(count.tokens),
              static_cast<unsigned long long>(count.failed),
              static_cast<unsigned long long>(peakResidentKiB()));
  return 0;
}

bool parseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument and moves the loop's index past it. At the end of the line it
    // returns false, so the option matches no branch and ends in the error below.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "--reps" && value(&text)) {
      // Text that is not a number reads as 0 and becomes one round.
      options->reps = std::max(1, std::atoi(text.c_str()));
    } else if (arg == "--quick") {
      options->quick = true;
      // Options apply in order: a --reps after --quick replaces these three rounds, one before it
      // is overwritten.
      options->reps = 3;
    } else if (arg == "--no-digests") {
      options->digests = false;
    } else if (arg == "--goals-only") {
      options->goalsOnly = true;
    } else if (arg == "--held-only") {
      options->heldOnly = true;
    } else if (arg == "--idle-only") {
      options->idleOnly = true;
    } else if (arg == "--tool-only") {
      options->toolOnly = true;
    } else if (arg == "--threads-only") {
      options->threadsOnly = true;
    } else if (arg == "--compare" && value(&options->compare)) {
    } else if (arg == "--digests-only") {
      options->digestsOnly = true;
    } else if (arg == "--module" && value(&options->module)) {
    } else if (arg == "--style" && value(&options->style)) {
    } else if (arg == "--cldr" && value(&options->cldr)) {
    } else if (arg == "--xmlconf" && value(&options->xmlconf)) {
    } else if (arg == "--tool" && value(&options->tool)) {
    } else if (arg == "--child-file" && value(&options->childContender) &&
               value(&options->childPath)) {
    } else if (arg == "--child-text" && value(&options->childFamily) && value(&text)) {
      // Unit and meaning depend on the family, as runChildMode() explains by its cases.
      options->childSize = std::strtoull(text.c_str(), nullptr, 10);
    } else if (arg == "--contender" && value(&options->childTextContender)) {
    } else {
      std::fprintf(stderr, "flt_bench: unknown or incomplete option %s\n", arg.c_str());
      return false;
    }
  }
  // Unset, empty and "0" all leave the gigabyte section on; other values turn it off.
  const char* skip = std::getenv("FLT_BENCH_SKIP_GIGABYTE");
  if (skip != nullptr && skip[0] != '\0' && std::strcmp(skip, "0") != 0) options->gigabyte = false;
  if (const char* mib = std::getenv("FLT_BENCH_GIGABYTE_MIB");
      mib != nullptr && std::atoi(mib) > 0) {
    // The value is in MiB, so 2048 becomes 2 GiB. It is widened before the shift, which would
    // overflow an int.
    options->gigabyteBytes = static_cast<uint64_t>(std::atoi(mib)) << 20;
  }
  return true;
}

// The "== fltxml" section: the tool in child processes beside the filter
// alone over the corpus (options.filterCldrSeconds) and xmlwf.
void toolSection(const Options& options) {
  std::printf("\n== fltxml (child processes)\n");
  ToolFigureSetup tool;
  tool.tool = options.tool;
  tool.module = options.module;
  tool.style = options.style;
  tool.cldr = options.cldr;
  // Set by realInputs() or toolOnly(), one of which has to run before this.
  tool.filterSeconds = options.filterCldrSeconds;
  tool.rounds = std::max(3, options.reps - 2);
  tool.largeBytes = options.toolLargeBytes;
  // The large input is made by the same generator as the gigabyte file, handed over as a callback.
  tool.writeLarge = writeArticlesFile;
  tool.target = addTarget;
  toolFigures(tool);
  std::fflush(stdout);
}

// --tool-only: the filter and bare expat over the corpus, then the fltxml section.
int toolOnly(Options& options, const Field& field) {
  std::printf("== the filter alone over the corpus (in process)\n");
  printThroughputHeader();
  Workload workload = loadXmlFiles("cldr-core", options.cldr);
  if (!workload.documents.empty()) {
    // The filter comes first because its time is read from results.front() below.
    const auto results = measureSideBySide({field.filter.get(), field.expatBare.get()}, workload,
                                           std::max(3, options.reps - 2));
    printThroughput(workload.name, workload.bytes, results, field.expatBare.get());
    options.filterCldrSeconds = results.front().seconds.min;
  }
  // Runs even without a corpus, with the filter's time left at 0.
  toolSection(options);
  printTargets();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Tested before the options are parsed, since parseOptions() would refuse the arguments of a
  // measuring child.
  if (argc >= 3 && std::strcmp(argv[1], kMeasureFlag) == 0) return measureChildMain(argc, argv);
  Options options;
  if (!parseOptions(argc, argv, &options)) return 2;
  // Child modes leave before the contenders are built, so the reported peak holds the one parser
  // under test and its input.
  if (!options.childContender.empty() || !options.childFamily.empty()) return runChildMode(options);

  Field field;
  std::string error;
  field.filter = makeFilter(options.module, options.style, &error);
  if (field.filter == nullptr) {
    std::fprintf(stderr, "flt_bench: %s\n", error.c_str());
    return 1;
  }
  field.expatBare = makeExpatBare();
  field.expatDefault = makeExpatDefault();
  field.expatSalted = makeExpatDefaultSalted();
  field.expatHandlers = makeExpatHandlers();
  field.libxml2 = makeLibxml2();
  field.expatBareReused = makeExpatBareReused();
  field.floor = makeFloorModel(options.style);
  field.floorHeld = makeFloorModel(options.style, true);
  field.filterHeld = makeFilter(options.module, options.style, &error, "filter, held", true);
  // The goals need the floor and both holding variants, so the run stops here and not halfway
  // through the report.
  if (field.floor == nullptr || field.floorHeld == nullptr || field.filterHeld == nullptr) {
    std::fprintf(stderr, "flt_bench: the floor or the holding filter cannot be driven\n");
    return 1;
  }
  if (!options.compare.empty()) {
    field.compare = makeFilter(options.compare, options.style, &error, "filter, --compare");
    if (field.compare == nullptr) {
      std::fprintf(stderr, "flt_bench: %s\n", error.c_str());
      return 1;
    }
  }

  // The single-section modes are tested in this order, and the first one set wins when several are
  // given.
  if (options.digestsOnly) return digestsOnly(options, field);
  if (options.heldOnly) {
    std::printf("== bytes per held token\n");
    heldTokenBytes(options);
    return 0;
  }
  if (options.toolOnly) return toolOnly(options, field);
  if (options.threadsOnly) {
    std::printf("== thread scaling\n");
    threadScaling(options);
    printTargets();
    return 0;
  }
  if (options.idleOnly) {
    std::printf("== idle memory and orphans\n");
    idleMemorySection(options);
    return 0;
  }

  std::printf(
      "flt_xml benchmark: %d timed rounds per case (CPU time), module %s, rules %s/style.xml\n",
      options.reps, options.module.c_str(), options.style.c_str());
  std::printf(
      "limit = expat with an empty default handler. MB/s, Mtok/s, x limit and the fits use\n"
      "the fastest of the rounds (the one least disturbed by other load on the machine);\n"
      "min/median/max show the spread. peak+MiB = peak resident memory a pass added\n"
      "above the level before it (first, untimed pass)\n\n");

  std::printf("== goals: one interleaved run per family; x bare = time over bare expat's\n");
  // Holds borrowed pointers; the contenders belong to field, which lives until main() returns.
  GoalSetup goals;
  goals.bareNew = field.expatBare.get();
  goals.bareReused = field.expatBareReused.get();
  goals.floor = field.floor.get();
  goals.filter = field.filter.get();
  goals.floorHeld = field.floorHeld.get();
  goals.filterHeld = field.filterHeld.get();
  goals.libxml2 = field.libxml2.get();
  // Null unless --compare was given.
  goals.compare = field.compare.get();
  goals.module = options.module;
  goals.style = options.style;
  goals.cldr = options.cldr;
  goals.quick = options.quick;
  goals.digests = options.digests;
  goals.reps = options.reps;
  goals.target = addTarget;
  goalsRun(goals);
  std::printf("\n== encodings: the same articles in UTF-8 and read through the encoding tables\n");
  encodingsRun(options, field);
  // Pushes out the finished part, so that a long run shows its progress even when the output goes
  // to a file.
  std::fflush(stdout);
  // This mode includes the encodings section, whose targets are part of the summary printed here.
  if (options.goalsOnly) {
    printTargets();
    return 0;
  }
  std::printf("\n== thread scaling\n");
  threadScaling(options);
  std::printf("\n== bytes per held token\n");
  heldTokenBytes(options);
  std::printf("\n== idle memory and orphans\n");
  idleMemorySection(options);
  std::fflush(stdout);

  std::printf("\n== throughput\n");
  printThroughputHeader();
  // Filled in pairs by realInputs() and by the family loop, and read with one index at the end.
  std::vector<Workload> digestWorkloads;
  std::vector<uint64_t> digestCounts;
  // Also stores the filter's corpus time in options, which toolSection() needs further down.
  realInputs(options, field, &digestWorkloads, &digestCounts);

  std::vector<FamilyResult> families;
  for (Family family : kFamilies) {
    // Results are kept because the linearity and the cost per document are printed from them
    // later, without measuring again.
    families.push_back(measureFamily(options, field, family));
    const FamilyResult& result = families.back();
    // Only the largest size is shown here; the smaller ones appear in the linearity table.
    const double ratio = printThroughput(result.largestName, result.largestBytes,
                                         result.results.back(), field.expatDefault.get());
    if (family == Family::kArticles) {
      addTarget("filter <= 1.3 x expat (empty default), articles", format("%.2f x", ratio),
                ratio <= kRatioTarget);
    }
    // Generation is repeatable, so making the smallest size again gives the bytes that were timed,
    // and its count can be compared with the digest's.
    digestWorkloads.push_back(generate(family, result.sizes.front()));
    digestCounts.push_back(result.results.front().front().count.tokens);
  }
  std::fflush(stdout);

  std::printf("\n== linearity (fastest CPU ms; x prev = over the next smaller size)\n");
  for (const FamilyResult& family : families) printLinearity(family, field);
  std::printf("\n== cost per document\n");
  for (const FamilyResult& family : families) {
    // The cost per document makes sense only for this family, the one measured with the fixed
    // salt.
    if (family.family == Family::kSmallDocuments) printSmallDocumentCost(family, field);
  }
  std::fflush(stdout);

  toolSection(options);

  std::printf("\n== gigabyte file token (each parser in a child process; one pass)\n");
  gigabyte(options);
  textNode(options);
  std::printf("\n== idle debug log\n");
  idleLogCost(options);
  std::printf("\n== style.xml load (TstrInit of a fresh stream; fastest CPU time)\n");
  styleLoadCost(options);

  if (options.digests) {
    std::printf(
        "\n== token digests (host library Stream, rendered tokens; smallest size of each "
        "family)\n");
    for (size_t i = 0; i < digestWorkloads.size(); ++i) {
      // Runs last and outside the timed sections, as each digest needs a further pass over its
      // workload.
      printDigest(options, digestWorkloads[i], digestCounts[i]);
    }
  }
  printTargets();
  // The status is 0 even when targets were missed; it is nonzero only when the run could not be
  // set up.
  return 0;
}
