// document.cpp - reads a document, scripts its delivery and converts it.
#include "document.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "tool_driver.h"
#include "upstream.h"

namespace fltxml {
namespace {

// Runs one document through a stream that the caller owns. convertDocument turns the input into a
// delivery script, either naming a file range or cutting up bytes read here, calls service once
// and collects the tokens and errors. The stream's counters are compared before and after, so that
// only this document's protocol faults are charged to it.
constexpr std::string_view kStdin = "-";

// The whole document, or false with a reason.
bool readDocument(const Input& input, std::string* bytes, std::string* reason) {
  if (input.path == kStdin) {
    std::ostringstream all;
    // Empty input sets failbit on the string stream, not on std::cin, so it passes as an empty
    // document.
    all << std::cin.rdbuf();
    *bytes = std::move(all).str();
    if (std::cin.bad()) {
      *reason = "cannot read standard input";
      return false;
    }
    return true;
  }
  std::ifstream file(input.path, std::ios::binary);
  if (!file) {
    *reason = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (file.bad()) {
    *reason = std::string("cannot read: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// Bytes that the filter reads from the file for `offset` and `count`.
uint64_t rangeBytes(const std::string& path, int64_t offset, int64_t count) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return 0;
  // The offset is clamped to the size, so the subtraction cannot wrap. With 100 bytes, offset 90
  // and count 20 give 10, offset 250 gives 0, and a count of 0 means up to the end.
  const auto start = std::min<std::uintmax_t>(static_cast<std::uintmax_t>(offset), size);
  const std::uintmax_t available = size - start;
  return count > 0 ? std::min<std::uintmax_t>(available, static_cast<std::uintmax_t>(count))
                   : available;
}

// Changes of the stream's ledger during one document.
struct LedgerMark {
  std::size_t unreturned;
  std::size_t strays;
  std::size_t tokenFreeFailures;

  static LedgerMark of(const tstrhost::Stream& stream) {
    return {stream.unreturnedCount(), stream.strayCount(), stream.tokenFreeFailures()};
  }
};

std::string ledgerChange(const LedgerMark& before, const LedgerMark& after) {
  std::string problems;
  const auto add = [&problems](std::size_t was, std::size_t is, const char* what) {
    // Only growth is reported: unreturned tokens going from 2 to 5 give "3 upstream tokens never
    // handed back".
    if (is <= was) return;
    if (!problems.empty()) problems += ", ";
    problems += std::to_string(is - was) + " " + what;
  };
  add(before.unreturned, after.unreturned, "upstream tokens never handed back");
  add(before.strays, after.strays, "stray token operations");
  add(before.tokenFreeFailures, after.tokenFreeFailures, "failed TstrTokenFree calls");
  return problems.empty() ? problems : "the filter broke the token protocol: " + problems;
}

}  // namespace

DocumentResult convertDocument(tstrhost::Stream& stream, const ToolOptions& options,
                               const Input& input) {
  DocumentResult result;
  result.name = input.name;
  std::vector<tstrhost::Upstream> script;
  if (options.delivery == Delivery::kFile) {
    script = tstrhost::deliverFile(input.path, static_cast<TstrWord>(options.offset),
                                   static_cast<TstrWord>(options.count), options.end);
    result.bytes = rangeBytes(input.path, options.offset, options.count);
  } else {
    std::string bytes;
    // On failure the reason is already in result.failure, and serviced stays false because the
    // stream was not touched.
    if (!readDocument(input, &bytes, &result.failure)) return result;
    result.bytes = bytes.size();
    switch (options.delivery) {
      case Delivery::kChunks:
        script = tstrhost::deliverChunks(bytes, options.chunkSize, options.end);
        break;
      case Delivery::kLines:
        script = tstrhost::deliverLines(bytes, options.end);
        break;
      default:
        script = tstrhost::deliverWhole(bytes, options.end);
        break;
    }
  }

  const LedgerMark before = LedgerMark::of(stream);
  // Clears out earlier tokens, so that result.tokens holds only what this service call produces.
  stream.clearTokens();
  stream.script(std::move(script));
  {
    // The block ends the capture's lifetime right after the service call.
    ErrorCapture capture(&result.errors);
    result.status = stream.service();
  }
  result.serviced = true;
  result.tokens = stream.tokens();
  stream.clearTokens();
  // Any text here makes converted() false, even when the service returned 0.
  result.failure = ledgerChange(before, LedgerMark::of(stream));
  return result;
}

}  // namespace fltxml
