// rule_view.cpp - runs styleLoad with an observer that notes every start tag
// of style.xml, then prints context->styleRules. Nothing here reads the file.
#include "rule_view.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/messages.h"
#include "core/core.h"
#include "options.h"
#include "platform.h"
#include "render.h"
#include "report.h"
#include "text_display.h"
#include "tool_messages.h"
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
  bool changed = false;             // the rules differ from before the tag
  bool versionBefore = false;       // a version was set before the tag
  std::vector<std::string> unread;  // attributes of a rule element that no rule reads
};

// One rule list of style/rules.h: its heading is its element's name; entries of
// the zone and field lists are described with their mapped names.
using ListView = RuleList;
constexpr const auto& kLists = kRuleLists;

// "zone" or "field" for the lists whose entries map a name, else null.
const char* mappedAsOf(const ListView& view) {
  return view.list == &StyleRules::zoneRules || view.list == &StyleRules::fieldRules
             ? view.element.data()
             : nullptr;
}

std::string quoted(const char* text) {
  return "\"" + displayText(text != nullptr ? text : "") + "\"";
}

std::string describeEntry(const ListView& view, const StyleRule& rule) {
  const std::string_view tag = rule.xmltag != nullptr ? rule.xmltag : "";
  std::string line = displayText(tag);
  if (const char* mappedAs = mappedAsOf(view)) {
    if (rule.mappedName == nullptr) {
      line += std::string(" (no ") + mappedAs + " name: the element's own name)";
    } else if (rule.mappedName[0] == '\0' && view.list == &StyleRules::zoneRules) {
      line += " -> zone \"\" (an empty zone name)";
    } else if (rule.mappedName[0] == '\0') {
      line += " (empty field name: the element's own name)";
    } else {
      line += std::string(" -> ") + mappedAs + " " + quoted(rule.mappedName);
    }
    if (rule.overrideFlag != 0) line += ", override";
  }
  const bool breaks =
      view.list == &StyleRules::paragraphRules || view.list == &StyleRules::sentenceRules;
  if (breaks && tag.size() > 1 && tag.front() == '/') {
    line += " (after the end tag of " + displayText(tag.substr(1)) + ")";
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
    out += std::string(view.element) + " (" + std::to_string(count) +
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
  const std::string tag = "<" + displayText(seen.element) + ">";
  if (seen.result == kStatusNoMemory) return tag + " failed: out of memory (status -22)";
  if (seen.result != kStatusOk) {
    return tag + " failed with status " + std::to_string(seen.result);
  }
  switch (seen.skip) {
    case RuleSkip::kUnknownElement:
      return tag +
             " passed over: not a rule element (ignore, preserve, suppress, zone, "
             "field, noindex, paragraph, sentence, style.xml)";
    case RuleSkip::kFirstNotXmltag:
      return tag +
             " passed over: its first attribute is not \"xmltag\" (only the first "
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
    return tag +
           " changed nothing: the element already has this rule, and its first name "
           "stays";
  }
  if (asciiEqualNoCase(seen.element, msg::kStyleVersionElement) && seen.versionBefore &&
      !seen.changed) {
    return tag + " changed nothing: the version is already set, and the first one stays";
  }
  return {};
}

// What a start tag can change, taken in constant time: the rule set, its
// version, ignore-all and the head of every list (entries are only ever put
// at the head), plus, for zone and field elements, the names and override
// marks of that list (an element that already has a rule can name it, and a
// field element can mark it, each once).
struct RulesMark {
  const StyleRules* rules = nullptr;
  const char* version = nullptr;
  uint16_t ignoreAll = 0;
  const StyleRule* heads[std::size(kLists)] = {};
  std::size_t marks = 0;  // keyed lists: names and override marks of the entries

  bool operator==(const RulesMark& other) const {
    if (rules != other.rules || version != other.version || ignoreAll != other.ignoreAll ||
        marks != other.marks) {
      return false;
    }
    for (std::size_t i = 0; i < std::size(kLists); ++i) {
      if (heads[i] != other.heads[i]) return false;
    }
    return true;
  }
};

// An entry of a keyed list, watched while a later element can still name or
// mark it.
struct Watched {
  const StyleRule* rule;
  bool field;         // a field entry, which can also get the override mark
  std::size_t marks;  // its name and override mark when last counted
};

std::size_t marksOf(const StyleRule* rule) {
  return (rule->mappedName != nullptr ? 1 : 0) + (rule->overrideFlag != 0 ? 1 : 0);
}

// Whether nothing more can change on the entry: it has its name and, for a
// field, its override mark.
bool isComplete(const Watched& watched) {
  return watched.rule->mappedName != nullptr && (!watched.field || watched.rule->overrideFlag != 0);
}

struct Watch {
  xmlCbs* context;
  std::vector<SeenElement> seen;
  RulesMark last;
  // Names and override marks of the zone and field entries, counted as they
  // appear: neither is ever taken back, so the count grows.
  std::size_t marksSeen = 0;
  // Keyed entries that may still get a name or a mark, by their element name
  // with ASCII letter case folded, as the loader finds an element's entry: a
  // zone or field element can change only the entry of its own element.
  std::unordered_map<std::string, std::vector<Watched>> open;
};

std::string foldedName(const char* name) {
  std::string folded = name != nullptr ? name : "";
  for (char& c : folded) c = asciiFold(c);
  return folded;
}

// The value of the first attribute named "xmltag" (letter case ignored), as
// the loader reads a zone or field element; null when there is none.
const char* xmltagOf(const char** attributes) {
  if (attributes == nullptr) return nullptr;
  for (const char** pair = attributes; pair[0] != nullptr; pair += 2) {
    if (asciiEqualNoCase(pair[0], msg::kStyleXmltag)) return pair[1];
  }
  return nullptr;
}

// Counts the names and marks that `entries` got since they were last
// counted, and drops the entries that can change no more.
void takeMarks(Watch& watch, std::vector<Watched>& entries) {
  std::size_t kept = 0;
  for (Watched& watched : entries) {
    const std::size_t now = marksOf(watched.rule);
    watch.marksSeen += now - watched.marks;
    watched.marks = now;
    if (!isComplete(watched)) entries[kept++] = watched;
  }
  entries.resize(kept);
}

bool isKeyedList(StyleRule* StyleRules::*list) {
  return list == &StyleRules::zoneRules || list == &StyleRules::fieldRules;
}

// Takes in the zone and field entries from each head down to `stop` (the
// head before; null: the whole list).
void takeEntries(Watch& watch, const StyleRules& rules, const RulesMark* before) {
  for (std::size_t i = 0; i < std::size(kLists); ++i) {
    if (!isKeyedList(kLists[i].list)) continue;
    const StyleRule* stop = before != nullptr ? before->heads[i] : nullptr;
    const bool field = kLists[i].list == &StyleRules::fieldRules;
    for (const StyleRule* rule = rules.*kLists[i].list; rule != nullptr && rule != stop;
         rule = rule->next) {
      const Watched watched{rule, field, marksOf(rule)};
      watch.marksSeen += watched.marks;
      if (!isComplete(watched)) watch.open[foldedName(rule->xmltag)].push_back(watched);
    }
  }
}

// The mark after a start tag; `keyed`: a zone or field element, which may
// have named an entry that it did not add: the one of `xmltag` (null: any).
RulesMark markAfter(Watch& watch, const RulesMark& before, bool keyed, const char* xmltag) {
  RulesMark mark;
  const StyleRules* rules = watch.context->styleRules;
  mark.rules = rules;
  if (rules != before.rules) {
    // A new rule set (or none): every entry of the old one is gone.
    watch.open.clear();
    watch.marksSeen = 0;
    if (rules != nullptr) takeEntries(watch, *rules, nullptr);
  } else if (rules != nullptr) {
    takeEntries(watch, *rules, &before);
    if (keyed && xmltag == nullptr) {
      for (auto& entries : watch.open) takeMarks(watch, entries.second);
    } else if (keyed) {
      const auto entries = watch.open.find(foldedName(xmltag));
      if (entries != watch.open.end()) takeMarks(watch, entries->second);
    }
  }
  if (rules != nullptr) {
    mark.version = rules->version;
    mark.ignoreAll = rules->ignoreAll;
    for (std::size_t i = 0; i < std::size(kLists); ++i) mark.heads[i] = rules->*kLists[i].list;
  }
  mark.marks = watch.marksSeen;
  return mark;
}

void onElement(void* arg, const char* element, const char** attributes, unsigned long line,
               RuleSkip skip, int16_t result) {
  auto* watch = static_cast<Watch*>(arg);
  SeenElement seen;
  seen.element = element != nullptr ? element : "";
  seen.line = line;
  seen.skip = skip;
  seen.result = result;
  // An element passed over says so already; one that counts names what it leaves unread.
  if (skip == RuleSkip::kNone && result == kStatusOk && attributes != nullptr) {
    for (std::size_t i = 0; attributes[2 * i] != nullptr; ++i) {
      if (!styleRuleReads(element, attributes, i)) seen.unread.emplace_back(attributes[2 * i]);
    }
  }
  const bool keyed = asciiEqualNoCase(seen.element, msg::kStyleZone) ||
                     asciiEqualNoCase(seen.element, msg::kStyleField);
  const RulesMark before = watch->last;
  watch->last = markAfter(*watch, before, keyed, keyed ? xmltagOf(attributes) : nullptr);
  seen.changed = !(watch->last == before);
  seen.versionBefore = before.version != nullptr;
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

StyleFileState checkStyleFile(const std::string& dir, std::string* problem) {
  const std::string path = (fs::path(dir) / msg::kStyleFileName).string();
  platform::FileStatus link;
  platform::FileStatus status;
  if (!platform::statLink(path, &link) && errno == ENOENT) return StyleFileState::kMissing;
  if (!platform::statPath(path, &status)) {
    *problem = std::string(say::kCannotOpen) + platform::errorText(errno);
    return StyleFileState::kRefused;
  }
  if (status.kind != platform::FileKind::kRegular) {
    *problem = status.kind == platform::FileKind::kDirectory
                   ? std::string("is a directory")
                   : std::string(say::kNotRegular) +
                         (status.kind == platform::FileKind::kFifo ? "a FIFO)" : "a device)");
    return StyleFileState::kRefused;
  }
  const int fd = platform::openForReading(path);
  if (fd < 0) {
    *problem = std::string(say::kCannotOpen) + platform::errorText(errno);
    return StyleFileState::kRefused;
  }
  platform::closeFile(fd);
  return StyleFileState::kReadable;
}

StyleAnalysis analyseStyle(const std::string& dir) {
  StyleAnalysis analysis;
  ContextOwner owner;
  if (xmlCbsCreate(&owner.context) != kStatusOk) {
    analysis.problem = "no memory for a context";
    return analysis;
  }
  xmlCbs* context = owner.context;
  FilterDriver driver{&collectReport, &analysis.reports};
  context->driver = &driver;
  if (dir.size() >= kStylePathSize) {
    analysis.problem = "the directory path is too long for the filter (" +
                       std::to_string(dir.size()) + " bytes; TstrInit refuses " +
                       std::to_string(kStylePathSize) + " or more)";
    return analysis;
  }
  context->stylePath = static_cast<char*>(xmlCbsMalloc(context, kStylePathSize));
  if (context->stylePath == nullptr) {
    analysis.problem = "no memory for the style path";
    return analysis;
  }
  std::memcpy(context->stylePath, dir.c_str(), dir.size() + 1);

  const fs::path file = fs::path(dir) / msg::kStyleFileName;
  std::error_code error;
  analysis.missing = !fs::exists(file, error);
  analysis.empty = !analysis.missing && fs::file_size(file, error) == 0 && !error;

  Watch watch{context, {}, {}, 0, {}};
  const StyleLoadObserver observer{&watch, &onElement};
  analysis.status = styleLoad(context, &observer);
  analysis.dropped = analysis.status == kStatusOk && context->styleRules == nullptr &&
                     !analysis.missing && !analysis.empty;
  if (analysis.dropped && !watch.seen.empty()) analysis.droppedLine = watch.seen.back().line;
  analysis.rules = describeRules(context->styleRules);
  for (const SeenElement& seen : watch.seen) {
    const std::string where = "line " + std::to_string(seen.line) + ": ";
    for (const std::string& attribute : seen.unread) {
      analysis.unread.push_back(where + "<" + displayText(seen.element) + "> attribute " +
                                quoted(attribute.c_str()) + " is read by no rule");
    }
    std::string warning = warningFor(seen);
    if (warning.empty()) continue;
    analysis.warnings.push_back(where + warning);
  }
  analysis.started = true;
  return analysis;
}

std::string failedLoadOutcome(int16_t status) {
  return "load failed with status " + std::to_string(status) + " (" +
         std::string(statusMeaning(status)) +
         "): TstrInit fails, so fltxml converts no document with this style";
}

std::string loadOutcome(const StyleAnalysis& analysis) {
  if (!analysis.problem.empty()) return analysis.problem;
  if (analysis.status != kStatusOk) return failedLoadOutcome(analysis.status);
  if (analysis.dropped) {
    return "the last start tag (line " + std::to_string(analysis.droppedLine) +
           ") failed, so the loader dropped every rule: documents are converted without rules";
  }
  if (analysis.missing)
    return "no style.xml in the directory: documents are converted without rules";
  if (analysis.empty) return "style.xml is empty: documents are converted without rules";
  return "loaded (status 0)";
}

int showRules(const std::string& name, const std::string& dir) {
  const std::string fileName = (fs::path(name) / msg::kStyleFileName).string();
  std::cout << "rules of " << displayName(fileName) << "\n";
  std::string problem;
  if (checkStyleFile(dir, &problem) == StyleFileState::kRefused) {
    std::cout << "result: " << problem << "\n";
    std::cerr << "fltxml: " << displayName(fileName) << ": " << problem << "\n";
    return kExitFailed;
  }
  const StyleAnalysis analysis = analyseStyle(dir);
  if (!analysis.started) {
    std::cout << "result: " << loadOutcome(analysis) << "\n";
    return kExitFailed;
  }
  std::cout << analysis.rules;
  if (!analysis.warnings.empty()) {
    std::cout << "warnings (" << analysis.warnings.size() << "):\n";
    for (const std::string& warning : analysis.warnings) std::cout << "  " << warning << "\n";
  }
  if (!analysis.unread.empty()) {
    std::cout << "attributes no rule reads (" << analysis.unread.size() << "):\n";
    for (const std::string& line : analysis.unread) std::cout << "  " << line << "\n";
  }
  for (const tstrhost::ErrorRecord& report : analysis.reports) {
    std::string_view message = report.message;
    while (!message.empty() && message.back() == '\n') message.remove_suffix(1);
    std::cout << "message (level " << report.level << "): " << displayText(message, Escape::kName)
              << "\n";
  }
  std::cout.flush();
  std::cerr << formatErrorReports(fileName, analysis.reports);
  std::cout << "result: " << loadOutcome(analysis) << "\n";
  return analysis.status != kStatusOk || analysis.dropped ? kExitFailed : kExitOk;
}

}  // namespace fltxml
