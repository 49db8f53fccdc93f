// token_digest.cpp - rendered tokens of the host library, hashed.
#include "token_digest.h"

#include "tstr_host.h"

namespace bench {

namespace {

// Runs documents through a module's stream and renders what comes out as text, either folded into
// one hash for comparing whole runs or compared directly to find where two modules part. Both
// paths feed a document whole, take its service status, tokens and driver errors in that order,
// then clear the stream and driver so that the next document starts empty. The order of documents
// and pieces matters, since each byte is mixed into the hash left by those before it.
void fnv1a(uint64_t& hash, std::string_view bytes) {
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
}

}  // namespace

TokenDigest digestTokens(const std::string& modulePath, const std::string& styleDir,
                         const Workload& workload) {
  auto module = tstrhost::FilterModule::load(modulePath, nullptr);
  if (module == nullptr) return TokenDigest{};
  return digestTokens(*module, styleDir, workload);
}

TokenDigest digestTokens(const tstrhost::FilterModule& module, const std::string& styleDir,
                         const Workload& workload) {
  TokenDigest digest;
  tstrhost::Driver driver(module);
  tstrhost::Stream stream(module, driver, tstrhost::ReleasePolicy::kImmediate);
  // Failure returns the digest with ok false and hash 0, before any document is run.
  if (stream.newStatus() != TSTR_STATUS_NEW_OK || stream.init(styleDir.c_str()) != TSTR_STATUS_OK) {
    return digest;
  }
  digest.hash = 14695981039346656037ull;
  for (std::string_view doc : workload.documents) {
    stream.script(tstrhost::deliverWhole(doc));
    const int16_t status = stream.service();
    fnv1a(digest.hash, std::to_string(status) + "\n");
    fnv1a(digest.hash, tstrhost::renderTokens(stream.tokens()));
    fnv1a(digest.hash, tstrhost::renderErrors(driver.errors()));
    for (const auto& token : stream.tokens()) digest.tokens += token.made ? 1 : 0;
    stream.clearTokens();
    driver.clearErrors();
  }
  // A flag, 1 however many problems the ledger lists, read after the last document.
  digest.lost = stream.ledgerProblems().empty() ? 0 : 1;
  digest.ok = true;
  return digest;
}

TokenDifference firstDifference(const tstrhost::FilterModule& first,
                                const tstrhost::FilterModule& second, const std::string& styleDir,
                                const Workload& workload) {
  TokenDifference difference;
  tstrhost::Driver driverA(first);
  tstrhost::Driver driverB(second);
  tstrhost::Stream a(first, driverA, tstrhost::ReleasePolicy::kImmediate);
  tstrhost::Stream b(second, driverB, tstrhost::ReleasePolicy::kImmediate);
  if (a.init(styleDir.c_str()) != TSTR_STATUS_OK || b.init(styleDir.c_str()) != TSTR_STATUS_OK) {
    difference.found = true;
    difference.first = difference.second = "(the style cannot be loaded)";
    return difference;
  }
  auto rendered = [](tstrhost::Stream& stream, tstrhost::Driver& driver, std::string_view doc) {
    stream.script(tstrhost::deliverWhole(doc));
    const int16_t status = stream.service();
    std::string out = std::to_string(status) + "\n" + tstrhost::renderTokens(stream.tokens()) +
                      tstrhost::renderErrors(driver.errors());
    stream.clearTokens();
    driver.clearErrors();
    return out;
  };
  for (size_t i = 0; i < workload.documents.size(); ++i) {
    const std::string one = rendered(a, driverA, workload.documents[i]);
    const std::string two = rendered(b, driverB, workload.documents[i]);
    if (one == two) continue;
    size_t at = 0;
    while (at < one.size() && at < two.size() && one[at] == two[at]) ++at;
    // Searching from at - 1 skips a line feed at the mismatch itself, which ends the current line.
    // For "0\nabc" and "0\nabd", at is 4, the line feed is at 1 and from is 2, so the lines are
    // abc and abd.
    const size_t line = one.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t from = line == std::string::npos || at == 0 ? 0 : line + 1;
    auto lineAt = [from](const std::string& text) {
      // One text can end where the other goes on; the same offset serves both, as they agree up to
      // it.
      if (from >= text.size()) return std::string("(none)");
      return text.substr(from, text.find('\n', from) - from);
    };
    difference = {true, i, lineAt(one), lineAt(two)};
    return difference;
  }
  return difference;
}

}  // namespace bench
