// upstream.cpp - the steps of a scripted stream ahead and the usual scripts.
#include "upstream.h"

#include <algorithm>

namespace tstrhost {

// Builds scripts as plain vectors of Upstream values. The single-step functions fill one step over
// the struct's defaults, and the deliver functions cut a document into such steps and close the
// script with the one endStep picks. Each step copies its bytes into its own string, so a script
// may outlive the document it was cut from.
Upstream Upstream::text(std::string_view bytes) {
  Upstream step;
  step.kind = TSTR_TOK_TEXT;
  step.bytes = bytes;
  return step;
}

Upstream Upstream::line(std::string_view bytes, bool measured) {
  Upstream step;
  step.kind = TSTR_TOK_LINE;
  step.bytes = bytes;
  step.measured = measured;
  return step;
}

Upstream Upstream::file(std::string_view path, TstrWord offset, TstrWord count) {
  Upstream step;
  step.kind = TSTR_TOK_FILE;
  step.bytes = path;
  step.dataB = offset;
  step.dataC = count;
  return step;
}

Upstream Upstream::passThrough(int16_t kind, TstrWord dataA, TstrWord dataB, TstrWord dataC,
                               TstrWord dataD) {
  Upstream step;
  step.kind = kind;
  step.dataA = dataA;
  step.dataB = dataB;
  step.dataC = dataC;
  step.dataD = dataD;
  return step;
}

Upstream Upstream::eod() { return passThrough(TSTR_TOK_EOD); }

Upstream Upstream::eof() { return passThrough(TSTR_TOK_EOF); }

Upstream Upstream::endNull() {
  Upstream step;
  step.action = UpstreamAction::kNullToken;
  return step;
}

Upstream Upstream::fail(int16_t status) {
  Upstream step;
  step.action = UpstreamAction::kFail;
  step.status = status;
  return step;
}

// kEofToken leaves the switch for the shared last return, so a value that is no enumerator ends
// the script with TOK_EOF too.
Upstream endStep(End end) {
  switch (end) {
    case End::kNull:
      return Upstream::endNull();
    case End::kEod:
      return Upstream::eod();
    case End::kEofToken:
      break;
  }
  return Upstream::eof();
}

std::vector<Upstream> deliverWhole(std::string_view doc, End end) {
  return {Upstream::text(doc), endStep(end)};
}

std::vector<Upstream> deliverChunks(std::string_view doc, std::size_t n, End end) {
  // A size of 0 would never move `at` forward, and the loop would not end.
  const std::size_t size = std::max<std::size_t>(n, 1);
  std::vector<Upstream> steps;
  // substr clips the last piece: 10 bytes with n = 4 give 4, 4 and 2.
  for (std::size_t at = 0; at < doc.size(); at += size)
    steps.push_back(Upstream::text(doc.substr(at, size)));
  steps.push_back(endStep(end));
  return steps;
}

std::vector<Upstream> deliverBytes(std::string_view doc, std::vector<std::size_t> cuts, End end) {
  // Clamping and then sorting keep `cut - from`, which is unsigned, from wrapping below zero.
  // "abcdef" with cuts 4, 2, 9 has them become 2, 4, 6 and gives "ab", "cd", "ef" and an empty
  // last token.
  for (std::size_t& cut : cuts) cut = std::min(cut, doc.size());
  std::sort(cuts.begin(), cuts.end());
  std::vector<Upstream> steps;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    steps.push_back(Upstream::text(doc.substr(from, cut - from)));
    from = cut;
  }
  // Pushed even when nothing is left, so k cuts give k + 1 text tokens.
  steps.push_back(Upstream::text(doc.substr(from)));
  steps.push_back(endStep(end));
  return steps;
}

std::vector<Upstream> deliverLines(std::string_view doc, End end, bool measured) {
  std::vector<Upstream> steps;
  std::size_t from = 0;
  // "a\n\nb" gives "a", "" and "b"; after "a\n" `from` equals the size and the loop stops. A '\r'
  // stays in its line.
  while (from < doc.size()) {
    const std::size_t feed = doc.find('\n', from);
    if (feed == std::string_view::npos) {
      steps.push_back(Upstream::line(doc.substr(from), measured));
      break;
    }
    steps.push_back(Upstream::line(doc.substr(from, feed - from), measured));
    from = feed + 1;
  }
  steps.push_back(endStep(end));
  return steps;
}

std::vector<Upstream> deliverFile(std::string_view path, TstrWord offset, TstrWord count, End end) {
  return {Upstream::file(path, offset, count), endStep(end)};
}

}  // namespace tstrhost
