// goals.cpp - the goal families, side by side.
#include "goals.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runner.h"
#include "token_digest.h"
#include "tstr_host.h"

namespace bench {

namespace {

// Times the filter against the floor, bare expat and other parsers on several families of
// documents, and reports whether its time stays within set ratios. goalFamilies builds the
// workloads with their limits, and goalsRun measures the parsers side by side on each, prints the
// table and passes the verdicts to setup.target. Comparisons go through medianRatio, which pairs
// the times of the same round. Token counts and, on request, digests show whether filter and floor
// did the same work, without which their ratio means little.
constexpr double kFloorGoal = 1.10;  // the filter's time over the floor's
constexpr uint64_t kMiB = uint64_t{1} << 20;

struct GoalFamily {
  std::string label;
  Workload workload;
  double bareGoal;  // the filter's time over bare expat's; 0: none
};

// Each search resumes one character after the last hit, so overlapping hits would count too;
// "<kw>" cannot overlap itself, so here the result is the number of such start tags.
size_t countOf(const Workload& workload, std::string_view what) {
  size_t count = 0;
  for (std::string_view doc : workload.documents) {
    for (size_t at = doc.find(what); at != std::string_view::npos; at = doc.find(what, at + 1)) {
      ++count;
    }
  }
  return count;
}

std::vector<GoalFamily> goalFamilies(const GoalSetup& setup) {
  std::vector<GoalFamily> families;
  const size_t mainFiles = setup.quick ? 50 : 200;
  Workload main = firstDocuments(loadXmlFiles("cldr main", setup.cldr + "/main"), mainFiles);
  // A family read from disk is left out when no files were found; the generated ones are always
  // there.
  if (!main.documents.empty()) {
    // The label is built before the workload is moved, because a braced list is evaluated from
    // left to right. The same order lets the field family count its tags first. The label gives
    // the number of files actually loaded, which may be below the limit.
    families.push_back({"CLDR main, first " + std::to_string(main.documents.size()) + " files",
                        std::move(main), 1.25});
  }
  Workload annotations = loadXmlFiles("cldr annotations", setup.cldr + "/annotations");
  if (setup.quick) annotations = firstDocuments(annotations, 40);
  if (!annotations.documents.empty()) {
    families.push_back(
        {"CLDR annotations, " + std::to_string(annotations.documents.size()) + " files",
         std::move(annotations), 0});
  }
  families.push_back(
      {"articles", generate(Family::kArticles, setup.quick ? 2 * kMiB : 8 * kMiB), 1.15});
  families.push_back(
      {"small documents", generate(Family::kSmallDocuments, setup.quick ? 5000 : 20000), 1.10});
  families.push_back(
      {"markup-heavy", generate(Family::kMarkup, setup.quick ? 2 * kMiB : 8 * kMiB), 1.35});
  Workload fields = generate(Family::kFieldOccurrences, setup.quick ? kMiB : 4 * kMiB);
  families.push_back(
      {"field elements (" + std::to_string(countOf(fields, "<kw>")) + ")", std::move(fields), 1.5});
  return families;
}

// The floor's digest against the filter's on one family.
void compareDigests(const GoalSetup& setup, const tstrhost::FilterModule* floor,
                    const Workload& workload) {
  if (!setup.digests) return;
  const TokenDigest filter = digestTokens(setup.module, setup.style, workload);
  const TokenDigest model =
      floor != nullptr ? digestTokens(*floor, setup.style, workload) : TokenDigest{};
  // Equal hashes are not enough: both runs must have succeeded, with equal token counts and no
  // lost tokens on either side. A mismatch is printed but does not change the verdict on the
  // times.
  const bool same = filter.ok && model.ok && filter.hash == model.hash &&
                    filter.tokens == model.tokens && model.lost == 0 && filter.lost == 0;
  std::printf("%-36s tokens: filter %016llx, floor %016llx: %s\n", "",
              static_cast<unsigned long long>(filter.hash),
              static_cast<unsigned long long>(model.hash),
              same ? "the same" : "DIFFERENT (the floor is no yardstick here)");
}

}  // namespace

// Takes the documents in their existing order; a count above their number gives them all. seal
// follows the last add.
Workload firstDocuments(const Workload& all, size_t count) {
  Workload part;
  part.name = all.name;
  for (size_t i = 0; i < all.documents.size() && i < count; ++i) part.add(all.documents[i]);
  part.seal();
  return part;
}

// Divides round by round before taking the median, so a slow spell that hits both parsers in a
// round largely cancels out. Times of 10, 30, 12 over 8, 20, 10 give 1.25, 1.5 and 1.2, hence
// 1.25, where the quotient of the medians would be 1.2. Rounds with a zero divisor or without a
// partner are left out.
double medianRatio(const std::vector<double>& over, const std::vector<double>& under) {
  std::vector<double> ratios;
  for (size_t i = 0; i < over.size() && i < under.size(); ++i) {
    if (under[i] > 0) ratios.push_back(over[i] / under[i]);
  }
  return spreadOf(ratios).median;
}

void goalsRun(const GoalSetup& setup) {
  std::string error;
  const auto floor = floorModule(&error);
  // The order must match the enum below, whose values index the results. The optional module comes
  // last, so its absence shifts no other index; kCompare may be used only when setup.compare is
  // set.
  std::vector<Contender*> contenders = {setup.bareNew, setup.bareReused, setup.floor,
                                        setup.filter,  setup.floorHeld,  setup.filterHeld,
                                        setup.libxml2};
  if (setup.compare != nullptr) contenders.push_back(setup.compare);
  enum { kBareNew, kBareReused, kFloor, kFilter, kFloorHeld, kFilterHeld, kLibxml2, kCompare };
  std::printf(
      "ratios are medians of the rounds' quotients (each round runs every parser once, in "
      "this order)\n");
  std::printf("%-36s %-26s %9s %9s %9s %10s %8s\n", "family", "parser", "min ms", "median ms",
              "max ms", "tokens", "x bare");
  for (GoalFamily& family : goalFamilies(setup)) {
    char label[128];
    // Shown in millions of bytes, while the generated sizes are asked for in units of 2^20: 8 MiB
    // would print as 8.4 MB.
    std::snprintf(label, sizeof label, "%s (%.1f MB, %zu docs)", family.label.c_str(),
                  static_cast<double>(family.workload.bytes) / 1e6,
                  family.workload.documents.size());
    const auto results = measureSideBySide(contenders, family.workload, setup.reps);
    // The parser created anew for each document is the base of the last column, so its own row
    // shows 1.00.
    const std::vector<double>& bare = results[kBareNew].rounds;
    bool first = true;
    for (const Measurement& m : results) {
      // A contender that counted no tokens shows a dash instead of a zero.
      char tokens[24] = "-";
      if (m.count.tokens > 0) {
        std::snprintf(tokens, sizeof tokens, "%llu",
                      static_cast<unsigned long long>(m.count.tokens));
      }
      std::printf("%-36s %-26s %9.1f %9.1f %9.1f %10s %8.2f\n", first ? label : "", m.contender,
                  m.seconds.min * 1e3, m.seconds.median * 1e3, m.seconds.max * 1e3, tokens,
                  medianRatio(m.rounds, bare));
      first = false;
    }
    auto ratio = [&](int over, int under) {
      return medianRatio(results[static_cast<size_t>(over)].rounds,
                         results[static_cast<size_t>(under)].rounds);
    };
    // This ratio decides the goal; the one with the tokens held is only printed beside it.
    const double overFloor = ratio(kFilter, kFloor);
    const double heldOverFloor = ratio(kFilterHeld, kFloorHeld);
    std::printf("%-36s filter / floor %.2f; both holding the document's tokens %.2f\n", "",
                overFloor, heldOverFloor);
    std::printf("%-36s held / handed back: filter %.2f, floor %.2f\n", "",
                ratio(kFilterHeld, kFilter), ratio(kFloorHeld, kFloor));
    std::printf(
        "%-36s over bare expat, new parser / reused parser: filter %.2f / %.2f, floor "
        "%.2f / %.2f (reused over new %.2f)\n",
        "", ratio(kFilter, kBareNew), ratio(kFilter, kBareReused), ratio(kFloor, kBareNew),
        ratio(kFloor, kBareReused), ratio(kBareReused, kBareNew));
    if (setup.compare != nullptr) {
      std::printf("%-36s filter / --compare module %.2f\n", "", ratio(kFilter, kCompare));
    }
    // Checked even when digests are turned off, since the counts come with the timing runs.
    if (results[kFloor].count.tokens != results[kFilter].count.tokens) {
      std::printf("%-36s TOKEN COUNTS DIFFER: floor %llu, filter %llu\n", "",
                  static_cast<unsigned long long>(results[kFloor].count.tokens),
                  static_cast<unsigned long long>(results[kFilter].count.tokens));
    }
    compareDigests(setup, floor.get(), family.workload);
    // Shows a finished family at once, also when the output goes to a pipe or a file, before the
    // next long measurement starts.
    std::fflush(stdout);
    char what[128];
    char measured[64];
    std::snprintf(what, sizeof what, "%s: filter <= %.2f x floor", family.label.c_str(),
                  kFloorGoal);
    std::snprintf(measured, sizeof measured, "%.2f x (held %.2f x)", overFloor, heldOverFloor);
    // The limit itself still passes. The test uses the unrounded ratio, so 1.104 fails although it
    // prints as 1.10.
    setup.target(what, measured, overFloor <= kFloorGoal, false);
    if (family.bareGoal > 0) {
      const double overBare = ratio(kFilter, kBareNew);
      std::snprintf(what, sizeof what, "%s: filter <= %.2f x bare expat", family.label.c_str(),
                    family.bareGoal);
      std::snprintf(measured, sizeof measured, "%.2f x (floor %.2f x)", overBare,
                    ratio(kFloor, kBareNew));
      setup.target(what, measured, overBare <= family.bareGoal, false);
    }
  }
}

}  // namespace bench
