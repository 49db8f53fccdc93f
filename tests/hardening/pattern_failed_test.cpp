// Rules by pattern while conversion is failed: a start tag that comes during
// a failure follows a pattern rule as it follows the rule element of the same
// kind (suppressed content and NoIndex text stay out when conversion resumes
// inside them; an end tag's breaks follow its rule when the status is clean),
// and a record's fields still go out at its end. The failure is memory
// running out at a marked place: the report for the CDATA reference &fail;
// arms a heap fault, so the run that holds it is lost with -22.
#include <string>
#include <vector>

#include "hardening/support/failure_trigger.h"

namespace {

using hardening::convertWithTrigger;

struct SameCase {
  const char* name;
  const char* classic;  // style.xml with rule elements
  const char* pattern;  // the same rules by pattern
  const char* doc;
};

const SameCase kCases[] = {
    {"SuppressedWhileFailedStaysOut", "<s><suppress xmltag=\"b\"/></s>",
     "<s><rule match=\"d/b\" suppress=\"yes\"/></s>",
     "<d><![CDATA[&fail;]]><b><!--c-->secret<e/></b>after</d>"},
    {"NoIndexWhileFailedGathersNoField", "<s><noindex xmltag=\"n\"/><field xmltag=\"f\"/></s>",
     "<s><rule match=\"d/n\" noindex=\"yes\"/><field xmltag=\"f\"/></s>",
     "<d><![CDATA[&fail;]]><n><!--c--><f>x</f></n><f>y</f></d>"},
    {"SuppressedMetaNameWhileFailedStaysOut", "<s><suppress xmltag=\"author\"/></s>",
     "<s><rule match=\"meta/author\" suppress=\"yes\"/></s>",
     "<d><![CDATA[&fail;]]><meta name=\"author\" content=\"Ann\"><!--c-->x</meta>t</d>"},
    {"EndTagBreaksAfterStartDuringFailure",
     "<s><paragraph xmltag=\"/p\"/><sentence xmltag=\"/p\"/></s>",
     "<s><rule match=\"d/p\" paragraph=\"end\" sentence=\"end\"/></s>",
     "<d><![CDATA[&fail;]]><p><!--c-->x</p></d>"},
    {"IgnoredEndTagAfterStartDuringFailureHasNoBreak",
     "<s><ignore xmltag=\"p\"/><paragraph xmltag=\"/p\"/></s>",
     "<s><rule match=\"d/p\" ignore=\"yes\" paragraph=\"end\"/></s>",
     "<d><![CDATA[&fail;]]><p><!--c-->x</p></d>"},
    {"FieldsBeforeAFailureGoOutAtTheRootEnd", "<s><field xmltag=\"t\"/></s>",
     "<s><rule match=\"d/t\" field=\"t\"/></s>", "<d><t>one</t><![CDATA[&fail;]]></d>"},
    {"ZoneNameAfterResuming", "<s><zone xmltag=\"z\" zonename=\"Z\"/></s>",
     "<s><rule match=\"d/z\" zone=\"Z\"/></s>", "<d><![CDATA[&fail;]]><!--c--><z>x</z></d>"},
};

class PatternWhileFailed : public ::testing::TestWithParam<SameCase> {};

TEST_P(PatternWhileFailed, FollowsTheRuleAsTheRuleElementDoes) {
  const SameCase& c = GetParam();
  EXPECT_EQ(convertWithTrigger(c.pattern, c.doc), convertWithTrigger(c.classic, c.doc)) << c.doc;
}

std::string caseName(const ::testing::TestParamInfo<SameCase>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Cases, PatternWhileFailed, ::testing::ValuesIn(kCases), caseName);

// A record whose content fails still gives what it gathered at its end.
TEST(PatternRecordWhileFailed, FieldsGoOutAtTheRecordsEnd) {
  const std::string listing =
      convertWithTrigger("<s><rule match=\"item\" record=\"yes\"/><field xmltag=\"t\"/></s>",
                         "<d><item><t>one</t><![CDATA[&fail;]]></item><!--c--><t>two</t></d>");
  EXPECT_NE(listing.find("zone- item\nmarkup </item>\nfield t=\"one\"\n"), std::string::npos)
      << listing;
  EXPECT_NE(listing.find("zone- d\nmarkup </d>\nfield t=\"two\"\n"), std::string::npos) << listing;
}

}  // namespace
