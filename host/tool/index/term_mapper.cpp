// term_mapper.cpp - tokens to terms, positions, values and document data.
#include "term_mapper.h"

#include <algorithm>
#include <utility>

#include "index_terms.h"
#include "token_view.h"

namespace fltxml::index {
namespace {

// The zone the filter makes for elements whose text is not indexed.
constexpr std::string_view kNoIndexZone = "NoIndex";
// What Xapian's TermGenerator puts before a stemmed term.
constexpr char kStemmedMark = 'Z';
// What parts the occurrences of a field's value.
constexpr std::string_view kOccurrenceSeparator = "<>";

// Calls `each` at least once: an empty value gives one empty occurrence, and "a<><>b" gives "a",
// "" and "b". The views point into `value` and last only as long as it does.
template <typename Each>
void forEachOccurrence(std::string_view value, Each each) {
  std::size_t at = 0;
  while (true) {
    const std::size_t cut = value.find(kOccurrenceSeparator, at);
    each(value.substr(at, cut == std::string_view::npos ? std::string_view::npos : cut - at));
    if (cut == std::string_view::npos) return;
    at = cut + kOccurrenceSeparator.size();
  }
}

}  // namespace

void UsedNames::merge(const UsedNames& other) {
  zones.insert(other.zones.begin(), other.zones.end());
  fields.insert(other.fields.begin(), other.fields.end());
  attributes.insert(other.attributes.begin(), other.attributes.end());
}

TermMapper::TermMapper(const MappingSettings& settings)
    : recordZone_(queryName(settings.recordZone)) {
  // Both generators need the same stemming, so that a word gives the same terms whether or not a
  // zone is open. STEM_SOME adds a "Z" stem without positions beside the plain word with its
  // positions.
  for (Xapian::TermGenerator* generator : {&generator_, &splitter_}) {
    if (!settings.stemLanguage.empty()) {
      generator->set_stemmer(Xapian::Stem(settings.stemLanguage));
      generator->set_stemming_strategy(Xapian::TermGenerator::STEM_SOME);
    } else {
      generator->set_stemming_strategy(Xapian::TermGenerator::STEM_NONE);
    }
  }
  // A Xapian::Document is a handle to shared content, so what splitter_ adds can be read through
  // words_.
  splitter_.set_document(words_);
}

void TermMapper::begin(const Input& input, DocumentWriter& out) {
  (void)out;
  file_ = input.isStdin ? std::string("-") : input.path;
  fileTerm_ = fileTerm(file_);
  records_ = 0;
  zones_.clear();
  prefixes_.clear();
  noIndex_ = 0;
  recordDepth_ = 0;
  pending_.reset();
  done_.clear();
  // Without a record zone the whole input is one record, open from the start. With one, nothing is
  // pending until that zone begins.
  if (recordZone_.empty()) startRecord();
}

void TermMapper::startRecord() {
  // The previous record is finished here and not at the end of its zone, because fields that come
  // after the zone still belong to it.
  finishPending();
  pending_ = std::make_unique<Pending>();
  generator_.set_document(pending_->document);
  generator_.set_termpos(0);
  pending_->data.file = file_;
  // Records are numbered from 1 within each input.
  if (!recordZone_.empty()) pending_->data.record = ++records_;
  pending_->document.add_boolean_term(fileTerm_);
}

void TermMapper::finishPending() {
  if (pending_ == nullptr) return;
  // The data is encoded last, since the excerpt and the fields grow until the record is finished.
  pending_->document.set_data(pending_->data.encode());
  done_.push_back(std::move(pending_->document));
  pending_.reset();
}

void TermMapper::token(const tstrhost::TokenView& token, DocumentWriter& out) {
  (void)out;
  if (!token.made()) return;
  switch (token.kind) {
    case TSTR_TOK_ZONE: {
      const std::string_view name = token.name();
      if (name == kNoIndexZone) {
        noIndex_ += token.zoneBegins() ? 1 : -1;
        // A stray end must not take the count below zero: from -1 the next begin would only reach
        // 0, and its text would be indexed.
        noIndex_ = std::max(noIndex_, 0);
        return;
      }
      if (token.zoneBegins()) {
        Open open{queryName(name), zonePrefix(name)};
        // A record zone nested in an open record does not start another one; it is treated as an
        // ordinary zone.
        if (!recordZone_.empty() && recordDepth_ == 0 && open.name == recordZone_) {
          startRecord();
          // This is the size zones_ will have once this zone is pushed. With two zones already
          // open it is 3, and the zone's end finds size 3 again just before the pop.
          recordDepth_ = zones_.size() + 1;
        }
        auto found = std::find_if(prefixes_.begin(), prefixes_.end(),
                                  [&](const auto& entry) { return entry.first == open.prefix; });
        if (found == prefixes_.end()) {
          prefixes_.emplace_back(open.prefix, 1);
        } else {
          ++found->second;
        }
        // This comes after startRecord(), so the record zone's own name is noted too.
        if (inRecord()) names_.zones.insert(open.name);
        zones_.push_back(std::move(open));
        return;
      }
      if (zones_.empty()) return;
      auto found = std::find_if(prefixes_.begin(), prefixes_.end(), [&](const auto& entry) {
        return entry.first == zones_.back().prefix;
      });
      // A prefix leaves the list when its last open zone ends. With a zone nested in one of the
      // same name the count goes 2, 1, 0, and the text between the two ends keeps the prefix.
      if (found != prefixes_.end() && --found->second == 0) prefixes_.erase(found);
      // Text no longer counts from here, but the pending document stays for the fields that
      // follow.
      if (recordDepth_ == zones_.size()) recordDepth_ = 0;
      zones_.pop_back();
      return;
    }
    case TSTR_TOK_TEXT:
      addText(token.text);
      return;
    case TSTR_TOK_SENT:
      // The gap in positions keeps a phrase from matching across the break.
      if (inRecord()) generator_.increase_termpos(kSentenceGap);
      return;
    case TSTR_TOK_PARA:
      if (inRecord()) generator_.increase_termpos(kParagraphGap);
      return;
    case TSTR_TOK_ZONEATTR:
      addAttribute(token.name(), token.value());
      return;
    case TSTR_TOK_FIELD:
      addField(token.name(), token.value());
      return;
    default:
      return;
  }
}

void TermMapper::addText(std::string_view text) {
  if (!inRecord() || noIndex_ > 0 || text.empty()) return;
  const Xapian::Utf8Iterator words(text.data(), text.size());
  addToExcerpt(pending_->data.excerpt, text);
  if (prefixes_.empty()) {
    generator_.index_text(words);
    return;
  }
  // The text is split into words once; each word goes in unprefixed and
  // under every prefix at the same positions, so that a phrase inside a
  // zone matches under its prefix.
  words_.clear_terms();
  // The splitter goes on from the generator's position and hands its own back afterwards. From 10,
  // three words take 11, 12 and 13, and the next text starts after 13.
  splitter_.set_termpos(generator_.get_termpos());
  splitter_.index_text(words);
  generator_.set_termpos(splitter_.get_termpos());
  Xapian::Document& document = pending_->document;
  for (auto word = words_.termlist_begin(); word != words_.termlist_end(); ++word) {
    const std::string& unprefixed = *word;
    // TermGenerator lowercases plain words, so a capital Z in front can only mark a stem.
    if (!unprefixed.empty() && unprefixed[0] == kStemmedMark) {
      // A stem, without positions: its prefixed form is "Z", the prefix, the stem.
      const Xapian::termcount wdf = word.get_wdf();
      document.add_term(unprefixed, wdf);
      for (const auto& [prefix, count] : prefixes_) {
        (void)count;
        // For a prefix P, "Zrun" becomes "ZPrun": the mark stays in front, where Xapian's query
        // parser looks for it.
        prefixed_.assign(1, kStemmedMark);
        prefixed_ += prefix;
        prefixed_.append(unprefixed, 1, std::string::npos);
        document.add_term(prefixed_, wdf);
      }
      continue;
    }
    for (auto position = word.positionlist_begin(); position != word.positionlist_end();
         ++position) {
      // Each posting also adds one to the term's frequency, so a word at positions 4 and 9 counts
      // twice without a separate call.
      document.add_posting(unprefixed, *position);
    }
    for (const auto& [prefix, count] : prefixes_) {
      (void)count;
      prefixed_.assign(prefix);
      prefixed_ += unprefixed;
      for (auto position = word.positionlist_begin(); position != word.positionlist_end();
           ++position) {
        document.add_posting(prefixed_, *position);
      }
    }
  }
}

void TermMapper::addAttribute(std::string_view name, std::string_view value) {
  // An attribute belongs to the innermost open zone, so without one there is nothing to file it
  // under.
  if (!inRecord() || zones_.empty()) return;
  const Open& zone = zones_.back();
  pending_->document.add_boolean_term(booleanTerm(attributePrefix(zone.name, name), value));
  names_.attributes.emplace(zone.name, queryName(name));
}

void TermMapper::addField(std::string_view name, std::string_view value) {
  // A field belongs to the record it follows (or to the whole document).
  if (pending_ == nullptr) return;
  const std::string query = queryName(name);
  const std::string textPrefix = fieldPrefix(name);
  const std::string valuePrefix = fieldValuePrefix(name);
  const uint32_t slot = fieldSlot(name);
  names_.fields.insert(query);
  // Field text is indexed after everything else, apart from the body.
  Xapian::termpos position = generator_.get_termpos();
  forEachOccurrence(value, [&](std::string_view occurrence) {
    // The gap goes before the first occurrence as well, so a phrase can run neither from the body
    // into the field nor from one occurrence into the next.
    position += kOccurrenceGap;
    generator_.set_termpos(position);
    generator_.index_text(Xapian::Utf8Iterator(occurrence.data(), occurrence.size()), 1,
                          textPrefix);
    position = generator_.get_termpos();
    pending_->document.add_boolean_term(booleanTerm(valuePrefix, occurrence));
    // A slot holds one value, and the first occurrence to reach it wins. Later ones still give
    // terms, text and stored fields.
    if (pending_->slotsSet.insert(slot).second) {
      pending_->document.add_value(slot, std::string(occurrence));
    }
    pending_->data.fields.emplace_back(query, std::string(occurrence));
  });
  generator_.set_termpos(position);
}

void TermMapper::end(const DocumentResult& result, DocumentWriter& out) {
  (void)out;
  if (!result.converted()) {
    // A failed conversion gives nothing at all: records already finished are dropped along with
    // the pending one and the names.
    pending_.reset();
    done_.clear();
    names_ = UsedNames();
    return;
  }
  finishPending();
}

std::vector<Xapian::Document> TermMapper::takeDocuments() {
  std::vector<Xapian::Document> out = std::move(done_);
  // A moved-from vector has no promised content, so it is cleared to start the next document
  // empty.
  done_.clear();
  return out;
}

UsedNames TermMapper::takeNames() {
  UsedNames out = std::move(names_);
  names_ = UsedNames();
  return out;
}

}  // namespace fltxml::index
