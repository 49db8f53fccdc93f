// query_names.h - the zone, field and attribute names of a query made into
// names Xapian's parser reads. Its parser takes a prefix only when the name
// before ':' is made of word characters, and knows no "zone.attribute"
// form; so each NAME: at a word's start that the databases know (from their
// metadata, or, for shards whose metadata was not read, from their terms)
// becomes an alias registered with the parser: free-text prefixes for zones
// and fields (a name that is both searches both), a boolean prefix for an
// attribute, which then filters.
#ifndef HOST_TOOL_INDEX_QUERY_NAMES_H
#define HOST_TOOL_INDEX_QUERY_NAMES_H

#include <xapian.h>

#include <string>
#include <string_view>

#include "term_mapper.h"

namespace fltxml::index {

/// `query` with every known NAME: replaced by an alias that `parser` now
/// knows; names are matched ignoring ASCII case. Text inside double quotes
/// is left alone.
std::string rewriteQueryNames(std::string_view query, const UsedNames& names,
                              const Xapian::Database& database, Xapian::QueryParser& parser);

}  // namespace fltxml::index

#endif  // HOST_TOOL_INDEX_QUERY_NAMES_H
