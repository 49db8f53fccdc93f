// search_command.cpp - `fltxml search`: Xapian's query parser over one or
// more databases (or a stub file of local and remote shards), with the
// zone, field and attribute prefixes taken from the databases themselves.
#include <xapian.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "document_data.h"
#include "index_options.h"
#include "index_state.h"
#include "index_terms.h"
#include "query_names.h"
#include "report.h"
#include "subcommands.h"
#include "tool_messages.h"

namespace fltxml::index {
namespace {

// Bytes of a snippet.
constexpr std::size_t kSnippetBytes = 240;
// Exit status when nothing matched.
constexpr int kExitNoMatch = 1;

// Messages go to stderr, so stdout carries only results. The function shares its name with the
// namespace say; before "::" the compiler looks up only namespaces and types, so both can be used
// here.
void say(const std::string& line) {
  const std::string text = std::string(say::kProgram) + ": " + line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

// A snippet's HTML escapes undone, for the text form.
std::string unescapeHtml(std::string_view text) {
  // The text is decoded in one pass and the output is not read again: "&amp;lt;" becomes "&lt;",
  // not "<".
  static const std::pair<std::string_view, char> kEscapes[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& [escape, c] : kEscapes) {
        if (text.substr(i, escape.size()) == escape) {
          out += c;
          // One less than the escape's length, as the loop's own ++i takes the last step.
          i += escape.size() - 1;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i];
  }
  return out;
}

// The query's zone and field words without their prefixes: snippets mark
// only the words of unprefixed terms, so a query of title:word is marked
// through this one.
Xapian::Query unprefixedWords(const Xapian::Query& query) {
  std::vector<std::string> words;
  for (auto it = query.get_terms_begin(); it != query.get_terms_end(); ++it) {
    std::string term = *it;
    // Xapian writes a stemmed term as 'Z', the prefix, then the stem. "ZXFtitle:run" loses its Z
    // for the prefix check and gets it back below, giving "Zrun".
    const bool stemmed = term.size() > 1 && term[0] == 'Z' && term[1] == 'X';
    if (stemmed) term.erase(0, 1);
    // Only zone and field words go on; the boolean XV and XA terms are whole values, not words of
    // the text.
    if (term.size() < 2 || term[0] != 'X' || (term[1] != 'Z' && term[1] != 'F')) continue;
    // Escaped names hold no ':', so the first one ends the prefix even if the word contains
    // another.
    const std::size_t colon = term.find(':');
    if (colon == std::string::npos) continue;
    words.push_back((stemmed ? "Z" : "") + term.substr(colon + 1));
  }
  if (words.empty()) return query;
  // The original query stays in, so its unprefixed words are marked too.
  return Xapian::Query(Xapian::Query::OP_OR,
                       Xapian::Query(Xapian::Query::OP_OR, words.begin(), words.end()), query);
}

std::string shownRecord(uint64_t record) {
  return record == 0 ? std::string() : "#" + std::to_string(record);
}

// Opens all databases, builds one query from the query text and the filters, then prints either a
// count or one page of matches. The exit status tells matches, no matches, wrong usage and failure
// apart.
int runSearch(int argc, char** argv) {
  SearchOptions options;
  std::string reason;
  switch (parseSearchOptions(argc, argv, &options, &reason)) {
    case ParseOutcome::kExit:
      return kExitOk;
    case ParseOutcome::kUsageError:
      say(reason + " (see fltxml search --help)");
      return kExitUsage;
    case ParseOutcome::kRun:
      break;
  }
  Xapian::Database database;
  NameTables tables;
  std::string stem;
  for (const std::string& path : options.databases) {
    try {
      Xapian::Database one(path);
      database.add_database(one);
      // Names are read from each database by itself and merged, so a zone that only one of them
      // lists can still be used in the query.
      tables.names.merge(NameTables::read(one).names);
      // The first database that names a stemming language sets it for the whole search.
      if (stem.empty()) stem = one.get_metadata(std::string(meta::kStem));
    } catch (const Xapian::Error& error) {
      // One database that fails to open ends the search, so no partial result is shown.
      say(displayName(path) + ": " + error.get_description());
      return kExitFailed;
    }
  }
  try {
    Xapian::QueryParser parser;
    // The parser needs the database to expand wildcards.
    parser.set_database(database);
    // Words without an operator must all occur: "red car" asks for both.
    parser.set_default_op(Xapian::Query::OP_AND);
    Xapian::Stem stemmer;
    if (!stem.empty()) {
      stemmer = Xapian::Stem(stem);
      parser.set_stemmer(stemmer);
      parser.set_stemming_strategy(Xapian::QueryParser::STEM_SOME);
    }
    // This must come before parse_query, as it registers the aliases the rewritten query uses with
    // this same parser.
    const std::string query = rewriteQueryNames(options.query, tables.names, database, parser);
    Xapian::Query parsed;
    if (!query.empty()) {
      // A query that does not parse is a usage error, so it is caught here, before the outer
      // handler would report it as a failed search.
      try {
        parsed = parser.parse_query(query, Xapian::QueryParser::FLAG_DEFAULT |
                                               Xapian::QueryParser::FLAG_WILDCARD |
                                               Xapian::QueryParser::FLAG_PURE_NOT);
      } catch (const Xapian::QueryParserError& error) {
        say("cannot parse the query: " + error.get_msg());
        return kExitUsage;
      }
    }
    Xapian::Query filter;
    for (const std::string& given : options.filters) {
      // The first '=' parts the two, so a value may hold more: "a=b=c" is field "a" with value
      // "b=c".
      const std::size_t equals = given.find('=');
      const Xapian::Query term(
          booleanTerm(fieldValuePrefix(given.substr(0, equals)), given.substr(equals + 1)));
      // Filters add up: two on the same field need a document that has both values.
      filter = filter.empty() ? term : Xapian::Query(Xapian::Query::OP_AND, filter, term);
    }
    if (parsed.empty()) {
      // With filters alone every match weighs 0, since a filter says nothing of relevance. With
      // neither query nor filter, the empty query matches nothing.
      parsed = filter.empty() ? Xapian::Query()
                              : Xapian::Query(Xapian::Query::OP_SCALE_WEIGHT, filter, 0.0);
    } else if (!filter.empty()) {
      // OP_FILTER narrows the matches but leaves their weights to the query.
      parsed = Xapian::Query(Xapian::Query::OP_FILTER, parsed, filter);
    }
    Xapian::Enquire enquire(database);
    enquire.set_query(parsed);
    if (!options.sort.empty()) {
      // "-date" sorts by field "date" in descending order; relevance decides between equal values.
      const bool descending = options.sort[0] == '-';
      const std::string field = descending ? options.sort.substr(1) : options.sort;
      enquire.set_sort_by_value_then_relevance(fieldSlot(field), descending);
    }
    if (options.count) {
      // No documents are fetched, but asking Xapian to check as many as the database holds makes
      // the estimate exact.
      const Xapian::MSet all = enquire.get_mset(0, 0, database.get_doccount());
      std::cout << all.get_matches_estimated() << "\n";
      return all.get_matches_estimated() > 0 ? kExitOk : kExitNoMatch;
    }
    const Xapian::MSet matches = enquire.get_mset(static_cast<Xapian::doccount>(options.offset),
                                                  static_cast<Xapian::doccount>(options.limit));
    const unsigned flags = Xapian::MSet::SNIPPET_EXHAUSTIVE;
    // This second query serves only the snippets. It fetches no matches and changes neither the
    // results nor their scores.
    Xapian::Enquire marking(database);
    marking.set_query(unprefixedWords(parsed));
    const Xapian::MSet marks = marking.get_mset(0, 0);
    for (auto it = matches.begin(); it != matches.end(); ++it) {
      const DocumentData data = DocumentData::decode(it.get_document().get_data());
      // get_rank counts from the start of the whole result, so the page's first item is taken off
      // before the offset is added. With offset 10 the first match shown is 10 + 10 + 1 - 10 = 11.
      const auto rank = static_cast<unsigned long long>(options.offset + it.get_rank() + 1 -
                                                        matches.get_firstitem());
      if (options.json) {
        nlohmann::ordered_json object;
        object["rank"] = rank;
        object["score"] = it.get_weight();
        object["percent"] = it.get_percent();
        object["file"] = data.file;
        // Record 0 stands for no record and is written as null.
        object["record"] =
            data.record == 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(data.record);
        nlohmann::ordered_json fields = nlohmann::ordered_json::object();
        // Values of one name are gathered in an array, so even a single value is an array.
        for (const auto& [name, value] : data.fields) fields[name].push_back(value);
        object["fields"] = fields;
        // Here the snippet keeps its HTML escapes around the <mark> tags; the text form below
        // undoes them.
        object["snippet"] =
            marks.snippet(data.excerpt, kSnippetBytes, stemmer, flags, "<mark>", "</mark>", "...");
        // Each match is one line of JSON. Invalid UTF-8 is replaced, because dump would otherwise
        // throw an exception that the handler for Xapian errors does not catch.
        std::cout << object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << "\n";
        continue;
      }
      char score[64];
      std::snprintf(score, sizeof score, "%d%% %.3f", it.get_percent(), it.get_weight());
      std::string out = std::to_string(rank) + " " + score + " " + displayName(data.file) +
                        shownRecord(data.record) + "\n";
      for (const auto& [name, value] : data.fields) {
        out += "  " + displayName(name) + ": " + displayName(value) + "\n";
      }
      const std::string snippet =
          unescapeHtml(marks.snippet(data.excerpt, kSnippetBytes, stemmer, flags, "[", "]", "..."));
      if (!snippet.empty()) out += "  " + displayName(snippet) + "\n";
      std::cout << out;
    }
    std::cout.flush();
    // The status follows this page, so an offset past the last match also returns kExitNoMatch.
    return matches.empty() ? kExitNoMatch : kExitOk;
  } catch (const Xapian::Error& error) {
    // Errors while reading matches arrive here as well, after earlier matches may already have
    // been written.
    say(error.get_description());
    return kExitFailed;
  }
}

}  // namespace
}  // namespace fltxml::index

namespace fltxml {

int runSearchCommand(int argc, char** argv) { return index::runSearch(argc, argv); }

}  // namespace fltxml
