// index_terms.h - how the filter's zones, attributes and fields become Xapian
// terms, values and metadata: the one naming scheme that the indexer writes
// and the search reads, so that the two cannot disagree.
//
// Every prefix begins with "X" and an upper-case letter of its kind, then the
// name, lower-cased (names match ignoring ASCII case, as the rules do) and
// escaped so that it holds no ':' or '.', then ':':
//   XZname:      terms of the words inside zone `name`, with positions; a
//                name of more than kZoneCodeLength bytes is written as its
//                first byte and upper-case letters from a hash, as long
//   XFname:      terms of the words of field `name`, with positions
//   XVname:      boolean terms, one per occurrence of field `name`'s value
//   XAzone.attr: boolean terms of attribute `attr`'s values on zone `zone`
//   XP           boolean term of the file a document came from
// Unprefixed terms are the words of all indexed text. Escaping writes a byte
// outside [a-z0-9_-] below 0x80 as %HH, so the first ':' ends the name and a
// '.' in an attribute prefix parts the zone from the attribute.
#ifndef HOST_TOOL_INDEX_INDEX_TERMS_H
#define HOST_TOOL_INDEX_INDEX_TERMS_H

#include <cstdint>
#include <string>
#include <string_view>

namespace fltxml::index {

/// How far a sentence break and a paragraph break move the term position on:
/// more than the window of NEAR (10) and of any phrase, so that neither
/// matches across a break.
inline constexpr uint32_t kSentenceGap = 20;
inline constexpr uint32_t kParagraphGap = 50;
/// The gap between two occurrences of a field's value.
inline constexpr uint32_t kOccurrenceGap = kSentenceGap;

/// The longest term this index writes (Xapian refuses terms of more than 245
/// bytes); a longer boolean term is cut and ends in a hash of the whole.
inline constexpr std::size_t kLongestTerm = 240;

/// How many bytes stand for a zone's name in its prefix, at most: a longer
/// name is shortened (zonePrefix).
inline constexpr std::size_t kZoneCodeLength = 7;

/// `name` lower-cased and escaped for a prefix.
std::string escapedName(std::string_view name);
/// `name` with ASCII letters lower-cased: the name a query uses.
std::string queryName(std::string_view name);

std::string zonePrefix(std::string_view zone);
std::string fieldPrefix(std::string_view field);
std::string fieldValuePrefix(std::string_view field);
std::string attributePrefix(std::string_view zone, std::string_view attribute);
inline constexpr std::string_view kFilePrefix = "XP";

/// A boolean term: `prefix` and `value`, cut to kLongestTerm with a hash.
std::string booleanTerm(std::string_view prefix, std::string_view value);
/// The term of the file at absolute `path`.
std::string fileTerm(std::string_view path);

/// The value slot that holds a field's first occurrence, for sorting: from a
/// hash of its name, so that every shard puts a field in the same slot.
uint32_t fieldSlot(std::string_view field);

/// A 64-bit FNV-1a hash.
uint64_t hash64(std::string_view bytes, uint64_t seed = 0xcbf29ce484222325ULL);
/// `value` as 16 lower-case hexadecimal digits.
std::string hex64(uint64_t value);

/// Metadata keys.
namespace meta {
inline constexpr std::string_view kFormat = "fltxml:format";
inline constexpr std::string_view kFormatVersion = "2";
inline constexpr std::string_view kStyle = "fltxml:style";
inline constexpr std::string_view kStem = "fltxml:stem";
inline constexpr std::string_view kRecord = "fltxml:record";
inline constexpr std::string_view kZones = "fltxml:zones";  // name TAB prefix, a line each
inline constexpr std::string_view kFields =
    "fltxml:fields";  // name TAB prefix TAB value prefix TAB slot
inline constexpr std::string_view kAttributes =
    "fltxml:attributes";  // zone.attr TAB prefix TAB zone TAB attr
inline constexpr std::string_view kFilePrefix = "fltxml:file:";  // + path: size mtime hash TAB path
}  // namespace meta

/// The metadata key of the state of the file at `path`.
std::string fileStateKey(std::string_view path);

}  // namespace fltxml::index

#endif  // HOST_TOOL_INDEX_INDEX_TERMS_H
