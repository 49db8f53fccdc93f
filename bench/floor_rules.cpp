// floor_rules.cpp - style.xml read into one record a name.
#include "floor_rules.h"

#include <expat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

namespace bench::floor {

namespace {

constexpr uint32_t kHashBasis = 2166136261u;
constexpr uint32_t kHashPrime = 16777619u;
// Must be a power of two: slots are picked with `size - 1` as a mask, and the table only ever
// doubles.
constexpr size_t kFirstSlots = 64;

// Letter case is folded by the bit that tells it: other bytes change too,
// alike in both names, so equal names still hash alike.
constexpr uint32_t kCaseBit = 0x20;

// Folds ASCII letters only, 'A' (0x41) to 'a' (0x61); the bytes of other UTF-8 characters stay as
// they are.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | kCaseBit) : c; }

// One FNV-1a step, with the case bit set unconditionally to save a test. '_' (0x5F) thus hashes
// like 0x7F, which costs at most an extra comparison. A folded and an unfolded name give the same
// hash, which lets add hash the folded text and find the raw one.
uint32_t hashStep(uint32_t hash, char c) {
  return (hash ^ (static_cast<uint8_t>(c) | kCaseBit)) * kHashPrime;
}

uint32_t hashOf(std::string_view name) {
  uint32_t hash = kHashBasis;
  for (char c : name) hash = hashStep(hash, c);
  return hash;
}

// Expat passes names and values alternately and ends the list with a null name, hence the step of
// two.
const char* attribute(const char** attributes, const char* key) {
  for (const char** pair = attributes; pair[0] != nullptr; pair += 2) {
    if (std::strcmp(pair[0], key) == 0) return pair[1];
  }
  return nullptr;
}

// One rule element of style.xml.
void readRule(RuleIndex* index, const char* element, const char** attributes) {
  const char* tag = attribute(attributes, "xmltag");
  // Elements that name no tag make no record.
  if (tag == nullptr || tag[0] == '\0') return;
  const std::string_view kind(element);
  const bool endTag = tag[0] == '/';
  // "/p" and "p" share the record of "p"; the slash only chooses which flags are set.
  ElementRules& rules = index->add(endTag ? tag + 1 : tag);
  if (endTag) {
    rules.paragraphEnd = rules.paragraphEnd || kind == "paragraph";
    rules.sentenceEnd = rules.sentenceEnd || kind == "sentence";
    return;
  }
  // The first zone name wins, and a zone without one leaves room for a later rule to name it. A
  // field differs: the first rule settles it, name or not, because the flag is set at once.
  // Repeats of either fall to the last branch, where they match nothing.
  if (kind == "zone" && rules.zoneName.empty()) {
    if (const char* zone = attribute(attributes, "zonename")) rules.zoneName = zone;
  } else if (kind == "field" && !rules.field) {
    rules.field = true;
    if (const char* name = attribute(attributes, "fieldname")) rules.fieldName = name;
    const char* mode = attribute(attributes, "index");
    rules.fieldOverride = mode != nullptr && std::strcmp(mode, "override") == 0;
  } else {
    rules.ignore = rules.ignore || kind == "ignore";
    rules.suppress = rules.suppress || kind == "suppress";
    rules.noIndex = rules.noIndex || kind == "noindex";
    rules.paragraph = rules.paragraph || kind == "paragraph";
    rules.sentence = rules.sentence || kind == "sentence";
  }
}

}  // namespace

bool RuleIndex::load(const std::string& styleDir) {
  std::ifstream in(styleDir + "/style.xml", std::ios::binary);
  if (!in) return false;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) return false;
  XML_SetUserData(parser, this);
  XML_SetStartElementHandler(parser, [](void* data, const char* element, const char** attributes) {
    readRule(static_cast<RuleIndex*>(data), element, attributes);
  });
  // The handler runs during this call, so records added before a syntax error remain even when the
  // result is false.
  const bool parsed =
      XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) != XML_STATUS_ERROR;
  XML_ParserFree(parser);
  return parsed;
}

ElementRules& RuleIndex::add(const std::string& name) {
  std::string folded(name);
  for (char& c : folded) c = fold(c);
  // Growing comes before the search, so the probe below always meets a free slot. With 64 slots,
  // 32 records fit; the next call finds 2 * 33 = 66 > 64 and doubles to 128, even if its name is
  // already there.
  if (slots_.empty() || 2 * (records_.size() + 1) > slots_.size()) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? kFirstSlots : 2 * old.size(), Slot{});
    for (Slot& slot : old) {
      if (slot.folded.empty()) continue;
      // The wider mask moves slots, so each is placed anew from its stored hash. The records stay
      // where they are, and references to them remain valid.
      size_t at = slot.hash & (slots_.size() - 1);
      while (!slots_[at].folded.empty()) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = std::move(slot);
    }
  }
  const uint32_t hash = hashOf(folded);
  size_t at = hash & (slots_.size() - 1);
  for (; !slots_[at].folded.empty(); at = (at + 1) & (slots_.size() - 1)) {
    if (slots_[at].folded == folded) return *slots_[at].rules;
  }
  records_.push_back(std::make_unique<ElementRules>());
  // Taken after the push, so the first record gets 0.
  records_.back()->index = static_cast<uint32_t>(records_.size() - 1);
  slots_[at] = Slot{hash, std::move(folded), records_.back().get()};
  return *records_.back();
}

const ElementRules* RuleIndex::find(const char* name, size_t* length) const {
  uint32_t hash = kHashBasis;
  size_t n = 0;
  for (; name[n] != '\0'; ++n) hash = hashStep(hash, name[n]);
  *length = n;
  // With no slots, `size - 1` would wrap around and the probe would read outside the table.
  if (slots_.empty()) return nullptr;
  // No end condition is needed: at least half of the slots are free, and a free one ends the
  // search.
  for (size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
    const Slot& slot = slots_[at];
    if (slot.folded.empty()) return nullptr;
    // Hash and length rule out nearly all other names before any bytes are compared.
    if (slot.hash != hash || slot.folded.size() != n) continue;
    size_t i = 0;
    while (i < n && fold(name[i]) == slot.folded[i]) ++i;
    if (i == n) return slot.rules;
  }
}

}  // namespace bench::floor
