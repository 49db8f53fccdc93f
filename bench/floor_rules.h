// floor_rules.h - the floor's rules: what the benchmark's style.xml says of
// each element name, one record a name (its start and end-tag rules together),
// found by one hash lookup that also measures the name.
#ifndef BENCH_FLOOR_RULES_H
#define BENCH_FLOOR_RULES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bench::floor {

/// Every rule of one element name (letter case aside).
struct ElementRules {
  std::string zoneName;   // empty: the element's own name
  std::string fieldName;  // empty: the element's own name
  bool field = false;
  bool fieldOverride = false;
  bool ignore = false;
  bool suppress = false;
  bool noIndex = false;
  bool paragraph = false;     // a break before the element
  bool sentence = false;      // a break before the element
  bool paragraphEnd = false;  // a break after its end tag ("/name")
  bool sentenceEnd = false;   // a break after its end tag ("/name")
  uint32_t index = 0;         // position among the records: a field slot a document
};

/// The records by name, in an open-addressed table.
class RuleIndex {
 public:
  /// Reads `styleDir`/style.xml; false when it cannot be read or parsed.
  bool load(const std::string& styleDir);
  /// The rules of `name`, or null; `*length` is the name's length either way.
  const ElementRules* find(const char* name, size_t* length) const;
  /// Number of records.
  size_t size() const { return records_.size(); }
  /// The record of `name` (found or new), for the loader.
  ElementRules& add(const std::string& name);

 private:
  struct Slot {
    uint32_t hash = 0;
    std::string folded;  // empty: a free slot
    ElementRules* rules = nullptr;
  };
  std::vector<Slot> slots_;  // a power of two, at most half full
  std::vector<std::unique_ptr<ElementRules>> records_;
};

}  // namespace bench::floor

#endif  // BENCH_FLOOR_RULES_H
