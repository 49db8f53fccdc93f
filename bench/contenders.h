// contenders.h - the parsers measured side by side on the same bytes: the
// filter through a host stream, expat alone (no handlers; an empty default
// handler, the limit for a filter built on expat) and libxml2's SAX push
// parser with empty callbacks.
#ifndef BENCH_CONTENDERS_H
#define BENCH_CONTENDERS_H

#include <cstdint>
#include <memory>
#include <string>

#include "inputs.h"

namespace tstrhost {
class FilterModule;
}

namespace bench {

/// What one pass over a workload did.
struct PassCount {
  uint64_t documents = 0;
  uint64_t failed = 0;  // documents the parser rejected (or the filter's service failed)
  uint64_t tokens = 0;  // tokens the filter made; 0 for the bare parsers
};

/// One parser with its set-up, run over whole workloads.
class Contender {
 public:
  virtual ~Contender() = default;
  /// Row label in the report.
  virtual const char* name() const = 0;
  /// Parses every document of the workload (or its file) once.
  virtual PassCount run(const Workload& workload) = 0;
};

/// expat with no handler at all.
std::unique_ptr<Contender> makeExpatBare();
/// expat with an empty default handler: every byte is reported and nothing is done.
std::unique_ptr<Contender> makeExpatDefault();
/// expat with an empty default handler and a fixed hash salt, so that making a
/// parser draws no entropy from the system (shows what that draw costs).
std::unique_ptr<Contender> makeExpatDefaultSalted();
/// expat with empty handlers for everything the filter handles (tags, text,
/// CDATA sections, external entities, the rest by the default handler): what
/// expat itself does to report a document the way the filter needs it.
std::unique_ptr<Contender> makeExpatHandlers();
/// expat with no handler, one parser reset (XML_ParserReset) for every
/// document after the first, as the filter keeps its parser.
std::unique_ptr<Contender> makeExpatBareReused();
/// The floor (floor_stream.h) as a module linked in: its driver table,
/// checked by the host library. Null with a message in `error` on failure.
std::unique_ptr<tstrhost::FilterModule> floorModule(std::string* error);
/// The yardstick: the floor driven as the filter is, with the rules of
/// `styleDir`/style.xml; `hold` as for makeFilter.
std::unique_ptr<Contender> makeFloorModel(const std::string& styleDir, bool hold = false);
/// libxml2's SAX2 push parser with empty callbacks.
std::unique_ptr<Contender> makeLibxml2();
/// The filter module at `modulePath`, loaded through the host library, one
/// stream initialised with the rules in `styleDir`, one service call per
/// document. Null with a message in `error` when the module cannot be used.
/// `label` names its rows. With `hold`, the host keeps each document's tokens
/// until the document ends, then hands them all back; else each goes back as
/// putToken receives it.
std::unique_ptr<Contender> makeFilter(const std::string& modulePath, const std::string& styleDir,
                                      std::string* error, const char* label = "filter",
                                      bool hold = false);
/// The same for a module already loaded (or linked in).
std::unique_ptr<Contender> makeFilter(std::unique_ptr<tstrhost::FilterModule> module,
                                      const std::string& styleDir, std::string* error,
                                      const char* label, bool hold);

/// Bytes read from a file at a time by the bare parsers: the filter's chunk.
inline constexpr size_t kFileChunk = 16383;

}  // namespace bench

#endif  // BENCH_CONTENDERS_H
