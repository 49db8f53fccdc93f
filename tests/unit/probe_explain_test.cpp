// The rule probe's explain: a document converted on the probe's stream, and
// for each element what it became and which rules decided it, with the
// priority at which each rule by pattern held.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "probe/pattern_view.h"
#include "probe/rule_probe.h"

namespace {

namespace fs = std::filesystem;
using probe::DecisionKind;
using probe::RuleRef;

// The decisions' names, in the order of DecisionKind.
constexpr const char* kDecisionNames[] = {
    "inside-suppressed", "after-failure", "lost",           "suppressed",
    "ignored",           "preserved",     "zone",           "text-field",
    "attribute-field",   "noindex",       "inside-noindex", "record",
    "para-before",       "para-after",    "sent-before",    "sent-after"};
static_assert(std::size(kDecisionNames) ==
              static_cast<std::size_t>(DecisionKind::kSentenceAfter) + 1);

// A rule: "pLINE/QUARTERS" for a rule by pattern, "eLINE" for a rule
// element, "*LINE" for ignore "*".
std::string refText(const RuleRef& ref) {
  switch (ref.source) {
    case RuleRef::Source::kPattern:
      return "p" + std::to_string(ref.line) + "/" + std::to_string(ref.quarters);
    case RuleRef::Source::kIgnoreAll:
      return "*" + std::to_string(ref.line);
    case RuleRef::Source::kRuleElement:
      break;
  }
  return "e" + std::to_string(ref.line);
}

// "LINE NAME: kind=value@source[!absent] ref ref, ..." per element, joined by " | ".
std::string describe(const probe::DocumentProbe& document) {
  std::string text;
  for (const probe::ElementExplained& element : document.elements) {
    if (!text.empty()) text += " | ";
    text += std::to_string(element.line) + " " + element.name + ":";
    for (const probe::Decision& decision : element.decisions) {
      text += " " + std::string(kDecisionNames[static_cast<std::size_t>(decision.kind)]);
      if (!decision.value.empty()) text += "=" + decision.value;
      if (!decision.source.empty()) text += "@" + decision.source + (decision.present ? "" : "!");
      for (const RuleRef& ref : decision.by) text += " " + refText(ref);
      text += ",";
    }
    text.pop_back();
  }
  return text;
}

struct ExplainCase {
  const char* name;
  const char* style;
  const char* document;
  const char* explained;
};

const ExplainCase kCases[] = {
    // For each attribute the most specific rule names its field; another
    // attribute has its own rule.
    {"AttributeFieldsByPriority",
     "<style.xml>\n<rule match=\"item\" field=\"loose\" value=\"@id\"/>\n"
     "<rule match=\"list/item\" field=\"tight\" value=\"@id\"/>\n"
     "<rule match=\"*\" field=\"label\" value=\"@name\"/>\n</style.xml>",
     "<list><item id=\"1\"/></list>",
     "1 list: zone=list, attribute-field=label@name! p4/-2 | "
     "1 item: zone=item, attribute-field=tight@id p3/2, attribute-field=label@name! p4/-2"},
    // A union holds at the priority of its most specific alternative that matched.
    {"UnionAtTheAlternativeThatMatched",
     "<style.xml>\n<rule match=\"a | b/a\" zone=\"A\"/>\n</style.xml>", "<a><b><a/></b></a>",
     "1 a: zone=A p2/0 | 1 b: zone=b | 1 a: zone=A p2/2"},
    // The element's own declaration binds the prefix of its name.
    {"OwnNamespaceDeclaration",
     "<style.xml xmlns:p=\"urn:u\">\n<rule match=\"d/p:h\" zone=\"H\"/>\n"
     "<rule match=\"p:h\" record=\"yes\"/>\n</style.xml>",
     "<d><x:h xmlns:x=\"urn:u\"/><x:h/><h xmlns=\"urn:v\"/></d>",
     "1 d: zone=d | 1 x:h: zone=H p2/2, record p3/0 | 1 x:h: zone=x:h | 1 h: zone=h"},
    // A meta element's content makes an element of its name, which the
    // parser never sees: the meta element keeps its own rules.
    {"MetaElementKeepsItsRules",
     "<style.xml>\n<rule match=\"meta\" zone=\"M\" sentence=\"start\"/>\n"
     "<rule match=\"author\" zone=\"A\" record=\"yes\"/>\n</style.xml>",
     "<head><meta name=\"author\" content=\"Z\"/><author/></head>",
     "1 head: zone=head | 1 meta: zone=M p2/0, sent-before p2/0 | "
     "1 author: zone=A p3/0, record p3/0"},
    // Every rule that says a yes-kind is named, in the order of the file.
    {"EveryRuleThatSaysYes",
     "<style.xml>\n<rule match=\"//note\" suppress=\"yes\"/>\n<suppress xmltag=\"note\"/>\n"
     "<noindex xmltag=\"code\"/>\n<field xmltag=\"b\"/>\n<rule match=\"code\" noindex=\"yes\"/>\n"
     "</style.xml>",
     "<d><note><i/></note>\n<code><b>x</b></code></d>",
     "1 d: zone=d | 1 note: suppressed p2/2 e3 | 1 i: inside-suppressed | "
     "2 code: zone=code, noindex e4 p6/0 | 2 b: zone=b, inside-noindex e5"},
    // Ignore "*" with preserve by name and by pattern; a named zone rule wins
    // over a pattern of equal priority that comes later.
    {"IgnoreAllAndTies",
     "<style.xml>\n<ignore xmltag=\"*\"/>\n<preserve xmltag=\"t\"/>\n<zone xmltag=\"t\" "
     "zonename=\"Z\"/>\n"
     "<rule match=\"t\" zone=\"Late\"/>\n<rule match=\"s/u\" preserve=\"yes\" field=\"f\"/>\n"
     "</style.xml>",
     "<s><t/><u>x</u></s>",
     "1 s: ignored *2 | 1 t: preserved e3, zone=Z e4 | 1 u: preserved p6/2, zone=u, "
     "text-field=f p6/2"},
    // Without rules by pattern the named rules decide alone.
    {"NoPatterns",
     "<style.xml>\n<paragraph xmltag=\"p\"/>\n<sentence xmltag=\"/p\"/>\n<ignore xmltag=\"em\"/>\n"
     "</style.xml>",
     "<p><em>a</em></p>", "1 p: zone=p, para-before e2, sent-after e3 | 1 em: ignored e4"},
};

class RuleProbeExplain : public ::testing::TestWithParam<ExplainCase> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/rule_explain_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_P(RuleProbeExplain, TellsWhatDecidedEachElement) {
  const ExplainCase& c = GetParam();
  std::ofstream(dir_ / "style.xml", std::ios::binary) << c.style;
  std::ofstream(dir_ / "doc.xml", std::ios::binary) << c.document;
  const probe::StyleProbe seen = probe::probeExplain(dir_.string(), (dir_ / "doc.xml").string());
  ASSERT_TRUE(seen.started);
  ASSERT_EQ(seen.status, 0);
  ASSERT_TRUE(seen.document.converted);
  EXPECT_EQ(seen.document.status, 0);
  EXPECT_EQ(describe(seen.document), c.explained);
}

INSTANTIATE_TEST_SUITE_P(Documents, RuleProbeExplain, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The parents tie each element to the one it stands in; a document that
// fails is converted up to its failure, with its report.
TEST(RuleProbeExplainDocument, KeepsParentsAndFailures) {
  char pattern[] = "/tmp/rule_explain_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  std::ofstream(dir / "doc.xml", std::ios::binary) << "<a><b/><c><d/></c>\n<e></a>";
  const probe::StyleProbe seen = probe::probeExplain(dir.string(), (dir / "doc.xml").string());
  fs::remove_all(dir);
  ASSERT_TRUE(seen.document.converted);
  EXPECT_NE(seen.document.status, 0);
  std::vector<std::string> parents;
  for (const probe::ElementExplained& element : seen.document.elements) {
    parents.push_back(element.name + "<" +
                      (element.parent == probe::ElementExplained::kNoParent
                           ? std::string("-")
                           : seen.document.elements[element.parent].name));
  }
  EXPECT_EQ(parents, (std::vector<std::string>{"a<-", "b<a", "c<a", "d<c", "e<a"}));
  ASSERT_FALSE(seen.document.reports.empty());
  EXPECT_EQ(seen.document.reports.front().level, 2);
  EXPECT_TRUE(seen.reports.empty()) << "the load's reports stay apart";
}

// The rule view cuts a union into its alternatives as written.
TEST(RuleProbePatternView, CutsAUnionIntoItsAlternatives) {
  struct Case {
    std::string_view match;
    std::vector<std::string_view> alternatives;
  };
  const Case cases[] = {
      {"a", {"a"}},
      {" a | b/c ", {"a", "b/c"}},
      {"x[@k='a|b'] | y[contains(@k,\"|\")]|z", {"x[@k='a|b']", "y[contains(@k,\"|\")]", "z"}},
      {"p[(@a or @b) and not(@c)] | q", {"p[(@a or @b) and not(@c)]", "q"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(probe::patternAlternatives(c.match), c.alternatives) << c.match;
  }
}

}  // namespace
