// terms_test.cpp - everything a document's terms hold comes from the
// filter's own tokens: the terms that the JSON listing of the same document
// implies, made with Xapian's term generator from the listing's texts, are
// those in the database.
#include <gtest/gtest.h>
#include <xapian.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "index_support.h"
#include "index_terms.h"

namespace indextest {
namespace {

namespace fs = std::filesystem;
using namespace fltxml::index;

// The words `text` gives under `prefix`.
void addWords(std::set<std::string>& terms, const std::string& text, const std::string& prefix) {
  Xapian::TermGenerator generator;
  Xapian::Document scratch;
  generator.set_document(scratch);
  // No stemmer is set, so only the plain lowercased words come out. Counts and positions are
  // dropped, as only term names are compared.
  generator.index_text(text, 1, prefix);
  for (auto term = scratch.termlist_begin(); term != scratch.termlist_end(); ++term) {
    terms.insert(*term);
  }
}

// The terms a JSON token listing implies.
std::set<std::string> termsOfListing(const std::string& listing, const std::string& path) {
  std::set<std::string> terms{fileTerm(path)};
  // The open zones, innermost last.
  std::vector<std::string> zones;
  bool noIndex = false;
  for (const std::string& line : tooltest::linesOf(listing)) {
    const nlohmann::json token = nlohmann::json::parse(line);
    const std::string kind = token["kind"];
    if (kind == "zone") {
      const std::string name = token["name"];
      if (name == "NoIndex") {
        // NoIndex sets a flag and is not pushed, so it gives no zone terms of its own; fields and
        // attributes are still taken while it is open.
        noIndex = !token["end"].get<bool>();
      } else if (token["end"].get<bool>()) {
        zones.pop_back();
      } else {
        zones.push_back(name);
      }
    } else if (kind == "attr") {
      // An attribute belongs to the innermost open zone, so its token must come after that zone's
      // start.
      terms.insert(booleanTerm(attributePrefix(zones.back(), token["name"].get<std::string>()),
                               token["value"].get<std::string>()));
    } else if (kind == "text" && !noIndex) {
      const std::string text = token["text"];
      addWords(terms, text, "");
      // A word inside p inside doc gives three terms: one bare, one under doc and one under p. A
      // zone nested in itself adds nothing new to the set.
      for (const std::string& zone : zones) addWords(terms, text, zonePrefix(zone));
    } else if (kind == "field") {
      const std::string name = token["name"];
      const std::string value = token["value"];
      std::size_t at = 0;
      // Splits the value at "<>". For "Ada<>Bob" the first cut is 3 and gives "Ada", then at
      // becomes 5 and the rest gives "Bob". An empty value still passes once, with an empty
      // occurrence.
      while (true) {
        const std::size_t cut = value.find("<>", at);
        const std::string occurrence = value.substr(at, cut == std::string::npos ? cut : cut - at);
        addWords(terms, occurrence, fieldPrefix(name));
        // Each occurrence is also held whole, beside its separate words.
        terms.insert(booleanTerm(fieldValuePrefix(name), occurrence));
        if (cut == std::string::npos) break;
        at = cut + 2;
      }
    }
  }
  return terms;
}

TEST(IndexTerms, TheTermsOfADocumentAreThoseItsTokenListingImplies) {
  TempDir dir;
  writeCorpus(dir);
  const std::string style = dir.path() + "/style";
  std::vector<std::string> files;
  for (const CorpusFile& file : kCorpus) files.push_back(dir.path() + "/docs/" + file.name);
  for (const char* example : {"article.xml", "book.xml", "cdata.xml"}) {
    // Made absolute and normalised because the path itself becomes a term and picks out the
    // document later.
    files.push_back(fs::absolute(tooltest::example(example)).lexically_normal().string());
  }
  const std::string db = dir.path() + "/db";
  for (const std::string& file : files) {
    const std::string fileStyle = file.find("/examples/") != std::string::npos
                                      ? fs::path(tooltest::example("style")).string()
                                      : style;
    // All files go into one database, one run each, so later runs must leave earlier documents in
    // place.
    const tooltest::ToolResult run = index({"--db", db, "--style", fileStyle, "-q", file});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const tooltest::ToolResult listing = tooltest::runTool({"--style", fileStyle, "--json", file});
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    // Equality of sets fails on a term too many as well as on one too few.
    EXPECT_EQ(termsOfFile(db, file), termsOfListing(listing.out, file)) << file;
  }
}

}  // namespace
}  // namespace indextest
