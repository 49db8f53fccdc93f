// Rules hold for elements whose start tag comes while conversion is failed,
// and conversion resumes inside them at the next markup. The failure is
// memory running out at a marked place: the report for the CDATA reference
// &fail; (no entity of that name) arms a heap fault, so the allocation that
// keeps the reference as written fails and the run is lost with -22.
#include <string>
#include <vector>

#include "hardening/support/failure_trigger.h"

namespace {

struct Case {
  const char* name;
  const char* style;  // style.xml
  const char* doc;
  const char* expected;  // the listing: tokens, then reports
};

class FailedConversion : public ::testing::TestWithParam<Case> {};

using hardening::convertWithTrigger;

TEST_P(FailedConversion, RulesHoldAndConversionResumes) {
  const Case& c = GetParam();
  EXPECT_EQ(convertWithTrigger(c.style, c.doc), c.expected) << c.doc;
}

// A run cut into text tokens whose rest is lost: its field value ends where
// the run stopped, without the white space kept at the cut.
TEST(FailedConversionOfALongRun, FieldValueIsTrimmedWhereTheRunStopped) {
  const std::string head(65530, 'a');
  const std::string listing =
      convertWithTrigger("<s><field xmltag=\"f\"/></s>",
                         "<f><![CDATA[" + head + "    &fail;" + std::string(100, 'b') + "]]></f>");
  EXPECT_NE(listing.find("text \"" + head + "    \"\nzone- f\n"), std::string::npos);
  EXPECT_NE(listing.find("\nfield f=\"" + head + "\"\n"), std::string::npos);
}

const Case kCases[] = {
    // The run that fails is lost; the markup after it resumes conversion.
    {"FailedRunIsLostMarkupResumes", "<s/>", "<d>a<![CDATA[&fail;]]><e/><!--c--><f/></d>",
     "zone+ d\nmarkup <d>\ntext \"a\"\nmarkup <!--c-->\nzone+ f\nmarkup <f>\nzone- f\n"
     "markup </f>\nzone- d\nmarkup </d>\nmarkup  \neof\n"
     "error 4: Can not find entity reference for fail.\n"},
    {"SuppressedWhileFailedStaysOut", "<s><suppress xmltag=\"b\"/></s>",
     "<d><![CDATA[&fail;]]><b><!--c-->secret<e/></b>after</d>",
     "zone+ d\nmarkup <d>\nmarkup <!--c-->\ntext \"after\"\nzone- d\nmarkup </d>\n"
     "markup  \neof\nerror 4: Can not find entity reference for fail.\n"},
    {"NoIndexWhileFailedGathersNoField", "<s><noindex xmltag=\"n\"/><field xmltag=\"f\"/></s>",
     "<d><![CDATA[&fail;]]><n><!--c--><f>x</f></n><f>y</f></d>",
     "zone+ d\nmarkup <d>\nmarkup <!--c-->\nzone+ f\nmarkup <f>\ntext \"x\"\nzone- f\n"
     "markup </f>\nzone+ f\nmarkup <f>\ntext \"y\"\nzone- f\nmarkup </f>\nzone- d\n"
     "markup </d>\nfield f=\"y\"\nmarkup  \neof\n"
     "error 4: Can not find entity reference for fail.\n"},
    {"SuppressedMetaNameWhileFailedStaysOut", "<s><suppress xmltag=\"author\"/></s>",
     "<d><![CDATA[&fail;]]><meta name=\"author\" content=\"Ann\"><!--c-->x</meta>t</d>",
     "zone+ d\nmarkup <d>\nmarkup <!--c-->\ntext \"t\"\nzone- d\nmarkup </d>\nmarkup  \neof\n"
     "error 4: Can not find entity reference for fail.\n"},
    // The end tag's breaks follow its rule when it comes with a clean status,
    // whatever its start tag made.
    {"EndTagBreaksAfterStartDuringFailure",
     "<s><paragraph xmltag=\"/p\"/><sentence xmltag=\"/p\"/></s>",
     "<d><![CDATA[&fail;]]><p><!--c-->x</p></d>",
     "zone+ d\nmarkup <d>\nmarkup <!--c-->\ntext \"x\"\nsent\npara\nzone- d\nmarkup </d>\n"
     "markup  \neof\nerror 4: Can not find entity reference for fail.\n"},
    {"SuppressedMetaNameEndTagBreaksAfterStartDuringFailure",
     "<s><suppress xmltag=\"author\"/><paragraph xmltag=\"/meta\"/>"
     "<sentence xmltag=\"/meta\"/></s>",
     "<d><![CDATA[&fail;]]><meta name=\"author\" content=\"Ann\"><!--c-->x</meta>t</d>",
     "zone+ d\nmarkup <d>\nmarkup <!--c-->\nsent\npara\ntext \"t\"\nzone- d\nmarkup </d>\n"
     "markup  \neof\nerror 4: Can not find entity reference for fail.\n"},
    {"MetaEndTagBreaksAfterStartDuringFailure", "<s><paragraph xmltag=\"/meta\"/></s>",
     "<d><![CDATA[&fail;]]><meta name=\"author\" content=\"Ann\"><!--c-->x</meta>t</d>",
     "zone+ d\nmarkup <d>\nmarkup <!--c-->\ntext \"x\"\npara\ntext \"t\"\nzone- d\n"
     "markup </d>\nmarkup  \neof\n"
     "error 4: Can not find entity reference for fail.\n"},
    // A meta element suppressed itself has no converted end tag.
    {"SuppressedMetaEndTagHasNoBreakAfterStartDuringFailure",
     "<s><suppress xmltag=\"meta\"/><paragraph xmltag=\"/meta\"/></s>",
     "<d><![CDATA[&fail;]]><meta name=\"author\" content=\"Ann\"><!--c-->x</meta>t</d>",
     "zone+ d\nmarkup <d>\nmarkup <!--c-->\ntext \"t\"\nzone- d\nmarkup </d>\nmarkup  \neof\n"
     "error 4: Can not find entity reference for fail.\n"},
    {"IgnoredEndTagAfterStartDuringFailureHasNoBreak",
     "<s><ignore xmltag=\"p\"/><paragraph xmltag=\"/p\"/></s>",
     "<d><![CDATA[&fail;]]><p><!--c-->x</p></d>",
     "zone+ d\nmarkup <d>\nmarkup <!--c-->\ntext \"x\"\nzone- d\nmarkup </d>\n"
     "markup  \neof\nerror 4: Can not find entity reference for fail.\n"},
    {"FieldsBeforeAFailureGoOutAtTheRootEnd", "<s><field xmltag=\"t\"/></s>",
     "<d><t>one</t><![CDATA[&fail;]]></d>",
     "zone+ d\nmarkup <d>\nzone+ t\nmarkup <t>\ntext \"one\"\nzone- t\nmarkup </t>\n"
     "zone- d\nmarkup </d>\nfield t=\"one\"\nmarkup  \neof\n"
     "error 4: Can not find entity reference for fail.\n"},
};

std::string caseName(const ::testing::TestParamInfo<Case>& testInfo) { return testInfo.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, FailedConversion, ::testing::ValuesIn(kCases), caseName);

}  // namespace
