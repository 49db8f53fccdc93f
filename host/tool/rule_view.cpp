// rule_view.cpp - runs styleLoad with an observer that notes every start tag
// of style.xml, then prints context->styleRules. Nothing here reads the file.
#include "rule_view.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include "core/messages.h"
#include "core/core.h"
#include "options.h"
#include "render.h"
#include "report.h"
#include "style/loader.h"
#include "style/rules.h"

namespace fltxml {
namespace {

namespace fs = std::filesystem;

// One start tag of style.xml as the observer saw it.
struct SeenElement {
  std::string element;
  unsigned long line = 0;
  RuleSkip skip = RuleSkip::kNone;
  int16_t result = 0;
  bool changed = false;  // the rules differ from before the tag
  bool versionBefore = false;  // a version was set before the tag
};

// One rule list: its heading and how an entry is described.
struct ListView {
  const char* title;
  StyleRule* StyleRules::*list;
  const char* mappedAs;  // "zone", "field", or null where entries have no name
};

constexpr ListView kLists[] = {
    {"ignore", &StyleRules::ignoreRules, nullptr},
    {"preserve", &StyleRules::preserveRules, nullptr},
    {"suppress", &StyleRules::suppressRules, nullptr},
    {"zone", &StyleRules::zoneRules, "zone"},
    {"field", &StyleRules::fieldRules, "field"},
    {"noindex", &StyleRules::noindexRules, nullptr},
    {"paragraph", &StyleRules::paragraphRules, nullptr},
    {"sentence", &StyleRules::sentenceRules, nullptr},
};

std::string quoted(const char* text) {
  return "\"" + tstrhost::escapeBytes(text != nullptr ? text : "") + "\"";
}

std::string describeEntry(const ListView& view, const StyleRule& rule) {
  const std::string_view tag = rule.xmltag != nullptr ? rule.xmltag : "";
  std::string line = tstrhost::escapeBytes(tag);
  if (view.mappedAs != nullptr) {
    if (rule.mappedName == nullptr) {
      line += std::string(" (no ") + view.mappedAs + " name: the element's own name)";
    } else if (rule.mappedName[0] == '\0' && view.list == &StyleRules::zoneRules) {
      line += " -> zone \"\" (an empty zone name)";
    } else if (rule.mappedName[0] == '\0') {
      line += " (empty field name: the element's own name)";
    } else {
      line += std::string(" -> ") + view.mappedAs + " " + quoted(rule.mappedName);
    }
    if (rule.overrideFlag != 0) line += ", override";
  }
  const bool breaks =
      view.list == &StyleRules::paragraphRules || view.list == &StyleRules::sentenceRules;
  if (breaks && tag.size() > 1 && tag.front() == '/') {
    line += " (after the end tag of " + tstrhost::escapeBytes(tag.substr(1)) + ")";
  } else if (breaks) {
    line += " (before the start tag)";
  }
  return line;
}

// The rules as text; also what tells whether a start tag changed them.
std::string describeRules(const StyleRules* rules) {
  if (rules == nullptr) return "no rules\n";
  std::string out = "version: ";
  out += rules->version != nullptr ? quoted(rules->version) : "(none)";
  out += "\nignore-all: ";
  out += rules->ignoreAll != 0 ? "yes (every element is ignored unless preserved)" : "no";
  out += "\n";
  for (const ListView& view : kLists) {
    std::size_t count = 0;
    for (const StyleRule* rule = rules->*view.list; rule != nullptr; rule = rule->next) ++count;
    out += std::string(view.title) + " (" + std::to_string(count) +
           (count > 1 ? ", newest first" : "") + ")";
    if (count > 0 && view.list == &StyleRules::preserveRules && rules->ignoreAll == 0) {
      out += ", consulted only with ignore-all";
    }
    if (count > 0 && view.list == &StyleRules::ignoreRules && rules->ignoreAll != 0) {
      out += ", not consulted: ignore-all is on";
    }
    out += count > 0 ? ":\n" : "\n";
    for (const StyleRule* rule = rules->*view.list; rule != nullptr; rule = rule->next) {
      out += "  " + describeEntry(view, *rule) + "\n";
    }
  }
  return out;
}

// Why an element was passed over, or what its failure means.
std::string warningFor(const SeenElement& seen) {
  const std::string tag = "<" + tstrhost::escapeBytes(seen.element) + ">";
  if (seen.result == kStatusNoMemory) return tag + " failed: out of memory (status -22)";
  if (seen.result != kStatusOk) {
    return tag + " failed with status " + std::to_string(seen.result);
  }
  switch (seen.skip) {
    case RuleSkip::kUnknownElement:
      return tag + " passed over: not a rule element (ignore, preserve, suppress, zone, "
                   "field, noindex, paragraph, sentence, style.xml)";
    case RuleSkip::kFirstNotXmltag:
      return tag + " passed over: its first attribute is not \"xmltag\" (only the first "
                   "attribute of this element counts)";
    case RuleSkip::kEmptyValue:
      return tag + " passed over: \"xmltag\" is missing or empty";
    case RuleSkip::kAfterIgnoreAll:
      return tag + " passed over: an ignore rule after ignore \"*\" changes nothing";
    case RuleSkip::kNoAttribute:
      return tag + " passed over: a rule element without any attribute is invalid";
    case RuleSkip::kNone:
      break;
  }
  const bool keyed = asciiEqualNoCase(seen.element, msg::kStyleZone) ||
                     asciiEqualNoCase(seen.element, msg::kStyleField);
  if (keyed && !seen.changed) {
    return tag + " changed nothing: the element already has this rule, and its first name "
                 "stays";
  }
  if (asciiEqualNoCase(seen.element, msg::kStyleVersionElement) && seen.versionBefore &&
      !seen.changed) {
    return tag + " changed nothing: the version is already set, and the first one stays";
  }
  return {};
}

struct Watch {
  xmlCbs* context;
  std::vector<SeenElement> seen;
  std::string lastRules;
  bool versionSet = false;
};

void onElement(void* arg, const char* element, unsigned long line, RuleSkip skip,
               int16_t result) {
  auto* watch = static_cast<Watch*>(arg);
  SeenElement seen;
  seen.element = element != nullptr ? element : "";
  seen.line = line;
  seen.skip = skip;
  seen.result = result;
  const StyleRules* now = watch->context->styleRules;
  std::string rules = describeRules(now);
  seen.changed = rules != watch->lastRules;
  seen.versionBefore = watch->versionSet;
  watch->lastRules = std::move(rules);
  watch->versionSet = now != nullptr && now->version != nullptr;
  watch->seen.push_back(std::move(seen));
}

// The context's own error callback; the reports are those of this thread.
int collectReport(void* arg, int32_t level, const char* message) {
  auto* reports = static_cast<std::vector<tstrhost::ErrorRecord>*>(arg);
  try {
    tstrhost::ErrorRecord record;
    record.level = level;
    record.messageNull = message == nullptr;
    if (message != nullptr) record.message = message;
    reports->push_back(std::move(record));
  } catch (...) {
  }
  return 0;
}

struct ContextOwner {
  xmlCbs* context = nullptr;
  ~ContextOwner() { xmlCbsFree(context); }
};

}  // namespace

int showRules(const std::string& name, const std::string& dir) {
  const std::string fileName = (fs::path(name) / msg::kStyleFileName).string();
  const fs::path file = fs::path(dir) / msg::kStyleFileName;
  std::cout << "rules of " << tstrhost::escapeBytes(fileName) << "\n";

  ContextOwner owner;
  if (xmlCbsCreate(&owner.context) != kStatusOk) {
    std::cerr << "fltxml: no memory for a context\n";
    return kExitFailed;
  }
  xmlCbs* context = owner.context;
  std::vector<tstrhost::ErrorRecord> reports;
  FilterDriver driver{&collectReport, &reports};
  context->driver = &driver;

  if (dir.size() >= kStylePathSize) {
    std::cout << "result: the directory path is too long for the filter (" << dir.size()
              << " bytes; TstrInit refuses " << kStylePathSize << " or more)\n";
    return kExitFailed;
  }
  context->stylePath = static_cast<char*>(xmlCbsMalloc(context, kStylePathSize));
  if (context->stylePath == nullptr) return kExitFailed;
  std::memcpy(context->stylePath, dir.c_str(), dir.size() + 1);

  std::error_code error;
  const bool exists = fs::exists(file, error);
  const bool empty = exists && fs::file_size(file, error) == 0 && !error;

  Watch watch{context, {}, describeRules(nullptr), false};
  const StyleLoadObserver observer{&watch, &onElement};
  const int16_t result = styleLoad(context, &observer);

  std::cout << describeRules(context->styleRules);

  std::vector<std::string> warnings;
  for (const SeenElement& seen : watch.seen) {
    std::string warning = warningFor(seen);
    if (warning.empty()) continue;
    warnings.push_back("line " + std::to_string(seen.line) + ": " + warning);
  }
  if (!warnings.empty()) {
    std::cout << "warnings (" << warnings.size() << "):\n";
    for (const std::string& warning : warnings) std::cout << "  " << warning << "\n";
  }
  for (const tstrhost::ErrorRecord& report : reports) {
    std::string_view message = report.message;
    while (!message.empty() && message.back() == '\n') message.remove_suffix(1);
    std::cout << "message (level " << report.level << "): " << tstrhost::escapeBytes(message)
              << "\n";
  }
  std::cout.flush();
  std::cerr << formatErrorReports(fileName, reports);

  std::cout << "result: ";
  if (result != kStatusOk) {
    std::cout << "load failed with status " << result << " (" << statusMeaning(result)
              << "): the filter converts without rules\n";
  } else if (!exists) {
    std::cout << "no style.xml in the directory: the filter converts without rules\n";
  } else if (empty) {
    std::cout << "style.xml is empty: the filter converts without rules\n";
  } else {
    std::cout << "loaded (status 0)\n";
  }
  return result != kStatusOk ? kExitFailed : kExitOk;
}

}  // namespace fltxml
