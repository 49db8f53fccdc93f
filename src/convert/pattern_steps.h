// pattern_steps.h - how an element takes the steps of the rules by pattern:
// the namespace bindings in scope, the name tests, the steps an element
// takes against the holders before it, and which of two rules wins. Shared
// by the start tag's matching (pattern_match.cpp) and the rule view's look
// ahead (pattern_next.cpp); each file that includes it has its own copy, so
// that the start tag's matching is compiled as it was alone.
#ifndef CONVERT_PATTERN_STEPS_H
#define CONVERT_PATTERN_STEPS_H

#include <cstring>
#include <string_view>

#include "convert/pattern_match.h"

// Each including file gets its own copy on purpose: no definition here is
// shared across files, so none can break the one-definition rule.
// NOLINTBEGIN(misc-definitions-in-headers)
namespace {

constexpr std::string_view kXmlPrefix = "xml";
constexpr std::string_view kTerminator("\0", 1);  // ends each text of the binding list
constexpr const char kXmlNamespace[] = "http://www.w3.org/XML/1998/namespace";

struct Binding {
  uint32_t prefix;  // offsets in bindingText
  uint32_t prefixLength;
  uint32_t uri;
};
template <typename T>
T* recordsOf(const GrowBuffer& buffer) {
  return reinterpret_cast<T*>(buffer.data);
}
template <typename T>
size_t countOf(const GrowBuffer& buffer) {
  return buffer.length / sizeof(T);
}
template <typename T>
bool append(xmlCbs* context, GrowBuffer& buffer, const T& record) {
  return growAppend(context, buffer, &record, sizeof record);
}

const PatternRule& ruleOfSet(const PatternSet& set, uint32_t rule) {
  return patternRules(set)[rule];
}

// Whether rule `a` (at priority `pa`) wins over rule `b` (at `pb`): the higher
// priority, then the first in the file.
bool wins(const PatternSet& set, uint32_t a, int8_t pa, uint32_t b, int8_t pb) {
  if (pa != pb) return pa > pb;
  return ruleOfSet(set, a).order < ruleOfSet(set, b).order;
}

// The namespace URI that `prefix` ("" for the default) is bound to in scope, or null.
const char* uriOf(const PatternState& state, std::string_view prefix) {
  const Binding* bindings = recordsOf<Binding>(state.bindings);
  for (size_t at = countOf<Binding>(state.bindings); at-- > 0;) {
    const Binding& binding = bindings[at];
    if (std::string_view(state.bindingText.data + binding.prefix, binding.prefixLength) != prefix) {
      continue;
    }
    const char* uri = state.bindingText.data + binding.uri;
    return uri[0] != '\0' ? uri : nullptr;
  }
  return prefix == kXmlPrefix ? kXmlNamespace : nullptr;
}

// The element's xmlns and xmlns:p attributes come into scope.
int16_t takeBindings(xmlCbs* context, PatternState& state, const char** attributes) {
  for (const char** pair = attributes; pair[0] != nullptr; pair += 2) {
    const std::string_view name = pair[0];
    if (name.substr(0, msg::kXmlnsAttribute.size()) != msg::kXmlnsAttribute) continue;
    std::string_view prefix;
    if (name.size() > msg::kXmlnsAttribute.size()) {
      if (name[msg::kXmlnsAttribute.size()] != ':') continue;
      prefix = name.substr(msg::kXmlnsAttribute.size() + 1);
    }
    const char* uri = pair[1] != nullptr ? pair[1] : "";
    const auto prefixAt = static_cast<uint32_t>(state.bindingText.length);
    if (!growAppendBoth(context, state.bindingText, prefix, kTerminator)) return kStatusNoMemory;
    const auto uriAt = static_cast<uint32_t>(state.bindingText.length);
    if (!growAppendBoth(context, state.bindingText, uri, kTerminator) ||
        !append(context, state.bindings,
                Binding{prefixAt, static_cast<uint32_t>(prefix.size()), uriAt})) {
      return kStatusNoMemory;
    }
  }
  return kStatusOk;
}

// Whether the step's name test takes the element (its local name has been matched
// by the step's group, or the step tests "*").
bool nameHolds(const PatternSet& set, const PatternStep& step, const PatternState& state,
               std::string_view prefix, const char** uri, bool* uriKnown) {
  if (step.uri == kNoText) return true;
  if (!*uriKnown) {
    *uri = uriOf(state, prefix);
    *uriKnown = true;
  }
  return *uri != nullptr && std::strcmp(*uri, patternText(set, step.uri)) == 0;
}

// The steps that an element named `name` at `depth` takes, all against the
// holders before it, into state.taken: false when memory runs out.
bool takeSteps(xmlCbs* context, PatternState& state, const PatternSet& set, const char* name,
               const char** attributes, uint32_t depth) {
  const std::string_view qualified = name;
  const size_t colon = qualified.find(':');
  const std::string_view prefix = colon != std::string_view::npos ? qualified.substr(0, colon) : "";
  const std::string_view local =
      colon != std::string_view::npos ? qualified.substr(colon + 1) : qualified;
  const PatternStep* steps = patternSteps(set);
  const auto* holders = recordsOf<uint32_t>(state.holders);
  const char* uri = nullptr;
  bool uriKnown = false;
  GrowBuffer& taken = state.taken;
  taken.length = 0;
  const auto consider = [&](uint32_t number) {
    const PatternStep& step = steps[number];
    switch (step.axis) {
      case PatternAxis::kAnywhere:
        break;
      case PatternAxis::kRoot:
        if (depth != 1) return true;
        break;
      case PatternAxis::kChild:
        if (depth < 2 || holders[number - 1] != depth - 1) return true;
        break;
      case PatternAxis::kDescendant:
        if (holders[number - 1] == 0) return true;
        break;
    }
    if (!nameHolds(set, step, state, prefix, &uri, &uriKnown)) return true;
    if (!patternPredicateHolds(set, step, attributes)) return true;
    return append(context, taken, number);
  };
  if (const PatternStepGroup* group = patternStepsNamed(set, local); group != nullptr) {
    const uint32_t* order = recordsOf<uint32_t>(set.byNameOrder) + group->begin;
    for (uint32_t at = 0; at < group->count; ++at) {
      if (!consider(order[at])) return false;
    }
  }
  const uint32_t* wild = recordsOf<uint32_t>(set.wildSteps);
  for (size_t at = 0; at < countOf<uint32_t>(set.wildSteps); ++at) {
    if (!consider(wild[at])) return false;
  }
  return true;
}

}  // namespace
// NOLINTEND(misc-definitions-in-headers)

#endif  // CONVERT_PATTERN_STEPS_H
