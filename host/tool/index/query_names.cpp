// query_names.cpp - NAME: in a query to prefixes the parser knows.
#include "query_names.h"

#include <map>

#include "index_terms.h"

namespace fltxml::index {
namespace {

// Aliases begin with this; a name is never made of it and a number.
constexpr std::string_view kAliasStem = "fltxmlname";

// Compares just the start of the range with its end, so it does not walk all terms of the prefix.
bool hasTerms(const Xapian::Database& database, const std::string& prefix) {
  return database.allterms_begin(prefix) != database.allterms_end(prefix);
}

bool endsName(char c) {
  return c == ':' || c == ' ' || c == '\t' || c == '\n' || c == '"' || c == '(' || c == ')';
}

// '+' and '-' count as word starts because they may stand before a term to require or exclude it,
// as in -title:draft.
bool startsWord(std::string_view query, std::size_t at) {
  if (at == 0) return true;
  const char before = query[at - 1];
  return before == ' ' || before == '\t' || before == '\n' || before == '(' || before == '+' ||
         before == '-';
}

// Hands out one alias per distinct name and registers it with the parser on first use. Names must
// come lower-cased by queryName, since the tables are searched for the exact string. The
// referenced objects must outlive it.
class Resolver {
 public:
  Resolver(const UsedNames& names, const Xapian::Database& database, Xapian::QueryParser& parser)
      : names_(names), database_(database), parser_(parser) {}

  // The alias of `name`, or empty when it names nothing the databases hold.
  std::string alias(const std::string& name) {
    const auto found = aliases_.find(name);
    if (found != aliases_.end()) return found->second;
    // An empty result is stored as well, so an unknown name is looked up once per query.
    std::string made = make(name);
    aliases_.emplace(name, made);
    return made;
  }

 private:
  std::string make(const std::string& name) {
    // Each call to make adds one entry to aliases_ afterwards, even for an unknown name, so the
    // numbers never repeat: fltxmlname0, then fltxmlname1.
    std::string made = std::string(kAliasStem) + std::to_string(aliases_.size());
    bool any = false;
    const std::string zone = zonePrefix(name);
    if (names_.zones.count(name) > 0 || hasTerms(database_, zone)) {
      parser_.add_prefix(made, zone);
      any = true;
    }
    const std::string field = fieldPrefix(name);
    if (names_.fields.count(name) > 0 || hasTerms(database_, field)) {
      parser_.add_prefix(made, field);
      any = true;
    }
    // A zone or field of this very name wins over zone.attribute. Xapian refuses one name as both
    // a free-text and a boolean prefix, so the two kinds must not share an alias.
    if (any) return made;
    // zone.attribute: each '.' may part the two, as names may hold dots.
    for (std::size_t dot = name.find('.'); dot != std::string::npos;
         dot = name.find('.', dot + 1)) {
      // For "a.b.c" this tries zone "a" with attribute "b.c", then zone "a.b" with attribute "c";
      // the first known pair is taken.
      const std::string zoneName = name.substr(0, dot);
      const std::string attribute = name.substr(dot + 1);
      const std::string prefix = attributePrefix(zoneName, attribute);
      if (names_.attributes.count({zoneName, attribute}) > 0 || hasTerms(database_, prefix)) {
        parser_.add_boolean_prefix(made, prefix);
        return made;
      }
    }
    return {};
  }

  const UsedNames& names_;
  const Xapian::Database& database_;
  Xapian::QueryParser& parser_;
  std::map<std::string, std::string> aliases_;
};

}  // namespace

std::string rewriteQueryNames(std::string_view query, const UsedNames& names,
                              const Xapian::Database& database, Xapian::QueryParser& parser) {
  Resolver resolver(names, database, parser);
  std::string out;
  bool quoted = false;
  std::size_t i = 0;
  while (i < query.size()) {
    const char c = query[i];
    // The toggle comes before the test below, so an opening quote already counts as quoted text.
    if (c == '"') quoted = !quoted;
    if (!quoted && startsWord(query, i) && !endsName(c) && c != '+' && c != '-') {
      std::size_t end = i;
      while (end < query.size() && !endsName(query[end])) ++end;
      // A value must follow the colon directly: "title: x" and "(title:)" stay as they are. The
      // cast keeps bytes from 0x80 up, negative where char is signed, from counting as blanks.
      const bool prefixed = end + 1 < query.size() && query[end] == ':' &&
                            static_cast<unsigned char>(query[end + 1]) > ' ' &&
                            query[end + 1] != ')';
      if (prefixed) {
        const std::string alias = resolver.alias(queryName(query.substr(i, end - i)));
        if (!alias.empty()) {
          out += alias;
          out += ':';
          // Copying goes on at the value's first character. It follows ':' and so starts no word,
          // which leaves "b" in title:b:c untouched; a quote there is still seen by the toggle.
          i = end + 1;
          continue;
        }
      }
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace fltxml::index
