// term_mapper.h - the tokens of one converted document made into Xapian
// documents, as the tokens arrive: a Formatter of the tool that prints
// nothing. Text tokens outside NoIndex zones give terms with positions,
// unprefixed and under the prefix of every enclosing zone; breaks move the
// position on (index_terms.h); zone attributes and field values give
// boolean terms; fields also give free text under their prefix and a value
// slot. One Xapian document per converted document, or one per record: with
// a record zone, the tokens from that zone's begin to its end, and the
// field tokens after it, until the next record begins.
#ifndef HOST_TOOL_INDEX_TERM_MAPPER_H
#define HOST_TOOL_INDEX_TERM_MAPPER_H

#include <xapian.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document.h"
#include "document_data.h"

namespace fltxml::index {

/// The names a document used, for the database's metadata.
struct UsedNames {
  std::set<std::string> zones;                               // query names
  std::set<std::string> fields;                              // query names
  std::set<std::pair<std::string, std::string>> attributes;  // zone, attribute: query names

  void merge(const UsedNames& other);
};

/// How documents are made.
struct MappingSettings {
  std::string recordZone;    // empty: one Xapian document per converted document
  std::string stemLanguage;  // empty: no stemming
};

class TermMapper : public Formatter {
 public:
  explicit TermMapper(const MappingSettings& settings);

  void begin(const Input& input, DocumentWriter& out) override;
  void token(const tstrhost::TokenView& token, DocumentWriter& out) override;
  void end(const DocumentResult& result, DocumentWriter& out) override;

  /// The Xapian documents of the last document, and the names it used;
  /// taking them leaves the mapper empty.
  std::vector<Xapian::Document> takeDocuments();
  UsedNames takeNames();

 private:
  struct Open {
    std::string name;    // query name
    std::string prefix;  // its zone prefix
  };
  // One Xapian document being made.
  struct Pending {
    Xapian::Document document;
    DocumentData data;
    std::set<uint32_t> slotsSet;
  };

  void startRecord();
  void addText(std::string_view text);
  void addField(std::string_view name, std::string_view value);
  void addAttribute(std::string_view name, std::string_view value);
  void finishPending();
  bool inRecord() const { return pending_ != nullptr && (recordZone_.empty() || recordDepth_ > 0); }

  std::string recordZone_;           // query name
  Xapian::TermGenerator generator_;  // into the pending document
  // Splits a text into words_, once for all its prefixes.
  Xapian::TermGenerator splitter_;
  Xapian::Document words_;
  std::string prefixed_;  // a prefix and a word, the buffer reused
  std::string file_;
  std::string fileTerm_;
  uint64_t records_ = 0;
  std::vector<Open> zones_;
  // Distinct zone prefixes open, with how many times each is open.
  std::vector<std::pair<std::string, unsigned>> prefixes_;
  int noIndex_ = 0;
  std::size_t recordDepth_ = 0;  // depth of zones_ where the record began, +1; 0: none open
  std::unique_ptr<Pending> pending_;
  std::vector<Xapian::Document> done_;
  UsedNames names_;
};

}  // namespace fltxml::index

#endif  // HOST_TOOL_INDEX_TERM_MAPPER_H
