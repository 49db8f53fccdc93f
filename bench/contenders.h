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
/// The yardstick: a model of the cheapest filter making the filter's tokens
/// from the same expat callbacks, with the rules of `styleDir`/style.xml.
std::unique_ptr<Contender> makeFloorModel(const std::string& styleDir);
/// libxml2's SAX2 push parser with empty callbacks.
std::unique_ptr<Contender> makeLibxml2();
/// The filter module at `modulePath`, loaded through the host library, one
/// stream initialised with the rules in `styleDir`, one service call per
/// document. Null with a message in `error` when the module cannot be used.
/// `label` names its rows.
std::unique_ptr<Contender> makeFilter(const std::string& modulePath, const std::string& styleDir,
                                      std::string* error, const char* label = "filter");

/// Bytes read from a file at a time by the bare parsers: the filter's chunk.
inline constexpr size_t kFileChunk = 16383;

}  // namespace bench

#endif  // BENCH_CONTENDERS_H
