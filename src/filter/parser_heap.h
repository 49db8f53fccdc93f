// parser_heap.h - the document parser's heap, counted per stream.
#ifndef FILTER_PARSER_HEAP_H
#define FILTER_PARSER_HEAP_H

#include <expat.h>

#include <cstdint>

#include "core/xmlcbs.h"

/// Makes a document parser whose blocks are counted in the context's
/// `parserHeapBytes` while they live; null when none can be made.
XML_Parser parserHeapCreate(xmlCbs* context);

/// For its lifetime, what expat allocates on this thread is counted for the
/// context: expat's allocation calls carry no parser, and a stream's parser
/// allocates only inside the filter's calls on that stream's thread. A block
/// keeps its counter, so it is released rightly on any thread.
class ParserHeapScope {
 public:
  explicit ParserHeapScope(xmlCbs* context);
  ~ParserHeapScope();
  ParserHeapScope(const ParserHeapScope&) = delete;
  ParserHeapScope& operator=(const ParserHeapScope&) = delete;

 private:
  uint64_t* outer_;
};

#endif  // FILTER_PARSER_HEAP_H
