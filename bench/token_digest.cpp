// token_digest.cpp - rendered tokens of the host library, hashed.
#include "token_digest.h"

#include "tstr_host.h"

namespace bench {

namespace {

// Folds each document's service status, rendered tokens and rendered errors into one running
// FNV-1a hash, so document order counts too.
void fnv1a(uint64_t& hash, std::string_view bytes) {
  // Bytes are read as unsigned because a negative char would sign-extend and disturb the upper
  // hash bits.
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
}

}  // namespace

TokenDigest digestTokens(const std::string& modulePath, const std::string& styleDir,
                         const Workload& workload) {
  TokenDigest digest;
  auto module = tstrhost::FilterModule::load(modulePath, nullptr);
  if (module == nullptr) return digest;
  tstrhost::Driver driver(*module);
  tstrhost::Stream stream(*module, driver, tstrhost::ReleasePolicy::kImmediate);
  if (stream.newStatus() != TSTR_STATUS_NEW_OK || stream.init(styleDir.c_str()) != TSTR_STATUS_OK) {
    return digest;
  }
  // Set only once the stream is ready, so the early returns leave hash 0 and ok false.
  digest.hash = 14695981039346656037ull;
  for (std::string_view doc : workload.documents) {
    stream.script(tstrhost::deliverWhole(doc));
    const int16_t status = stream.service();
    fnv1a(digest.hash, std::to_string(status) + "\n");
    fnv1a(digest.hash, tstrhost::renderTokens(stream.tokens()));
    fnv1a(digest.hash, tstrhost::renderErrors(driver.errors()));
    for (const auto& token : stream.tokens()) digest.tokens += token.made ? 1 : 0;
    // Cleared so that the next document hashes only its own tokens and errors.
    stream.clearTokens();
    driver.clearErrors();
  }
  // Several problems still give 1, and ok becomes true regardless.
  digest.lost = stream.ledgerProblems().empty() ? 0 : 1;
  digest.ok = true;
  return digest;
}

}  // namespace bench
