// idle_memory.cpp - what the filter keeps while nothing is converted: the
// heap an idle stream holds after a hostile document, what a driver keeps for
// streams freed while the host held their tokens, what a held token pins, and
// the time a return of such an orphan takes against the number of freed
// streams.
#include "idle_memory.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "counting_stream.h"
#include "inputs.h"

namespace bench {

namespace {

constexpr double kKiB = 1024.0;

// Bytes malloc has handed out and not had back, after giving free memory back.
double heapInUse() {
  malloc_trim(0);
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// About 400 bytes whose entities expand to 4 MiB inside an attribute value.
std::string entityAttributeDocument() {
  std::string doc = "<!DOCTYPE d [<!ENTITY a \"" + std::string(64, 'x') + "\">";
  const char* names[] = {"a", "b", "c", "e", "f"};
  for (int level = 1; level < 5; ++level) {
    doc += std::string("<!ENTITY ") + names[level] + " \"";
    for (int i = 0; i < 16; ++i) doc += std::string("&") + names[level - 1] + ";";
    doc += "\">";
  }
  doc += "]><d x=\"&f;\"/>";
  return doc;
}

// 32 fields of 4 MiB each, one rule each.
std::string bigFieldsDocument() {
  const std::string value((size_t{4} << 20) - 1, 'v');
  std::string doc = "<d>";
  for (int f = 0; f < 32; ++f) {
    doc += "<f" + std::to_string(f) + ">" + value + " </f" + std::to_string(f) + ">";
  }
  return doc + "</d>";
}

std::string bigFieldsStyle() {
  std::string style = "<style.xml>";
  for (int f = 0; f < 32; ++f) style += "<field xmltag=\"f" + std::to_string(f) + "\"/>";
  return style + "</style.xml>";
}

// Heap per idle stream: `streams` streams convert `doc` (tokens handed back at
// once) and stay made.
void idleAfter(const tstrhost::FilterModule& module, const char* what, const std::string& doc,
               const std::string& styleDir, int streams) {
  tstrhost::Driver driver(module);
  const double before = heapInUse();
  std::vector<std::unique_ptr<CountingStream>> idle;
  for (int i = 0; i < streams; ++i) {
    idle.push_back(std::make_unique<CountingStream>(module, driver));
    (void)idle.back()->init(styleDir.c_str());
    (void)idle.back()->serviceText(doc);
  }
  const double after = heapInUse();
  std::printf("%-44s %8zu bytes %6d streams %12.1f KiB per idle stream\n", what, doc.size(),
              streams, (after - before) / streams / kKiB);
}

// A stream that converts `doc` holding every token, is freed, and gets its
// tokens back afterwards (or not, when `handBack` is false).
void freedWhileHeld(const tstrhost::FilterModule& module, const tstrhost::Driver& driver,
                    const std::string& doc, std::vector<std::unique_ptr<CountingStream>>* keep) {
  auto stream = std::make_unique<CountingStream>(module, driver);
  stream->setHolding(true);
  (void)stream->serviceText(doc);
  stream->freeStream();
  if (keep != nullptr) {
    keep->push_back(std::move(stream));
  } else {
    stream->releaseHeld();
  }
}

void orphanRecords(const tstrhost::FilterModule& module, const std::string& doc) {
  tstrhost::Driver driver(module);
  freedWhileHeld(module, driver, doc, nullptr);
  const double before = heapInUse();
  constexpr int kFreed = 16000;
  for (int i = 0; i < kFreed; ++i) freedWhileHeld(module, driver, doc, nullptr);
  const double after = heapInUse();
  std::printf(
      "orphan records after %d freed streams, every token back: %.0f bytes (%.1f a stream)\n",
      kFreed, after - before, (after - before) / kFreed);
}

// Returns of orphans, oldest stream first, with `freed` streams freed while
// the host held their tokens: the mean time of one return over the first 200
// streams' tokens; the driver takes the rest back when it goes.
void orphanReturnTime(const tstrhost::FilterModule& module, const std::string& doc, int freed) {
  auto driver = std::make_unique<tstrhost::Driver>(module);
  std::vector<std::unique_ptr<CountingStream>> streams;
  streams.reserve(static_cast<size_t>(freed));
  for (int i = 0; i < freed; ++i) freedWhileHeld(module, *driver, doc, &streams);
  const int timed = freed < 200 ? freed : 200;
  size_t returns = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < timed; ++i) {
    returns += streams[static_cast<size_t>(i)]->held().size();
    streams[static_cast<size_t>(i)]->releaseHeld();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("return of an orphan, %6d freed streams: %10.3f us (mean of %zu returns)\n", freed,
              seconds * 1e6 / static_cast<double>(returns), returns);
  streams.clear();  // their tokens stay with the driver, which releases them
  driver.reset();
}

// A host that keeps one token of every `every` of a long document: the heap
// per held token while the stream lives, and after it was freed.
void pinnedByHeld(const tstrhost::FilterModule& module, const std::string& styleDir,
                  uint32_t every) {
  tstrhost::Driver driver(module);
  const Workload work = generate(Family::kArticles, uint64_t{8} << 20);
  const double before = heapInUse();
  auto stream = std::make_unique<CountingStream>(module, driver);
  (void)stream->init(styleDir.c_str());
  stream->setHoldEvery(every);
  (void)stream->serviceText(work.documents.front());
  const double held = static_cast<double>(stream->held().size());
  const double living = heapInUse();
  stream->freeStream();
  const double freed = heapInUse();
  std::printf(
      "one token of %4u held (%6.0f tokens): %8.1f bytes a held token, stream made; %8.1f "
      "freed\n",
      every, held, (living - before) / held, (freed - before) / held);
  stream->releaseHeld();
}

}  // namespace

void idleMemory(const tstrhost::FilterModule& module, const std::string& styleDir) {
  const std::filesystem::path fieldStyle =
      std::filesystem::temp_directory_path() / "flt-bench-fields";
  std::filesystem::create_directories(fieldStyle);
  std::ofstream(fieldStyle / "style.xml") << bigFieldsStyle();

  idleAfter(module, "a small document", "<d><t>one</t> two</d>", styleDir, 64);
  idleAfter(module, "entities expanded inside an attribute", entityAttributeDocument(), styleDir,
            16);
  idleAfter(module, "32 fields of 4 MiB", bigFieldsDocument(), fieldStyle.string(), 2);
  std::filesystem::remove_all(fieldStyle);

  const std::string small = "<d><t>one</t> two <t>three</t></d>";
  orphanRecords(module, small);
  for (int freed : {1000, 16000, 64000}) orphanReturnTime(module, small, freed);
  for (uint32_t every : {10U, 100U, 1000U}) pinnedByHeld(module, styleDir, every);
}

}  // namespace bench
