// The rule probe loads a style as TstrInit does: the same status, rules and
// reports as TstrInit on a stream, and for every start tag its line and what
// it came to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "filter/entries.h"
#include "probe/rule_probe.h"
#include "unit/support/rules_text.h"

namespace {

namespace fs = std::filesystem;
using probe::ElementVerdict;
using probe::RuleKind;

// The probe's rules in the form of rulestext::describe.
std::string describe(const probe::RuleSetView& rules) {
  // An absent rule set and a present but empty one stay apart: the first gives "(no rules)", the
  // second an empty string.
  if (!rules.present) return "(no rules)";
  std::string text;
  if (rules.hasVersion) text += "version: " + rules.version + "; ";
  if (rules.ignoreAll) text += "ignoreAll; ";
  // For each kind in this order the lists are scanned anew, so the text does not depend on the
  // order in which the probe hands out its lists.
  for (const RuleKind kind :
       {RuleKind::kIgnore, RuleKind::kPreserve, RuleKind::kSuppress, RuleKind::kField,
        RuleKind::kZone, RuleKind::kNoIndex, RuleKind::kParagraph, RuleKind::kSentence}) {
    for (const probe::RuleListView& list : rules.lists) {
      if (list.kind != kind || list.entries.empty()) continue;
      text += list.element + ":";
      for (std::size_t i = 0; i < list.entries.size(); ++i) {
        const probe::RuleEntry& entry = list.entries[i];
        text += (i == 0 ? " " : ", ") + entry.xmltag;
        if (entry.named) text += "=" + entry.mappedName;
        if (entry.override) text += " override";
      }
      text += "; ";
    }
  }
  // Each part ends in "; ", so the last two characters go. On an empty text size() - 2 would wrap
  // around to a huge size.
  if (!text.empty()) text.resize(text.size() - 2);
  return text;
}

// The verdicts' names, in the order of ElementVerdict.
constexpr const char* kVerdictNames[] = {
    "taken",        "failed",    "unknown",     "first-not-xmltag", "empty", "after-ignore-all",
    "no-attribute", "rule-kept", "version-kept"};
// The names are indexed by the verdict's number. The assertion checks their count only, so a new
// verdict also needs its name at the matching position.
static_assert(std::size(kVerdictNames) ==
              static_cast<std::size_t>(ElementVerdict::kVersionKept) + 1);

// "line element verdict [unread...]" per start tag, joined by " | ".
std::string describe(const std::vector<probe::ElementSeen>& elements) {
  std::string text;
  for (const probe::ElementSeen& seen : elements) {
    if (!text.empty()) text += " | ";
    text += std::to_string(seen.line) + " " + seen.element + " " +
            kVerdictNames[static_cast<std::size_t>(seen.verdict)];
    // Attributes left unread follow the verdict, each after " -": a zone with a stray x gives "1
    // zone taken -x".
    for (const std::string& unread : seen.unread) text += " -" + unread;
  }
  return text;
}

// A null message is written "-", as the test writes a probe report with messageNull, so that the
// two lists compare entry by entry.
int keepReport(void* arg, int32_t level, const char* message) {
  static_cast<std::vector<std::string>*>(arg)->push_back(std::to_string(level) + " " +
                                                         (message != nullptr ? message : "-"));
  return 0;
}

struct ProbeCase {
  const char* name;
  const char* style;  // null: no style.xml
  // Expected text in the form of describe(elements). Status, rules and reports have no column here
  // because the test takes them from TstrInit's own run.
  const char* elements;
};

// In ChangedNothing the zone T meets the rule of t, since case is ignored, and ends as rule-kept.
// In NamedLater the second zone is taken, because the first one had no zonename yet. ParseError
// still lists the start tags seen before the bad end tag.
const ProbeCase kCases[] = {
    {"Taken", R"(<s><zone xmltag="t" zonename="T" x="1"/></s>)", "1 s unknown | 1 zone taken -x"},
    {"PassedOver",
     "<style.xml version=\"1\">\n<ignore/>\n<ignore a=\"b\"/>\n<ignore xmltag=\"\"/>\n"
     "<ignore xmltag=\"*\"/>\n<ignore xmltag=\"x\"/>\n</style.xml>",
     "1 style.xml taken | 2 ignore no-attribute | 3 ignore first-not-xmltag | 4 ignore empty | "
     "5 ignore taken | 6 ignore after-ignore-all"},
    {"ChangedNothing",
     R"(<style.xml version="1"><zone xmltag="t" zonename="A"/><zone xmltag="T" zonename="B"/>)"
     R"(<field xmltag="f" index="override"/><field xmltag="f" index="override"/>)"
     R"(<style.xml version="2"/></style.xml>)",
     "1 style.xml taken | 1 zone taken | 1 zone rule-kept | 1 field taken | 1 field rule-kept | "
     "1 style.xml version-kept"},
    {"NamedLater", R"(<s><zone xmltag="t"/><zone xmltag="t" zonename="Z"/></s>)",
     "1 s unknown | 1 zone taken | 1 zone taken"},
    {"ParseError", "<s>\n<zone xmltag=\"t\" zonename=\"T\"/>\n</x>", "1 s unknown | 2 zone taken"},
    {"Empty", "", ""},
    {"NoFile", nullptr, ""},
};

class RuleProbe : public ::testing::TestWithParam<ProbeCase> {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/rule_probe_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_P(RuleProbe, SeesWhatTstrInitLoads) {
  const ProbeCase& c = GetParam();
  // Null leaves the directory without a file, while "" makes an empty one. The temporary stream
  // closes at the end of the statement, so both loads read the complete file.
  if (c.style != nullptr) std::ofstream(dir_ / "style.xml", std::ios::binary) << c.style;

  // TstrInit on a stream record of our own, with a driver that keeps reports.
  std::vector<std::string> initReports;
  FilterDriver driver{&keepReport, &initReports};
  xmlCbs* context = nullptr;
  ASSERT_EQ(xmlCbsCreate(&context), kStatusOk);
  context->driver = &driver;
  FilterStream stream{};
  stream.context = context;
  TstrWord words[TSTR_STREAM_WORDS] = {};
  // TstrInit gets from the host's words to the stream record through this word, and from there to
  // the context.
  words[TSTR_STREAM_PRIVATE] = reinterpret_cast<TstrWord>(&stream);
  TstrWord record[TSTR_INIT_WORDS] = {};
  // The record holds just a pointer to the characters, so the string has to live until TstrInit
  // returns.
  const std::string path = dir_.string();
  record[TSTR_INIT_STYLE_PATH] = reinterpret_cast<TstrWord>(path.c_str());
  const int16_t initStatus = TstrInit(words, record);
  // The rules are put into text before xmlCbsFree takes the context away.
  const std::string initRules = rulestext::describe(context->styleRules);
  xmlCbsFree(context);

  const probe::StyleProbe seen = probe::probeStyle(path);
  ASSERT_TRUE(seen.started);
  EXPECT_EQ(seen.status, initStatus);
  EXPECT_EQ(describe(seen.rules), initRules);
  std::vector<std::string> probeReports;
  for (const probe::ProbeReport& report : seen.reports) {
    probeReports.push_back(std::to_string(report.level) + " " +
                           (report.messageNull ? "-" : report.message));
  }
  EXPECT_EQ(probeReports, initReports);
  EXPECT_EQ(describe(seen.elements), c.elements);
}

INSTANTIATE_TEST_SUITE_P(Styles, RuleProbe, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(RuleProbePath, RefusesWhatTstrInitRefuses) {
  // The slash and size - 1 letters make exactly styleProbePathSize() bytes, which leaves no room
  // for a terminating NUL. Dropping the slash gives size - 1 bytes. That shorter path need not
  // exist, as its pathTooLong flag is all that is checked.
  const std::string tooLong = "/" + std::string(probe::styleProbePathSize() - 1, 'p');
  const probe::StyleProbe seen = probe::probeStyle(tooLong);
  EXPECT_FALSE(seen.started);
  EXPECT_TRUE(seen.pathTooLong);
  EXPECT_FALSE(probe::probeStyle(tooLong.substr(1)).pathTooLong) << "one byte less fits";
}

}  // namespace
