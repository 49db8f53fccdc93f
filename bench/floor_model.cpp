// floor_model.cpp - the yardstick: a model of the cheapest filter that makes
// the filter's tokens from the same expat callbacks. It registers the same
// handlers, resolves an element's rules with one hash lookup, joins character
// data into runs, and makes per start tag a zone begin, a token per attribute
// and the rebuilt tag, per end tag the zone end and the tag, per run a text,
// breaks and NoIndex zones by the rules, and the fields at the root's end.
// Every token is one block (record and copied texts) from a free list, handed
// to a sink that counts it and gives it back at once, as the timed filter's
// host does. What it leaves out (the debug log, counted memory, references
// inside CDATA sections, meta elements, failure handling) costs the filter
// little on these inputs; its token count is printed beside the filter's.
#include <expat.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "contenders.h"
#include "tstr_host.h"

namespace bench {

namespace {

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// What the rules say about one element name (or one end-tag key "/name").
struct Rules {
  std::string name;  // folded
  bool ignore = false, preserve = false, suppress = false, noindex = false;
  bool paragraph = false, sentence = false, field = false, fieldOverride = false;
  std::string zoneName;   // empty: the element's own
  std::string fieldName;  // empty: the element's own
};

// Open addressing from a folded name to its rules: one lookup per element.
class RuleTable {
 public:
  Rules& add(std::string_view name) {
    if (slots_.empty() || 2 * (count_ + 1) > slots_.size()) grow();
    return insert(name);
  }
  const Rules* find(const char* name) const {
    if (slots_.empty()) return nullptr;
    const uint32_t h = hash(name);
    for (size_t at = h & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
      const Rules* r = slots_[at].get();
      if (r == nullptr) return nullptr;
      if (equalFolded(r->name, name)) return r;
    }
  }
  bool ignoreAll = false;

 private:
  static uint32_t hash(const char* name) {
    uint32_t h = 2166136261u;
    for (; *name != '\0'; ++name) h = (h ^ static_cast<uint8_t>(fold(*name))) * 16777619u;
    return h;
  }
  static bool equalFolded(const std::string& folded, const char* name) {
    size_t i = 0;
    for (; name[i] != '\0'; ++i) {
      if (i >= folded.size() || folded[i] != fold(name[i])) return false;
    }
    return i == folded.size();
  }
  Rules& insert(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = fold(c);
    const uint32_t h = hash(folded.c_str());
    for (size_t at = h & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == nullptr) {
        slots_[at] = std::make_unique<Rules>();
        slots_[at]->name = folded;
        ++count_;
        return *slots_[at];
      }
      if (slots_[at]->name == folded) return *slots_[at];
    }
  }
  void grow() {
    std::vector<std::unique_ptr<Rules>> old = std::move(slots_);
    slots_.clear();
    slots_.resize(old.empty() ? 16 : old.size() * 2);
    for (auto& r : old) {
      if (r == nullptr) continue;
      const uint32_t h = hash(r->name.c_str());
      size_t at = h & (slots_.size() - 1);
      while (slots_[at] != nullptr) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = std::move(r);
    }
  }
  std::vector<std::unique_ptr<Rules>> slots_;
  size_t count_ = 0;
};

// Reads the rule elements of style.xml into the table.
void loadRules(const std::string& styleDir, RuleTable* table) {
  std::ifstream in(styleDir + "/style.xml", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, table);
  XML_SetStartElementHandler(parser, [](void* data, const char* element, const char** atts) {
    auto* rules = static_cast<RuleTable*>(data);
    auto attr = [&](const char* key) -> const char* {
      for (const char** a = atts; a[0] != nullptr; a += 2) {
        if (std::strcmp(a[0], key) == 0) return a[1];
      }
      return nullptr;
    };
    const char* tag = attr("xmltag");
    if (tag == nullptr || tag[0] == '\0') return;
    const std::string_view e(element);
    if (e == "ignore" && std::strcmp(tag, "*") == 0) {
      rules->ignoreAll = true;
      return;
    }
    Rules& r = rules->add(tag);
    if (e == "ignore") r.ignore = true;
    if (e == "preserve") r.preserve = true;
    if (e == "suppress") r.suppress = true;
    if (e == "noindex") r.noindex = true;
    if (e == "paragraph") r.paragraph = true;
    if (e == "sentence") r.sentence = true;
    if (e == "zone" && attr("zonename") != nullptr && r.zoneName.empty())
      r.zoneName = attr("zonename");
    if (e == "field" && !r.field) {
      r.field = true;
      if (const char* f = attr("fieldname")) r.fieldName = f;
      if (const char* i = attr("index")) r.fieldOverride = std::strcmp(i, "override") == 0;
    }
  });
  XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1);
  XML_ParserFree(parser);
}

// Blocks of one size from a free list; larger ones from the heap.
constexpr size_t kPoolBlock = 128;
class TokenPool {
 public:
  ~TokenPool() {
    while (free_ != nullptr) {
      Node* next = free_->next;
      std::free(free_);
      free_ = next;
    }
  }
  TstrToken* make(size_t room) {
    void* block = nullptr;
    if (sizeof(TstrToken) + room <= kPoolBlock && free_ != nullptr) {
      block = free_;
      free_ = free_->next;
    } else {
      block = std::malloc(sizeof(TstrToken) + room > kPoolBlock ? sizeof(TstrToken) + room
                                                                : kPoolBlock);
    }
    auto* token = static_cast<TstrToken*>(block);
    std::memset(token, 0, sizeof(TstrToken));
    return token;
  }
  void release(TstrToken* token, size_t room) {
    if (sizeof(TstrToken) + room > kPoolBlock) {
      std::free(token);
      return;
    }
    auto* node = reinterpret_cast<Node*>(token);
    node->next = free_;
    free_ = node;
  }

 private:
  struct Node {
    Node* next;
  };
  Node* free_ = nullptr;
};

struct Open {
  const Rules* rules;
  std::string zone;  // the zone name, empty when no zone began
  bool noIndex = false;
  const std::string* field = nullptr;  // the field its text goes to
};

// The gathered fields of a document, in the order they first got text.
struct FieldMap {
  std::vector<std::pair<std::string, std::string>> entries;
  std::string& operator[](const std::string& key) {
    for (auto& e : entries) {
      if (e.first == key) return e.second;
    }
    entries.emplace_back(key, std::string());
    return entries.back().second;
  }
  void clear() { entries.clear(); }
  auto begin() const { return entries.begin(); }
  auto end() const { return entries.end(); }
};

class FloorModel final : public Contender {
 public:
  explicit FloorModel(const std::string& styleDir) { loadRules(styleDir, &rules_); }
  const char* name() const override { return "floor model"; }

  PassCount run(const Workload& workload) override {
    PassCount count;
    tokens_ = 0;
    for (std::string_view doc : workload.documents) {
      if (parser_ == nullptr) {
        parser_ = XML_ParserCreate(nullptr);
      } else {
        XML_ParserReset(parser_, nullptr);
      }
      XML_SetUserData(parser_, this);
      XML_SetDefaultHandler(parser_, onDefault);
      XML_SetElementHandler(parser_, onStart, onEnd);
      XML_SetCharacterDataHandler(parser_, onText);
      XML_SetCdataSectionHandler(parser_, onCdataStart, onCdataEnd);
      const bool ok =
          XML_Parse(parser_, doc.data(), static_cast<int>(doc.size()), 0) != XML_STATUS_ERROR &&
          XML_Parse(parser_, " ", 1, 1) != XML_STATUS_ERROR;
      flush();
      stack_.clear();
      fields_.clear();
      skipDepth_ = 0;
      inCdata_ = false;
      noIndexOpen_ = 0;
      ++count.documents;
      if (!ok) ++count.failed;
    }
    count.tokens = tokens_;
    return count;
  }
  ~FloorModel() override {
    if (parser_ != nullptr) XML_ParserFree(parser_);
  }

 private:
  // One token with its texts copied behind the record, passed to the sink.
  void emit(int16_t kind, std::string_view first, std::string_view second) {
    const size_t room = (first.empty() ? 0 : first.size() + 1) + second.size() + 1;
    TstrToken* token = pool_.make(room);
    char* at = reinterpret_cast<char*>(token + 1);
    token->kind = kind;
    if (!first.empty()) {
      std::memcpy(at, first.data(), first.size());
      at[first.size()] = '\0';
      token->dataA = reinterpret_cast<TstrWord>(at);
      at += first.size() + 1;
    }
    std::memcpy(at, second.data(), second.size());
    at[second.size()] = '\0';
    token->text = at;
    token->textLen = static_cast<uint32_t>(second.size());
    sink(token, room);
  }
  // The host's side: count the token and hand it back.
  void sink(TstrToken* token, size_t room) {
    ++tokens_;
    pool_.release(token, room);
  }

  void flush() {
    if (run_.empty()) return;
    if (!stack_.empty() && stack_.back().field != nullptr) {
      std::string& value = fields_[*stack_.back().field];
      if (!value.empty()) value += "<>";
      value += run_;
    }
    emit(TSTR_TOK_TEXT, {}, run_);
    run_.clear();
  }

  // As the filter joins runs: line ends and references are runs of their own.
  static void onText(void* data, const char* text, int length) {
    auto* m = static_cast<FloorModel*>(data);
    if (m->skipDepth_ != 0 || m->stack_.empty()) return;
    bool own = length == 1 && text[0] == '\n';
    if (!own && !m->inCdata_) {
      int offset = 0;
      int size = 0;
      const char* input = XML_GetInputContext(m->parser_, &offset, &size);
      own = input != nullptr && offset < size && input[offset] == '&' &&
            2 * length <= XML_GetCurrentByteCount(m->parser_);
    }
    if (own) {
      m->flush();
      m->run_.assign(text, static_cast<size_t>(length));
      m->flush();
      return;
    }
    m->run_.append(text, static_cast<size_t>(length));
  }
  static void onCdataStart(void* data) {
    auto* m = static_cast<FloorModel*>(data);
    m->flush();
    m->inCdata_ = true;
  }
  static void onCdataEnd(void* data) {
    auto* m = static_cast<FloorModel*>(data);
    m->flush();
    m->inCdata_ = false;
  }
  static void onDefault(void* data, const char* text, int length) {
    auto* m = static_cast<FloorModel*>(data);
    m->flush();
    m->emit(TSTR_TOK_MARKUP, {}, {text, static_cast<size_t>(length)});
  }

  static void onStart(void* data, const char* name, const char** atts) {
    auto* m = static_cast<FloorModel*>(data);
    m->flush();
    const Rules* r = m->rules_.find(name);
    m->stack_.push_back({r, {}, false, nullptr});
    Open& open = m->stack_.back();
    if (m->skipDepth_ != 0) return;
    if (r != nullptr && r->suppress) {
      m->skipDepth_ = m->stack_.size();
      return;
    }
    if (m->rules_.ignoreAll ? (r == nullptr || !r->preserve) : (r != nullptr && r->ignore)) return;
    if (r != nullptr && r->sentence) m->emit(TSTR_TOK_SENT, {}, {});
    if (r != nullptr && r->paragraph) m->emit(TSTR_TOK_PARA, {}, {});
    if (r != nullptr && r->noindex && m->noIndexOpen_ == 0) {
      m->emit(TSTR_TOK_ZONE, "NoIndex", {});
      open.noIndex = true;
      ++m->noIndexOpen_;
    }
    open.zone = r != nullptr && !r->zoneName.empty() ? r->zoneName : name;
    m->emit(TSTR_TOK_ZONE, open.zone, {});
    size_t tagLength = std::strlen(name) + 2;
    for (const char** a = atts; a[0] != nullptr; a += 2) {
      m->emit(TSTR_TOK_ZONEATTR, a[0], a[1]);
      tagLength += std::strlen(a[0]) + std::strlen(a[1]) + 4;
    }
    std::string& tag = m->tag_;
    tag.clear();
    tag.reserve(tagLength);
    tag += '<';
    tag += name;
    for (const char** a = atts; a[0] != nullptr; a += 2) {
      tag += ' ';
      tag += a[0];
      tag += "=\"";
      tag += a[1];
      tag += '"';
    }
    tag += '>';
    m->emit(TSTR_TOK_MARKUP, {}, tag);
    if (r != nullptr && r->field && m->noIndexOpen_ == 0) {
      open.field = r->fieldName.empty() ? &r->name : &r->fieldName;
    }
  }

  static void onEnd(void* data, const char* name) {
    auto* m = static_cast<FloorModel*>(data);
    m->flush();
    Open& open = m->stack_.back();
    if (!open.zone.empty()) {
      m->emit(TSTR_TOK_ZONE, open.zone, {});
      m->tag_.assign("</").append(name).append(">");
      m->emit(TSTR_TOK_MARKUP, {}, m->tag_);
      m->key_.assign("/").append(name);
      const Rules* end = m->rules_.find(m->key_.c_str());
      if (open.noIndex) {
        m->emit(TSTR_TOK_ZONE, "NoIndex", {});
        --m->noIndexOpen_;
      }
      if (end != nullptr && end->sentence) m->emit(TSTR_TOK_SENT, {}, {});
      if (end != nullptr && end->paragraph) m->emit(TSTR_TOK_PARA, {}, {});
    }
    if (m->skipDepth_ == m->stack_.size()) m->skipDepth_ = 0;
    m->stack_.pop_back();
    if (m->stack_.empty()) {
      for (const auto& [field, value] : m->fields_) m->emit(TSTR_TOK_FIELD, field, value);
      m->fields_.clear();
    }
  }

  RuleTable rules_;
  TokenPool pool_;
  XML_Parser parser_ = nullptr;
  std::vector<Open> stack_;
  FieldMap fields_;
  std::string run_, tag_, key_;
  size_t skipDepth_ = 0;
  bool inCdata_ = false;
  int noIndexOpen_ = 0;
  uint64_t tokens_ = 0;
};

}  // namespace

std::unique_ptr<Contender> makeFloorModel(const std::string& styleDir) {
  return std::make_unique<FloorModel>(styleDir);
}

}  // namespace bench
