// rule_view.cpp - loads a style through the rule probe (probe/rule_probe.h),
// which sees every start tag of style.xml, and puts what it saw into words.
// Nothing here reads the file.
#include "rule_view.h"

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include "explain_view.h"
#include "options.h"
#include "probe/rule_probe.h"
#include "platform.h"
#include "render.h"
#include "report.h"
#include "text_display.h"
#include "tool_messages.h"
#include "tstr/flt_xml.h"

namespace fltxml {
namespace {

namespace fs = std::filesystem;

using probe::ElementSeen;
using probe::ElementVerdict;
using probe::RuleEntry;
using probe::RuleKind;
using probe::RuleListView;
using probe::RuleSetView;

std::string quotedText(std::string_view text) { return "\"" + displayText(text) + "\""; }

// "zone" or "field" for the lists whose entries map a name, else null.
const char* mappedAsOf(const RuleListView& view) {
  // The pointer borrows the buffer of view.element, so it must not outlive the view; describeEntry
  // uses it only within its own call.
  return view.kind == RuleKind::kZone || view.kind == RuleKind::kField ? view.element.c_str()
                                                                       : nullptr;
}

std::string describeEntry(const RuleListView& view, const RuleEntry& rule) {
  const std::string_view tag = rule.xmltag;
  std::string line = displayText(tag);
  if (const char* mappedAs = mappedAsOf(view)) {
    // An absent name and an empty one are different cases: without a name the element's own name
    // serves, an empty zone name is a real, empty zone, and an empty field name falls back to the
    // element's own name.
    if (!rule.named) {
      line += std::string(" (no ") + mappedAs + " name: the element's own name)";
    } else if (rule.mappedName.empty() && view.kind == RuleKind::kZone) {
      line += " -> zone \"\" (an empty zone name)";
    } else if (rule.mappedName.empty()) {
      line += " (empty field name: the element's own name)";
    } else {
      line += std::string(" -> ") + mappedAs + " " + quotedText(rule.mappedName);
    }
    if (rule.override) line += ", override";
  }
  const bool breaks = view.kind == RuleKind::kParagraph || view.kind == RuleKind::kSentence;
  // In the paragraph and sentence lists a leading slash selects the end tag: "/p" reads "/p (after
  // the end tag of p)" and "p" reads "p (before the start tag)". The size test keeps a lone "/"
  // from being cut down to an empty name, so it counts as a start tag.
  if (breaks && tag.size() > 1 && tag.front() == '/') {
    line += " (after the end tag of " + displayText(tag.substr(1)) + ")";
  } else if (breaks) {
    line += " (before the start tag)";
  }
  return line;
}

// The rules as text.
std::string describeRules(const RuleSetView& rules) {
  // Without rules the text ends here, so neither the settings, the lists nor the pattern rules are
  // printed.
  if (!rules.present) return "no rules\n";
  std::string out = "version: ";
  out += rules.hasVersion ? quotedText(rules.version) : "(none)";
  out += "\nignore-all: ";
  out += rules.ignoreAll ? "yes (every element is ignored unless preserved)" : "no";
  out += "\n";
  for (const RuleListView& view : rules.lists) {
    const std::size_t count = view.entries.size();
    // A zone list with two entries is headed "zone (2, newest first):", with one entry "zone (1):"
    // and with none "zone (0)", since order matters only from two entries on.
    out += view.element + " (" + std::to_string(count) + (count > 1 ? ", newest first" : "") + ")";
    // Ignore-all decides which of two lists counts: preserve rules matter only when it is on,
    // ignore rules only when it is off. A filled list that has no effect under the current setting
    // is marked here and below.
    if (count > 0 && view.kind == RuleKind::kPreserve && !rules.ignoreAll) {
      out += ", consulted only with ignore-all";
    }
    if (count > 0 && view.kind == RuleKind::kIgnore && rules.ignoreAll) {
      out += ", not consulted: ignore-all is on";
    }
    out += count > 0 ? ":\n" : "\n";
    for (const RuleEntry& rule : view.entries) out += "  " + describeEntry(view, rule) + "\n";
  }
  return out + describePatternRules(rules);
}

// Why an element was passed over, or what its failure means; empty for one taken.
std::string warningFor(const ElementSeen& seen) {
  const std::string tag = "<" + displayText(seen.element) + ">";
  // The switch has no default, so a compiler can point out a new verdict that lacks a case. A
  // taken element leaves it for the empty string, which analyseStyle reads as "no warning".
  switch (seen.verdict) {
    case ElementVerdict::kFailed:
      return seen.result == TSTR_STATUS_NO_MEMORY
                 ? tag + " failed: out of memory (status -22)"
                 : tag + " failed with status " + std::to_string(seen.result);
    case ElementVerdict::kUnknownElement:
      return tag +
             " passed over: not a rule element (ignore, preserve, suppress, zone, "
             "field, noindex, paragraph, sentence, style.xml)";
    case ElementVerdict::kFirstNotXmltag:
      return tag +
             " passed over: its first attribute is not \"xmltag\" (only the first "
             "attribute of this element counts)";
    case ElementVerdict::kEmptyValue:
      return tag + " passed over: \"xmltag\" is missing or empty";
    case ElementVerdict::kAfterIgnoreAll:
      return tag + " passed over: an ignore rule after ignore \"*\" changes nothing";
    case ElementVerdict::kNoAttribute:
      return tag + " passed over: a rule element without any attribute is invalid";
    case ElementVerdict::kRuleKept:
      return tag +
             " changed nothing: the element already has this rule, and its first name "
             "stays";
    case ElementVerdict::kVersionKept:
      return tag + " changed nothing: the version is already set, and the first one stays";
    case ElementVerdict::kPatternRefused:
      return tag + " refused: " + std::string(say::kPatternRuleRefused);
    case ElementVerdict::kTaken:
      break;
  }
  return {};
}

}  // namespace

StyleFileState checkStyleFile(const std::string& dir, std::string* problem) {
  const std::string path = (fs::path(dir) / FLT_XML_STYLE_FILE_NAME).string();
  platform::FileStatus link;
  platform::FileStatus status;
  // Only ENOENT from this first look means missing. When statLink finds an entry but statPath then
  // fails, the file is refused, even if that second error is ENOENT too. The caller's problem text
  // is set only on the refusing paths.
  if (!platform::statLink(path, &link) && errno == ENOENT) return StyleFileState::kMissing;
  if (!platform::statPath(path, &status)) {
    *problem = std::string(say::kCannotOpen) + platform::errorText(errno);
    return StyleFileState::kRefused;
  }
  // The kind is settled before the open, because opening a FIFO for reading can wait for a writer.
  if (status.kind != platform::FileKind::kRegular) {
    *problem = status.kind == platform::FileKind::kDirectory
                   ? std::string("is a directory")
                   : std::string(say::kNotRegular) +
                         (status.kind == platform::FileKind::kFifo ? "a FIFO)" : "a device)");
    return StyleFileState::kRefused;
  }
  // The open is only a test of access; the descriptor is closed again without reading from it.
  const int fd = platform::openForReading(path);
  if (fd < 0) {
    *problem = std::string(say::kCannotOpen) + platform::errorText(errno);
    return StyleFileState::kRefused;
  }
  platform::closeFile(fd);
  return StyleFileState::kReadable;
}

StyleAnalysis analyseStyle(const std::string& dir, const std::string* document) {
  StyleAnalysis analysis;
  // Both probes fill the same load results; only probeExplain is given a document to convert under
  // the rules.
  const probe::StyleProbe load =
      document != nullptr ? probe::probeExplain(dir, *document) : probe::probeStyle(dir);
  // This return and the next leave started false and status at its default 0, so callers must look
  // at started or problem before they trust the status.
  if (load.noContext) {
    analysis.problem = "no memory for a context";
    return analysis;
  }
  if (load.pathTooLong) {
    analysis.problem = "the directory path is too long for the filter (" +
                       std::to_string(dir.size()) + " bytes; TstrInit refuses " +
                       std::to_string(probe::styleProbePathSize()) + " or more)";
    return analysis;
  }

  const fs::path file = fs::path(dir) / FLT_XML_STYLE_FILE_NAME;
  std::error_code error;
  analysis.missing = !fs::exists(file, error);
  // On failure file_size returns the largest uintmax_t, so a file whose size cannot be read does
  // not count as empty.
  analysis.empty = !analysis.missing && fs::file_size(file, error) == 0 && !error;

  analysis.status = load.status;
  // Status 0 without rules has three causes. Missing and empty are ruled out here, which leaves
  // dropped rules, so both flags must be set before this line.
  analysis.dropped = analysis.status == TSTR_STATUS_OK && !load.rules.present &&
                     !analysis.missing && !analysis.empty;
  // The last element the probe saw is the one blamed for the drop, so its line is the one
  // reported.
  if (analysis.dropped && !load.elements.empty()) analysis.droppedLine = load.elements.back().line;
  analysis.rules = describeRules(load.rules);
  for (const ElementSeen& seen : load.elements) {
    const std::string where = "line " + std::to_string(seen.line) + ": ";
    // Unread attributes are collected whatever the verdict, so an element whose rule was taken can
    // still be listed here, and one passed over can appear in both lists.
    for (const std::string& attribute : seen.unread) {
      analysis.unread.push_back(where + "<" + displayText(seen.element) + "> attribute " +
                                quotedText(attribute) + " is read by no rule");
    }
    std::string warning = warningFor(seen);
    if (warning.empty()) continue;
    analysis.warnings.push_back(where + warning);
  }
  for (const probe::ProbeReport& report : load.reports) {
    analysis.reports.push_back({report.level, report.message, report.messageNull});
  }
  analysis.explained = load.document.converted;
  analysis.documentStatus = load.document.status;
  // The explain lines are made only when the document was converted under the rules; otherwise the
  // list stays empty and showExplain says why.
  if (analysis.explained) analysis.explain = explainLines(load.rules, load.document);
  for (const probe::ProbeReport& report : load.document.reports) {
    analysis.documentReports.push_back({report.level, report.message, report.messageNull});
  }
  // Set last, so that a true value means every other member has been filled in.
  analysis.started = true;
  return analysis;
}

std::string failedLoadOutcome(int16_t status) {
  return "load failed with status " + std::to_string(status) + " (" +
         std::string(statusMeaning(status)) +
         "): TstrInit fails, so fltxml converts no document with this style";
}

std::string loadOutcome(const StyleAnalysis& analysis) {
  // The first match wins and the order matters: a load that never ran still has status 0, so
  // problem comes before status, and only a load that passes every test is called loaded.
  if (!analysis.problem.empty()) return analysis.problem;
  if (analysis.status != TSTR_STATUS_OK) return failedLoadOutcome(analysis.status);
  if (analysis.dropped) {
    return "the last start tag (line " + std::to_string(analysis.droppedLine) +
           ") failed, so the loader dropped every rule: documents are converted without rules";
  }
  if (analysis.missing)
    return "no style.xml in the directory: documents are converted without rules";
  if (analysis.empty) return "style.xml is empty: documents are converted without rules";
  return "loaded (status 0)";
}

namespace {

void printReports(const std::vector<tstrhost::ErrorRecord>& reports) {
  for (const tstrhost::ErrorRecord& report : reports) {
    // Trailing newlines are cut from the view, not from the stored record, because the print below
    // ends the line itself.
    std::string_view message = report.message;
    while (!message.empty() && message.back() == '\n') message.remove_suffix(1);
    std::cout << "message (level " << report.level << "): " << displayText(message, Escape::kName)
              << "\n";
  }
}

// The explain of the document after the rules: its lines, its reports and its result.
int showExplain(const StyleAnalysis& analysis, const ExplainRequest& request) {
  const std::string name = displayName(request.name);
  if (!analysis.explained) {
    std::cout << "result: " << name << " " << say::kExplainNotConverted << "\n";
    return kExitFailed;
  }
  std::cout << "explain of " << name << ":\n";
  for (const std::string& line : analysis.explain) std::cout << "  " << line << "\n";
  printReports(analysis.documentReports);
  // Standard output is flushed before the same reports go to standard error, so the two keep this
  // order on a shared terminal.
  std::cout.flush();
  std::cerr << formatErrorReports(request.name, analysis.documentReports);
  const int16_t status = analysis.documentStatus;
  std::cout << "result: " << name;
  if (status == TSTR_STATUS_OK) {
    std::cout << " converted (status 0)\n";
    return kExitOk;
  }
  std::cout << " failed (status " << status << ": " << statusMeaning(status) << ")\n";
  return kExitFailed;
}

}  // namespace

int showRules(const std::string& name, const std::string& dir, const ExplainRequest* explain) {
  // Built from the name as the user gave it and used only in messages; files are reached through
  // dir.
  const std::string fileName = (fs::path(name) / FLT_XML_STYLE_FILE_NAME).string();
  std::cout << "rules of " << displayName(fileName) << "\n";
  std::string problem;
  // Only a refused file stops here. A missing one goes on to the analysis, which reports it as
  // converting without rules, with a successful exit.
  if (checkStyleFile(dir, &problem) == StyleFileState::kRefused) {
    std::cout << "result: " << problem << "\n";
    std::cerr << "fltxml: " << displayName(fileName) << ": " << problem << "\n";
    return kExitFailed;
  }
  const StyleAnalysis analysis = analyseStyle(dir, explain != nullptr ? &explain->path : nullptr);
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
  printReports(analysis.reports);
  std::cout.flush();
  std::cerr << formatErrorReports(fileName, analysis.reports);
  std::cout << "result: " << loadOutcome(analysis) << "\n";
  // Dropped rules count as a failure although the loader's status is 0, while a missing or empty
  // file counts as success.
  const int status = analysis.status != TSTR_STATUS_OK || analysis.dropped ? kExitFailed : kExitOk;
  if (explain == nullptr) return status;
  const int explained = showExplain(analysis, *explain);
  // The document is explained even after a bad load, but the load's failure takes precedence: with
  // dropped rules the exit status is kExitFailed even if the document converted.
  return status != kExitOk ? status : explained;
}

}  // namespace fltxml
