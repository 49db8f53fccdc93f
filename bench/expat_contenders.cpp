// expat_contenders.cpp - expat alone: the lower bound of a filter built on it.
#include <expat.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include "contenders.h"

namespace bench {

namespace {

enum class ExpatMode {
  kBare,           // no handler: expat only checks well-formedness
  kBareReused,     // as kBare, one parser reset for each document after the first
  kDefault,        // an empty default handler receives every piece of the document
  kDefaultSalted,  // as kDefault, with a fixed hash salt: no entropy drawn per parser
  kHandlers,       // empty handlers for everything the filter registers handlers for
};

// Any fixed, non-zero value: zero would make expat draw one.
constexpr unsigned long kFixedSalt = 0x2545F491ul;

void emptyDefault(void* /*userData*/, const XML_Char* /*text*/, int /*length*/) {}
void emptyStart(void* /*userData*/, const XML_Char* /*name*/, const XML_Char** /*attributes*/) {}
void emptyEnd(void* /*userData*/, const XML_Char* /*name*/) {}
void emptyCdata(void* /*userData*/) {}
int emptyExternal(XML_Parser /*parser*/, const XML_Char* /*context*/, const XML_Char* /*base*/,
                  const XML_Char* /*systemId*/, const XML_Char* /*publicId*/) {
  return 1;
}

class ExpatContender final : public Contender {
 public:
  explicit ExpatContender(ExpatMode mode) : mode_(mode) {}

  const char* name() const override {
    switch (mode_) {
      case ExpatMode::kBare:
        return "expat, no handlers";
      case ExpatMode::kBareReused:
        return "expat, reused parser";
      case ExpatMode::kDefault:
        return "expat, empty default";
      case ExpatMode::kDefaultSalted:
        return "expat, default, fixed salt";
      case ExpatMode::kHandlers:
        return "expat, filter's handlers";
    }
    return "expat";
  }

  PassCount run(const Workload& workload) override {
    PassCount count;
    if (!workload.path.empty()) {
      count.documents = 1;
      count.failed = parseFile(workload.path.c_str()) ? 0 : 1;
      return count;
    }
    // Fed as the filter is fed: the document's bytes, then the end. Given the
    // whole document in one final call, expat would skip the line and column
    // bookkeeping over the bytes, which no consumer of a stream can skip.
    for (std::string_view doc : workload.documents) {
      XML_Parser parser = nullptr;
      if (mode_ != ExpatMode::kBareReused || kept_ == nullptr) {
        parser = make();
      } else if (XML_ParserReset(kept_, nullptr) == XML_TRUE) {
        parser = std::exchange(kept_, nullptr);
      }
      const bool ok =
          parser != nullptr &&
          XML_Parse(parser, doc.data(), static_cast<int>(doc.size()), 0) != XML_STATUS_ERROR &&
          XML_Parse(parser, nullptr, 0, 1) != XML_STATUS_ERROR;
      if (mode_ == ExpatMode::kBareReused && parser != nullptr) {
        if (kept_ != nullptr) XML_ParserFree(kept_);
        kept_ = parser;
      } else if (parser != nullptr) {
        XML_ParserFree(parser);
      }
      ++count.documents;
      if (!ok) ++count.failed;
    }
    return count;
  }

  ~ExpatContender() override {
    if (kept_ != nullptr) XML_ParserFree(kept_);
  }
  ExpatContender(const ExpatContender&) = delete;
  ExpatContender& operator=(const ExpatContender&) = delete;

 private:
  XML_Parser make() const {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) return nullptr;
    if (mode_ != ExpatMode::kBare) XML_SetDefaultHandler(parser, emptyDefault);
    if (mode_ == ExpatMode::kDefaultSalted) XML_SetHashSalt(parser, kFixedSalt);
    if (mode_ == ExpatMode::kHandlers) {
      XML_SetElementHandler(parser, emptyStart, emptyEnd);
      XML_SetCharacterDataHandler(parser, emptyDefault);
      XML_SetCdataSectionHandler(parser, emptyCdata, emptyCdata);
      XML_SetExternalEntityRefHandler(parser, emptyExternal);
    }
    return parser;
  }

  // Reads the file in the filter's chunk size and parses chunk by chunk.
  bool parseFile(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    XML_Parser parser = make();
    std::vector<char> buffer(kFileChunk);
    bool ok = parser != nullptr;
    while (ok) {
      const ssize_t got = ::read(fd, buffer.data(), buffer.size());
      if (got < 0) ok = false;
      if (got <= 0) break;
      ok = XML_Parse(parser, buffer.data(), static_cast<int>(got), 0) != XML_STATUS_ERROR;
    }
    ok = ok && XML_Parse(parser, nullptr, 0, 1) != XML_STATUS_ERROR;
    if (parser != nullptr) XML_ParserFree(parser);
    ::close(fd);
    return ok;
  }

  ExpatMode mode_;
  XML_Parser kept_ = nullptr;  // kBareReused: the parser of the last document
};

}  // namespace

std::unique_ptr<Contender> makeExpatBare() {
  return std::make_unique<ExpatContender>(ExpatMode::kBare);
}

std::unique_ptr<Contender> makeExpatBareReused() {
  return std::make_unique<ExpatContender>(ExpatMode::kBareReused);
}

std::unique_ptr<Contender> makeExpatDefault() {
  return std::make_unique<ExpatContender>(ExpatMode::kDefault);
}

std::unique_ptr<Contender> makeExpatDefaultSalted() {
  return std::make_unique<ExpatContender>(ExpatMode::kDefaultSalted);
}

std::unique_ptr<Contender> makeExpatHandlers() {
  return std::make_unique<ExpatContender>(ExpatMode::kHandlers);
}

}  // namespace bench
