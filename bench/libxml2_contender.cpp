// libxml2_contender.cpp - libxml2's SAX2 push parser with empty callbacks:
// the parser a user might pick instead of expat.
#include <fcntl.h>
#include <libxml/parser.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "contenders.h"

namespace bench {

namespace {

// Runs libxml2's push parser over a workload with callbacks that do nothing, so that the time is
// the parser's own. run makes one parser for each document through make, feeds it, and ends in
// finish, which reads the verdict and frees the parser; a workload with a path goes through
// parseFile instead. The parsers share handler_, filled once in the constructor. No tokens are
// counted, so the report shows a dash for them.
void emptyStart(void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int,
                int, const xmlChar**) {}
void emptyEnd(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}
void emptyText(void*, const xmlChar*, int) {}
void emptyComment(void*, const xmlChar*) {}
void emptyInstruction(void*, const xmlChar*, const xmlChar*) {}
void emptyError(void*, xmlError*) {}
void silentGeneric(void*, const char*, ...) {}

class Libxml2Contender final : public Contender {
 public:
  Libxml2Contender() {
    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, silentGeneric);  // some errors bypass the SAX callbacks
    // This value tells libxml2 that the handler is SAX2, without which the namespace-aware start
    // and end callbacks are not called.
    handler_.initialized = XML_SAX2_MAGIC;
    handler_.startElementNs = emptyStart;
    handler_.endElementNs = emptyEnd;
    handler_.characters = emptyText;
    handler_.ignorableWhitespace = emptyText;
    handler_.cdataBlock = emptyText;
    handler_.comment = emptyComment;
    handler_.processingInstruction = emptyInstruction;
    handler_.serror = emptyError;  // errors are counted, not printed
  }

  const char* name() const override { return "libxml2 SAX push"; }

  PassCount run(const Workload& workload) override {
    PassCount count;
    if (!workload.path.empty()) {
      count.documents = 1;
      count.failed = parseFile(workload.path.c_str()) ? 0 : 1;
      return count;
    }
    for (std::string_view doc : workload.documents) {
      xmlParserCtxtPtr parser = make();
      bool ok = parser != nullptr;
      if (ok) {
        xmlParseChunk(parser, doc.data(), static_cast<int>(doc.size()), 0);
        // The empty last chunk ends the document; errors such as an unclosed root show only now,
        // so finish must come after it.
        xmlParseChunk(parser, nullptr, 0, 1);
        ok = finish(parser);
      }
      ++count.documents;
      if (!ok) ++count.failed;
    }
    return count;
  }

 private:
  xmlParserCtxtPtr make() {
    xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(&handler_, nullptr, nullptr, 0, nullptr);
    // No size or depth limits (expat has none either), no network.
    if (parser != nullptr) xmlCtxtUseOptions(parser, XML_PARSE_HUGE | XML_PARSE_NONET);
    return parser;
  }

  static bool finish(xmlParserCtxtPtr parser) {
    const bool ok = parser->wellFormed != 0;
    // xmlFreeParserCtxt does not free myDoc, so it goes first, while the context still holds the
    // pointer.
    if (parser->myDoc != nullptr) xmlFreeDoc(parser->myDoc);
    xmlFreeParserCtxt(parser);
    return ok;
  }

  bool parseFile(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    xmlParserCtxtPtr parser = make();
    std::vector<char> buffer(kFileChunk);
    bool ok = parser != nullptr;
    while (ok) {
      const ssize_t got = ::read(fd, buffer.data(), buffer.size());
      if (got <= 0) break;
      ok = xmlParseChunk(parser, buffer.data(), static_cast<int>(got), 0) == 0;
    }
    ::close(fd);
    if (parser == nullptr) return false;
    xmlParseChunk(parser, nullptr, 0, 1);
    // finish stands on the left so that the parser is freed even when ok is false.
    return finish(parser) && ok;
  }

  xmlSAXHandler handler_{};
};

}  // namespace

std::unique_ptr<Contender> makeLibxml2() { return std::make_unique<Libxml2Contender>(); }

}  // namespace bench
