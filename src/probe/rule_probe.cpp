// rule_probe.cpp - probeStyle: a stream made by TstrNew, with a driver whose
// error callback keeps the reports; styleDirLoad, the load of TstrInit, with
// the watch as its observer; then a copy of the rules in plain types.
// probeExplain goes on to convert a document on that stream through
// TstrService, the probe playing the host: the stream ahead gives one file
// token, the stream behind hands every token back at once, and the stream's
// element observer tells what decided each element. Nothing here reads a file.
#include "probe/rule_probe.h"

#include <utility>

#include "core/core.h"
#include "filter/element_watch.h"
#include "filter/entries.h"
#include "filter/stream_record.h"
#include "filter/style_dir.h"
#include "probe/document_watch.h"
#include "probe/pattern_view.h"
#include "probe/rule_watch.h"

namespace probe {
namespace {

// The kind of each list of kRuleLists, by its place.
constexpr RuleKind kKinds[] = {RuleKind::kIgnore,    RuleKind::kPreserve, RuleKind::kSuppress,
                               RuleKind::kZone,      RuleKind::kField,    RuleKind::kNoIndex,
                               RuleKind::kParagraph, RuleKind::kSentence};
static_assert(std::size(kKinds) == std::size(kRuleLists));

RuleKind kindOf(StyleRule* StyleRules::*list) {
  for (std::size_t i = 0; i < std::size(kRuleLists); ++i) {
    if (kRuleLists[i].list == list) return kKinds[i];
  }
  return RuleKind::kIgnore;
}

std::string textOf(const char* text) { return text != nullptr ? text : ""; }

RuleSetView viewOf(const StyleRules* rules, const RuleWatch& watch) {
  RuleSetView view;
  if (rules == nullptr) return view;
  view.present = true;
  view.hasVersion = rules->version != nullptr;
  view.version = textOf(rules->version);
  view.ignoreAll = rules->ignoreAll != 0;
  view.ignoreAllLine = watch.ignoreAllLine;
  for (const RuleList& list : kRuleLists) {
    RuleListView& listView = view.lists.emplace_back();
    listView.element = std::string(list.element);
    listView.kind = kindOf(list.list);
    for (const StyleRule* rule = rules->*list.list; rule != nullptr; rule = rule->next) {
      const auto line = watch.entryLines.find(rule);
      listView.entries.push_back({textOf(rule->xmltag), rule->mappedName != nullptr,
                                  textOf(rule->mappedName), rule->overrideFlag != 0,
                                  line != watch.entryLines.end() ? line->second : 0});
    }
  }
  if (rules->patterns != nullptr)
    view.patterns = patternRulesView(*rules->patterns, watch.patternLines);
  return view;
}

// The context's error callback; the reports are those of this load.
int collectReport(void* arg, int32_t level, const char* message) {
  auto* reports = static_cast<std::vector<ProbeReport>*>(arg);
  try {
    reports->push_back({level, message == nullptr, textOf(message)});
  } catch (...) {
  }
  return 0;
}

// The host's side of the probe's stream: the stream object's words, and the
// one token the stream ahead gives.
struct ProbeHost {
  TstrWord words[TSTR_STREAM_WORDS] = {};
  TstrToken file{};
  bool fileGiven = false;
};

// The stream ahead: the file token, then the end of input.
int16_t TSTR_CALL probeGetToken(TstrWord self, TstrToken** next) {
  auto* host = reinterpret_cast<ProbeHost*>(self);
  *next = host->fileGiven ? nullptr : &host->file;
  host->fileGiven = true;
  return kStatusOk;
}
// The file token is the probe's own: nothing to give back.
void TSTR_CALL probeFreeToken(TstrToken* /*token*/) {}
// The stream behind: every token the stream made goes back at once.
int TSTR_CALL probePutToken(TstrWord self, TstrToken* token) {
  auto* host = reinterpret_cast<ProbeHost*>(self);
  if (token != nullptr && token != &host->file)
    static_cast<void>(TstrTokenFree(host->words, token));
  return 0;
}
constexpr TstrStreamOps kProbeOps{nullptr, &probeGetToken, &probeFreeToken, &probePutToken};

struct StreamOwner {
  TstrWord* words;
  bool made = false;
  ~StreamOwner() {
    if (made) TstrFree(words);
  }
};

// Converts `document` on the stream whose rules `load` watched, into
// `result`, which outlives the stream: the driver's reports go there until
// the stream is freed.
void explain(ProbeHost& host, xmlCbs* context, FilterDriver& driver, const RuleWatch& load,
             const std::string& document, DocumentProbe& result) {
  driver.errArg = &result.reports;
  host.file.kind = TOK_FILE;
  host.file.dataA = reinterpret_cast<TstrWord>(document.c_str());
  DocumentWatch watch{};
  watch.load = &load;
  const ElementWatch observer = documentObserver(&watch);
  result.status = elementWatchStart(context, &observer);
  if (result.status == kStatusOk) result.status = TstrService(host.words);
  elementWatchStop(context);
  documentWatchEnd(&watch, context);
  result.elements = std::move(watch.elements);
  result.converted = true;
}

StyleProbe probeLoad(const std::string& dir, const std::string* document) {
  StyleProbe result;
  FilterDriver driver{&collectReport, &result.reports};
  ProbeHost host;
  host.words[TSTR_STREAM_OPS] = reinterpret_cast<TstrWord>(&kProbeOps);
  host.words[TSTR_STREAM_SELF] = reinterpret_cast<TstrWord>(&host);
  host.words[TSTR_STREAM_DRIVER] = reinterpret_cast<TstrWord>(&driver);
  StreamOwner owner{host.words};
  owner.made = TstrNew(host.words) == kStatusNewOk;
  xmlCbs* context = owner.made ? contextOf(host.words) : nullptr;
  if (context == nullptr) {
    result.noContext = true;
    return result;
  }
  if (dir.size() >= kStylePathSize) {
    result.pathTooLong = true;
    return result;
  }
  RuleWatch watch{};
  watch.context = context;
  const StyleLoadObserver observer = watchObserver(&watch);
  result.status = styleDirLoad(context, dir.c_str(), &observer);
  result.rules = viewOf(context->styleRules, watch);
  result.elements = std::move(watch.seen);
  result.started = true;
  if (document != nullptr && result.status == kStatusOk) {
    explain(host, context, driver, watch, *document, result.document);
  }
  return result;
}

}  // namespace

std::size_t styleProbePathSize() { return kStylePathSize; }

StyleProbe probeStyle(const std::string& dir) { return probeLoad(dir, nullptr); }

StyleProbe probeExplain(const std::string& dir, const std::string& document) {
  return probeLoad(dir, &document);
}

}  // namespace probe
