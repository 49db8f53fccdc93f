// document.cpp - one document: open, deliver, convert, and say what failed.
#include "document.h"

#include <algorithm>

#include "platform.h"
#include "positions.h"
#include "report.h"
#include "source.h"
#include "tool_driver.h"
#include "tool_messages.h"

namespace fltxml {
namespace {

constexpr std::size_t kHeadBytes = 512;
constexpr std::size_t kRescanBlock = std::size_t{64} * 1024;
// Reports of one document kept to be shown; past them only parse errors are
// kept and the rest counted.
constexpr std::size_t kReportsKept = 1000;

// Counts every token the filter did not make (the stream counts those it
// made) and hands it to the formatter. A form that reads no tokens is shown
// no made token at all.
class FormattingSink : public tstrhost::TokenSink {
 public:
  FormattingSink(Formatter& formatter, DocumentWriter& writer, TokenCounts& counts)
      : formatter_(formatter), reads_(formatter.readsTokens()), writer_(writer), counts_(counts) {}
  void take(const tstrhost::TokenView& token) override {
    if (!token.made()) counts_.add(token);
    if (!reads_) return;
    formatter_.token(token, writer_);
    writer_.maybeFlush();
  }
  bool readsMade() const override { return reads_; }

 private:
  Formatter& formatter_;
  bool reads_;
  DocumentWriter& writer_;
  TokenCounts& counts_;
};

std::string describeFaults(const tstrhost::ProtocolFaults& faults) {
  std::string problems;
  const auto add = [&problems](std::size_t count, const char* what) {
    if (count == 0) return;
    if (!problems.empty()) problems += ", ";
    problems += std::to_string(count) + " " + what;
  };
  add(faults.unreturned, "upstream tokens never handed back");
  add(faults.strays, "stray token operations");
  add(faults.tokenFreeFailures, "failed TstrTokenFree calls");
  return problems.empty() ? problems : "the filter broke the token protocol: " + problems;
}

// Where an error lies: its column and the byte before it (-1: none).
struct ErrorPlace {
  uint64_t column = 0;
  int byteBefore = -1;
  std::string head;  // the document's first bytes, when they were read
  std::string at;    // the bytes from the error's position on (a character's worth)
};
constexpr std::size_t kBytesAtError = 4;

// Counts columns as the document's first bytes say its characters are made.
ColumnCounter counterFor(std::string_view head) {
  const CharacterUnits units = unitsOf(head);
  LeadLengths leads{};
  if (units == CharacterUnits::kSingleByte &&
      platform::characterLengths(std::string(declaredEncoding(head)), &leads)) {
    return ColumnCounter(leads);
  }
  return ColumnCounter(units);
}

// The place of byte `position` of a regular file's document, which starts at
// `start`: the file is read again up to the position.
bool placeInFile(const std::string& path, uint64_t start, uint64_t position, ErrorPlace* place) {
  const int fd = platform::openForReading(path);
  if (fd < 0) return false;
  std::string block(kRescanBlock, '\0');
  uint64_t at = 0;
  bool first = true;
  ColumnCounter counter(CharacterUnits::kUtf8);
  while (at < position) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<uint64_t>(block.size(), position - at));
    const long long got = platform::readAt(fd, block.data(), want, start + at);
    if (got <= 0) break;
    const std::string_view bytes(block.data(), static_cast<std::size_t>(got));
    if (first) {
      place->head = std::string(bytes.substr(0, kHeadBytes));
      counter = counterFor(place->head);
    }
    first = false;
    counter.feed(bytes);
    place->byteBefore = static_cast<unsigned char>(bytes.back());
    at += static_cast<uint64_t>(got);
  }
  char next[kBytesAtError];
  const long long got = platform::readAt(fd, next, sizeof(next), start + position);
  if (got > 0) place->at.assign(next, static_cast<std::size_t>(got));
  if (first && got > 0) place->head = place->at;  // the error is at the first byte
  platform::closeFile(fd);
  place->column = counter.column() + (position - at);
  return true;
}

// The place of `position` from the last bytes of standard input; the column
// is unknown when no line break or the start lies within them.
bool placeInRecent(const DocumentSource& source, uint64_t position, ErrorPlace* place) {
  const std::string& recent = source.recent();
  const uint64_t start = source.recentStart();
  if (position < start) return false;
  const auto length = static_cast<std::size_t>(std::min<uint64_t>(position - start, recent.size()));
  if (length > 0) place->byteBefore = static_cast<unsigned char>(recent[length - 1]);
  if (start == 0) place->head = recent.substr(0, kHeadBytes);
  place->at = recent.substr(length, kBytesAtError);
  // Count from the document's first bytes when they are kept; otherwise from
  // a unit boundary of the kept bytes, which needs a line break among them.
  ColumnCounter counter =
      counterFor(std::string_view(recent).substr(0, start == 0 ? kHeadBytes : 0));
  counter.feed(std::string_view(recent).substr(0, length));
  if (start != 0 && !counter.sawLineBreak()) return false;
  place->column = counter.column() + (position - start - length);
  return true;
}

// Places a report made with the filter's parse error format: its line, and
// the column counted over the document's bytes. False for any other message.
bool placeReport(const ToolOptions& options, const Input& input, const DocumentSource* source,
                 const std::string& message, DocumentError* error) {
  ParseErrorReport parsed;
  if (!readParseError(message, &parsed)) return false;
  error->message = parsed.message;
  error->positioned = true;
  error->line = parsed.line;
  // Past the document's own bytes lie only those the filter adds at its
  // end (a line feed after a last line without one, then a space): an
  // error found there, an element left open, is placed at the document's
  // end, where xmlwf, which adds none, places it.
  uint64_t position = parsed.position;
  const bool pastEnd = source != nullptr && position > source->bytes();
  if (pastEnd) position = source->bytes();
  ErrorPlace place;
  if (input.isStdin && source != nullptr) {
    error->columnKnown = placeInRecent(*source, position, &place);
  } else if (!input.isStdin) {
    const uint64_t start =
        options.delivery == Delivery::kFile ? static_cast<uint64_t>(options.offset) : 0;
    error->columnKnown = placeInFile(input.path, start, position, &place);
  }
  error->column = place.column;
  if (error->message == say::kInvalidToken && undeclaredNotUtf8(place.head, place.at)) {
    error->message += say::kNotUtf8Hint;
  }
  // The line feed added after such a last line made a line of its own.
  const bool addedLineBreak = options.delivery == Delivery::kLines && place.byteBefore >= 0 &&
                              place.byteBefore != '\n' && place.byteBefore != '\r';
  if (pastEnd && addedLineBreak && error->line > 1) --error->line;
  return true;
}

// Says why the document failed: the first parse error with its position,
// else the host's reason, else the filter's status. Returns the index of the
// report that became the error, or npos.
std::size_t describeError(const ToolOptions& options, const Input& input,
                          const DocumentSource* source, DocumentResult& result) {
  DocumentError& error = result.error;
  for (std::size_t i = 0; i < result.errors.size(); ++i) {
    const tstrhost::ErrorRecord& report = result.errors[i];
    if (report.level != TSTR_LEVEL_ERROR || report.messageNull) continue;
    if (error.filterMessage.empty()) error.filterMessage = report.message;
    if (!placeReport(options, input, source, report.message, &error)) continue;
    error.filterMessage = report.message;
    return i;
  }
  if (!result.failure.empty()) {
    error.message = result.failure;
  } else if (result.serviced && result.status != TSTR_STATUS_OK) {
    error.message = "not converted: the filter returned " + std::to_string(result.status) + " (" +
                    std::string(statusMeaning(result.status)) + ")";
  }
  return std::string::npos;
}

// Every report but the one that became the document's error, placed when
// its message gives a position.
void describeWarnings(const ToolOptions& options, const Input& input, const DocumentSource* source,
                      std::size_t errorReport, DocumentResult& result) {
  for (std::size_t i = 0; i < result.errors.size(); ++i) {
    if (i == errorReport) continue;
    const tstrhost::ErrorRecord& report = result.errors[i];
    DocumentError warning;
    if (report.messageNull) {
      warning.message = "(null)";
    } else if (!placeReport(options, input, source, report.message, &warning)) {
      warning.message = report.message;
    }
    result.warnings.push_back(std::move(warning));
  }
}

}  // namespace

DocumentResult convertDocument(tstrhost::LiveStream& stream, const ToolOptions& options,
                               const Input& input, Formatter& formatter, OutputSlot& slot,
                               const std::atomic<bool>& stop) {
  DocumentResult result;
  result.name = input.name;
  DocumentWriter writer(slot);
  formatter.begin(input, writer);
  std::string reason;
  const int fd = openInput(input, &reason);
  if (fd < 0) {
    result.failure = reason;
    describeError(options, input, nullptr, result);
    formatter.end(result, writer);
    writer.flush();
    return result;
  }
  DocumentSource source(options, input, fd, writer, stop);
  FormattingSink sink(formatter, writer, result.counts);
  try {
    ReportSink reports{&result.errors, kReportsKept};
    ErrorCapture capture(&reports);
    result.status = stream.service(source, sink);
    result.reportsDropped = reports.dropped;
    result.counts.addMade(stream.madeTally());
  } catch (...) {
    closeInput(input, fd);
    throw;
  }
  closeInput(input, fd);
  result.serviced = true;
  result.bytes = source.bytes();
  result.stopped = result.status == tstrhost::kStatusSourceStopped;
  if (!source.readError().empty()) {
    result.failure = source.readError();
  } else {
    result.failure = describeFaults(stream.faults());
  }
  const std::size_t errorReport =
      result.converted() ? std::string::npos : describeError(options, input, &source, result);
  describeWarnings(options, input, &source, errorReport, result);
  formatter.end(result, writer);
  writer.flush();
  return result;
}

}  // namespace fltxml
