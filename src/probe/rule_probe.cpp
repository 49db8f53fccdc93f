// rule_probe.cpp - probeStyle: a context made as TstrNew makes a stream's,
// with a driver whose error callback keeps the reports; styleDirLoad, the
// load of TstrInit, with the watch as its observer; then a copy of the rules
// in plain types. Nothing here reads the file.
#include "probe/rule_probe.h"

#include <utility>

#include "core/core.h"
#include "filter/style_dir.h"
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

RuleSetView viewOf(const StyleRules* rules) {
  RuleSetView view;
  if (rules == nullptr) return view;
  view.present = true;
  view.hasVersion = rules->version != nullptr;
  view.version = textOf(rules->version);
  view.ignoreAll = rules->ignoreAll != 0;
  for (const RuleList& list : kRuleLists) {
    RuleListView& listView = view.lists.emplace_back();
    listView.element = std::string(list.element);
    listView.kind = kindOf(list.list);
    for (const StyleRule* rule = rules->*list.list; rule != nullptr; rule = rule->next) {
      listView.entries.push_back({textOf(rule->xmltag), rule->mappedName != nullptr,
                                  textOf(rule->mappedName), rule->overrideFlag != 0});
    }
  }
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

struct ContextOwner {
  xmlCbs* context = nullptr;
  ~ContextOwner() { xmlCbsFree(context); }
};

}  // namespace

std::size_t styleProbePathSize() { return kStylePathSize; }

StyleProbe probeStyle(const std::string& dir) {
  StyleProbe result;
  ContextOwner owner;
  if (xmlCbsCreate(&owner.context) != kStatusOk) {
    result.noContext = true;
    return result;
  }
  if (dir.size() >= kStylePathSize) {
    result.pathTooLong = true;
    return result;
  }
  FilterDriver driver{&collectReport, &result.reports};
  owner.context->driver = &driver;
  RuleWatch watch{owner.context, {}, {}, 0, {}};
  const StyleLoadObserver observer = watchObserver(&watch);
  result.status = styleDirLoad(owner.context, dir.c_str(), &observer);
  result.rules = viewOf(owner.context->styleRules);
  result.elements = std::move(watch.seen);
  result.started = true;
  return result;
}

}  // namespace probe
