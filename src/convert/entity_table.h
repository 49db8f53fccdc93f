// entity_table.h - the character entities resolved inside CDATA sections.
//
// Each name is an HTML 4 entity name and its replacement the UTF-8 encoding
// of its code point, except that amp, lt, gt and quot become their ASCII
// characters, nbsp a plain space and shy a hyphen-minus. Names compare
// exactly, letter case counting.
#ifndef CONVERT_ENTITY_TABLE_H
#define CONVERT_ENTITY_TABLE_H

#include <cstddef>
#include <iterator>
#include <string_view>

/// One row of entityTable: NUL-terminated name and replacement; both null in the end row.
struct EntityRow {
  const char* entityName;
  const char* replacement;
};

inline constexpr size_t kEntityCount = 70;

/// The entity rows in lookup order, ended by a row of two nulls.
inline constexpr EntityRow entityTable[] = {
    {"amp", "&"},           {"lt", "<"},    {"gt", ">"},          {"nbsp", " "},
    {"shy", "-"},           {"quot", "\""}, {"copy", "\xC2\xA9"},  // U+00A9
    {"reg", "\xC2\xAE"},                                           // U+00AE
    {"AElig", "\xC3\x86"},                                         // U+00C6
    {"Aacute", "\xC3\x81"},                                        // U+00C1
    {"Acirc", "\xC3\x82"},                                         // U+00C2
    {"Agrave", "\xC3\x80"},                                        // U+00C0
    {"Aring", "\xC3\x85"},                                         // U+00C5
    {"Atilde", "\xC3\x83"},                                        // U+00C3
    {"Auml", "\xC3\x84"},                                          // U+00C4
    {"Ccedil", "\xC3\x87"},                                        // U+00C7
    {"ETH", "\xC3\x90"},                                           // U+00D0
    {"Eacute", "\xC3\x89"},                                        // U+00C9
    {"Ecirc", "\xC3\x8A"},                                         // U+00CA
    {"Egrave", "\xC3\x88"},                                        // U+00C8
    {"Euml", "\xC3\x8B"},                                          // U+00CB
    {"Iacute", "\xC3\x8D"},                                        // U+00CD
    {"Icirc", "\xC3\x8E"},                                         // U+00CE
    {"Igrave", "\xC3\x8C"},                                        // U+00CC
    {"Iuml", "\xC3\x8F"},                                          // U+00CF
    {"Ntilde", "\xC3\x91"},                                        // U+00D1
    {"Oacute", "\xC3\x93"},                                        // U+00D3
    {"Ocirc", "\xC3\x94"},                                         // U+00D4
    {"Ograve", "\xC3\x92"},                                        // U+00D2
    {"Oslash", "\xC3\x98"},                                        // U+00D8
    {"Otilde", "\xC3\x95"},                                        // U+00D5
    {"Ouml", "\xC3\x96"},                                          // U+00D6
    {"THORN", "\xC3\x9E"},                                         // U+00DE
    {"Uacute", "\xC3\x9A"},                                        // U+00DA
    {"Ucirc", "\xC3\x9B"},                                         // U+00DB
    {"Ugrave", "\xC3\x99"},                                        // U+00D9
    {"Uuml", "\xC3\x9C"},                                          // U+00DC
    {"Yacute", "\xC3\x9D"},                                        // U+00DD
    {"aacute", "\xC3\xA1"},                                        // U+00E1
    {"acirc", "\xC3\xA2"},                                         // U+00E2
    {"aelig", "\xC3\xA6"},                                         // U+00E6
    {"agrave", "\xC3\xA0"},                                        // U+00E0
    {"aring", "\xC3\xA5"},                                         // U+00E5
    {"atilde", "\xC3\xA3"},                                        // U+00E3
    {"auml", "\xC3\xA4"},                                          // U+00E4
    {"ccedil", "\xC3\xA7"},                                        // U+00E7
    {"eacute", "\xC3\xA9"},                                        // U+00E9
    {"ecirc", "\xC3\xAA"},                                         // U+00EA
    {"egrave", "\xC3\xA8"},                                        // U+00E8
    {"eth", "\xC3\xB0"},                                           // U+00F0
    {"euml", "\xC3\xAB"},                                          // U+00EB
    {"iacute", "\xC3\xAD"},                                        // U+00ED
    {"icirc", "\xC3\xAE"},                                         // U+00EE
    {"igrave", "\xC3\xAC"},                                        // U+00EC
    {"iuml", "\xC3\xAF"},                                          // U+00EF
    {"ntilde", "\xC3\xB1"},                                        // U+00F1
    {"oacute", "\xC3\xB3"},                                        // U+00F3
    {"ocirc", "\xC3\xB4"},                                         // U+00F4
    {"ograve", "\xC3\xB2"},                                        // U+00F2
    {"oslash", "\xC3\xB8"},                                        // U+00F8
    {"otilde", "\xC3\xB5"},                                        // U+00F5
    {"ouml", "\xC3\xB6"},                                          // U+00F6
    {"szlig", "\xC3\x9F"},                                         // U+00DF
    {"thorn", "\xC3\xBE"},                                         // U+00FE
    {"uacute", "\xC3\xBA"},                                        // U+00FA
    {"ucirc", "\xC3\xBB"},                                         // U+00FB
    {"ugrave", "\xC3\xB9"},                                        // U+00F9
    {"uuml", "\xC3\xBC"},                                          // U+00FC
    {"yacute", "\xC3\xBD"},                                        // U+00FD
    {"yuml", "\xC3\xBF"},                                          // U+00FF
    {nullptr, nullptr},
};

namespace entity_table_checks {

constexpr bool rowsComplete() {
  for (size_t i = 0; i < kEntityCount; ++i) {
    const EntityRow& row = entityTable[i];
    if (row.entityName == nullptr || row.replacement == nullptr) return false;
    if (std::string_view(row.entityName).empty() || std::string_view(row.replacement).empty()) {
      return false;
    }
  }
  return true;
}

constexpr bool namesDistinct() {
  for (size_t i = 0; i < kEntityCount; ++i) {
    for (size_t j = i + 1; j < kEntityCount; ++j) {
      if (std::string_view(entityTable[i].entityName) == entityTable[j].entityName) return false;
    }
  }
  return true;
}

}  // namespace entity_table_checks

static_assert(std::size(entityTable) == kEntityCount + 1, "70 rows and the end row");
static_assert(entityTable[kEntityCount].entityName == nullptr &&
                  entityTable[kEntityCount].replacement == nullptr,
              "the table ends with a row of two nulls");
static_assert(entity_table_checks::rowsComplete(), "every row has a name and a replacement");
static_assert(entity_table_checks::namesDistinct(), "entity names are unique");

#endif  // CONVERT_ENTITY_TABLE_H
