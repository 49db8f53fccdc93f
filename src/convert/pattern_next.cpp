// pattern_next.cpp - the rule view's look ahead: which rules by pattern an
// element whose start tag comes next will find holding, by the start tag's
// own steps. No entry of the module calls it, so the module is built
// without it.
#include "convert/pattern_steps.h"

int16_t patternMatchesNext(xmlCbs* context, const char* name, const char** attributes,
                           GrowBuffer& matches) {
  matches.length = 0;
  if (patternsOf(context) == nullptr || name == nullptr || attributes == nullptr ||
      context->convert.skipDepth != 0 || context->convert.lostDepth != 0) {
    return kStatusOk;
  }
  if (patternElementReserve(context) != kStatusOk) return kStatusNoMemory;
  PatternState& state = *context->convert.pattern;
  const PatternSet& set = *patternsOf(context);
  // The element's own declarations are in scope for its name, as at its start tag.
  const size_t bindings = state.bindings.length;
  const size_t bindingText = state.bindingText.length;
  bool taken = !set.usesNamespaces || takeBindings(context, state, attributes) == kStatusOk;
  const auto depth = static_cast<uint32_t>(context->zoneDepth) + 1;
  taken = taken && takeSteps(context, state, set, name, attributes, depth);
  state.bindings.length = bindings;
  state.bindingText.length = bindingText;
  if (!taken) return kStatusNoMemory;
  const PatternStep* steps = patternSteps(set);
  const uint32_t* numbers = recordsOf<uint32_t>(state.taken);
  for (size_t at = 0; at < countOf<uint32_t>(state.taken); ++at) {
    const PatternStep& step = steps[numbers[at]];
    if (!step.last) continue;
    auto* found = recordsOf<PatternMatch>(matches);
    size_t same = 0;
    while (same < countOf<PatternMatch>(matches) && found[same].rule != step.rule) ++same;
    if (same < countOf<PatternMatch>(matches)) {
      if (step.priority > found[same].priority) found[same].priority = step.priority;
    } else if (!append(context, matches, PatternMatch{step.rule, step.priority})) {
      return kStatusNoMemory;
    }
  }
  return kStatusOk;
}

bool patternRuleWins(const PatternSet& set, uint32_t a, int8_t pa, uint32_t b, int8_t pb) {
  return wins(set, a, pa, b, pb);
}
