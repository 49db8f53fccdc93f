// documents.h - style files and documents that exercise every rule kind,
// meta elements, fields, CDATA references and external entities; shared by
// the fault sweeps and the concurrency test.
#ifndef TESTS_HARDENING_SUPPORT_DOCUMENTS_H
#define TESTS_HARDENING_SUPPORT_DOCUMENTS_H

#include <string>

namespace hardening {

/// Every rule kind: ignore, suppress, zone (with and without a name), field
/// (with a field name and override), noindex, paragraph and sentence at start
/// and end tags, and a version.
inline constexpr char kEveryRuleStyle[] =
    "<?xml version=\"1.0\"?>\n"
    "<style.xml version=\"3\">\n"
    " <ignore xmltag=\"wrap\"/>\n"
    " <suppress xmltag=\"secret\"/>\n"
    " <suppress xmltag=\"hidden\"/>\n"
    " <zone xmltag=\"title\" zonename=\"T\"/>\n"
    " <zone xmltag=\"h\"/>\n"
    " <field xmltag=\"title\"/>\n"
    " <field xmltag=\"author\" fieldname=\"creator\" index=\"override\"/>\n"
    " <field xmltag=\"c\"/>\n"
    " <noindex xmltag=\"nav\"/>\n"
    " <paragraph xmltag=\"p\"/>\n"
    " <paragraph xmltag=\"/p\"/>\n"
    " <sentence xmltag=\"/s\"/>\n"
    " <!-- text and comments carry no rules -->\n"
    "</style.xml>\n";

/// Ignore-all with preserved elements, a NoIndex zone and a suppressed meta name.
inline constexpr char kIgnoreAllStyle[] =
    "<style.xml><ignore xmltag=\"*\"/><preserve xmltag=\"p\"/><preserve xmltag=\"title\"/>"
    "<noindex xmltag=\"p\"/><paragraph xmltag=\"/p\"/><field xmltag=\"title\"/>"
    "<suppress xmltag=\"kw\"/></style.xml>";

/// Elements under every rule kind, meta elements, fields, references, an
/// internal and an external entity, a CDATA section with references, markup
/// outside the root element.
inline constexpr char kRichDocument[] =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE d [<!ENTITY ext SYSTEM \"ext.xml\"><!ENTITY co \"Co\">]>\n"
    "<d id=\"1\">\n"
    "<title lang=\"en\">Tom &amp; Jerry</title>\n"
    "<wrap><author>Ann</author></wrap>\n"
    "<secret>gone <b>x</b><!-- kept --></secret>\n"
    "<nav><p>menu</p></nav>\n"
    "<p>one <s>two</s> &co; &#233;</p>\n"
    "<h>head</h>\n"
    "<meta name=\"kw\" content=\"a b\"/>\n"
    "<meta name=\"author\" value=\"Bob\"/>\n"
    "<meta name=\"hidden\" content=\"no\"/>\n"
    "<c><![CDATA[caf&eacute; &#65; &#0x42; &nope;]]></c>\n"
    "<title>&ext;</title>\n"
    "<?pi x?>\n"
    "</d>\n"
    "<!-- after -->\n";

/// More references in one CDATA run than the resolver's first room holds.
inline std::string cdataReferenceDocument() {
  std::string doc = "<d><c><![CDATA[";
  for (int i = 0; i < 6; ++i) doc += "&amp;&lt;&#65;&#0x263A;&eacute;&nope; x ";
  doc += "\nsecond line &Ugrave;]]></c></d>";
  return doc;
}

/// External entities by system and public identifier, inside a field element.
inline constexpr char kExternalEntityDocument[] =
    "<!DOCTYPE d [<!ENTITY a SYSTEM \"a.xml\">"
    "<!ENTITY b PUBLIC \"-//B//EN\" \"http://example.invalid/b.xml\">]>"
    "<d><title>&a; and &b;</title><x>&a;</x></d>";

}  // namespace hardening

#endif  // TESTS_HARDENING_SUPPORT_DOCUMENTS_H
