// token_digest.h - a fingerprint of every token the filter makes for a
// workload, taken through the host library's recording Stream, so that a
// change to the filter's speed can be shown not to change a single token.
#ifndef BENCH_TOKEN_DIGEST_H
#define BENCH_TOKEN_DIGEST_H

#include <cstdint>
#include <string>

#include "inputs.h"

namespace tstrhost {
class FilterModule;
}

namespace bench {

struct TokenDigest {
  bool ok = false;      // false when the module could not be driven
  uint64_t hash = 0;    // FNV-1a over the rendered tokens and error reports
  uint64_t tokens = 0;  // tokens the filter made
  uint64_t lost = 0;    // ledger problems (tokens not handed back, failed releases)
};

/// Drives the module at `modulePath` over every document of `workload`
/// (each delivered whole, then TOK_EOF) with the rules in `styleDir`.
TokenDigest digestTokens(const std::string& modulePath, const std::string& styleDir,
                         const Workload& workload);
/// The same for a module already loaded (or linked in, as the floor).
TokenDigest digestTokens(const tstrhost::FilterModule& module, const std::string& styleDir,
                         const Workload& workload);

/// Where two modules first make other tokens (or reports) for a document.
struct TokenDifference {
  bool found = false;
  size_t document = 0;  // its index in the workload
  std::string first;    // the first differing line of each, or "(none)"
  std::string second;
};

/// Drives both modules over `workload` document by document and compares
/// what each makes; `found` is false when every document came out the same.
TokenDifference firstDifference(const tstrhost::FilterModule& first,
                                const tstrhost::FilterModule& second, const std::string& styleDir,
                                const Workload& workload);

}  // namespace bench

#endif  // BENCH_TOKEN_DIGEST_H
