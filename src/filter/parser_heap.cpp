// parser_heap.cpp - counts what a stream's document parser holds. A reset
// parser keeps what its documents made it grow to (its input buffer, the
// blocks of its pools after entities expanded in an attribute), which the
// bytes of a document do not tell: a 400-byte document can leave megabytes.
// expat's memory functions put a small head before each block naming the
// count it belongs to, so the stream can ask what its parser holds.
#include "filter/parser_heap.h"

#include <cstddef>
#include <cstdlib>

namespace {

// The count that new blocks go to: set while the filter drives a stream's
// parser on this thread (ParserHeapScope), null otherwise.
thread_local uint64_t* tCounting = nullptr;

struct alignas(std::max_align_t) BlockHead {
  uint64_t* counter;  // null: counted nowhere
  size_t size;        // bytes asked for
};

BlockHead* headOf(void* block) { return static_cast<BlockHead*>(block) - 1; }

// expat's own heap, as it uses by default, only counted: the filter's fault
// injection stays with the filter's own allocations.
void* countedMalloc(size_t size) {
  if (size > SIZE_MAX - sizeof(BlockHead)) return nullptr;
  auto* head = static_cast<BlockHead*>(std::malloc(sizeof(BlockHead) + size));
  if (head == nullptr) return nullptr;
  head->counter = tCounting;
  head->size = size;
  if (head->counter != nullptr) *head->counter += size;
  return head + 1;
}

void countedFree(void* block) {
  if (block == nullptr) return;
  BlockHead* head = headOf(block);
  if (head->counter != nullptr) *head->counter -= head->size;
  std::free(head);
}

void* countedRealloc(void* block, size_t size) {
  if (block == nullptr) return countedMalloc(size);
  if (size > SIZE_MAX - sizeof(BlockHead)) return nullptr;
  BlockHead* const old = headOf(block);
  const size_t oldSize = old->size;
  auto* head = static_cast<BlockHead*>(std::realloc(old, sizeof(BlockHead) + size));
  if (head == nullptr) return nullptr;  // the old block stays, and its count
  head->size = size;
  if (head->counter != nullptr) *head->counter = *head->counter - oldSize + size;
  return head + 1;
}

constexpr XML_Memory_Handling_Suite kCountedHeap = {countedMalloc, countedRealloc, countedFree};

}  // namespace

XML_Parser parserHeapCreate(xmlCbs* context) {
  const ParserHeapScope counting(context);
  return XML_ParserCreate_MM(nullptr, &kCountedHeap, nullptr);
}

ParserHeapScope::ParserHeapScope(xmlCbs* context) : outer_(tCounting) {
  tCounting = &context->feed.parserHeapBytes;
}

ParserHeapScope::~ParserHeapScope() { tCounting = outer_; }
