// messages.h - every text the filter writes or sends, and its keywords. What a
// host may rely on (file names, the NoIndex zone, the parse-error format) comes
// from tstr/flt_xml.h, so the two cannot disagree.
#ifndef CORE_MESSAGES_H
#define CORE_MESSAGES_H

#include <string_view>

#include "tstr/flt_xml.h"
#include "tstr/host.h"

namespace msg {

// Driver table and option keys.
inline constexpr const char kDriverKind[] = TSTR_DRIVER_KIND;
// The constants are inline variables, so the sources that include this header share one object per
// text. A char array serves as a C string or printf format; a string_view brings its length and
// needs no scan for the NUL.
inline constexpr const char kThreading[] = TSTR_DRIVER_THREADING;
inline constexpr const char kEntryDriverNew[] = TSTR_ENTRY_DRIVER_NEW;
inline constexpr const char kEntryDriverFree[] = TSTR_ENTRY_DRIVER_FREE;
inline constexpr const char kEntryNew[] = TSTR_ENTRY_NEW;
inline constexpr const char kEntryInit[] = TSTR_ENTRY_INIT;
inline constexpr const char kEntryService[] = TSTR_ENTRY_SERVICE;
inline constexpr const char kEntryTokenFree[] = TSTR_ENTRY_TOKEN_FREE;
inline constexpr const char kEntryFree[] = TSTR_ENTRY_FREE;
inline constexpr const char kEntryCapabilities[] = TSTR_ENTRY_CAPABILITIES;
inline constexpr std::string_view kOptionErrFunc = TSTR_OPTION_ERRFUNC;
inline constexpr std::string_view kOptionErrArg = TSTR_OPTION_ERRARG;

// Debug log.
inline constexpr const char kLogFileName[] = FLT_XML_LOG_FILE_NAME;
// The first log line has no leading newline, while the later ones begin with one: a line is ended
// by the start of the next. Only kLogEnds also carries a final newline.
inline constexpr std::string_view kLogStarts = "xmlCbsCreate(): logging starts...";
inline constexpr std::string_view kLogEnds = "\nxmlCbsFree(): ...logging ends!\n";
// A printf format whose count must be passed as long, cast if need be: long has 32 bits on 64-bit
// Windows and 64 on most other 64-bit systems.
inline constexpr const char kLogMemLeak[] = "\nxmlCbsFree(): mem leak![cnt: %ld]";
inline constexpr std::string_view kLogFreeImbalance = "\nxmlCbsFree(): imbalance zone stack!";
inline constexpr std::string_view kLogCleanUpImbalance =
    "\nxmlCbsCleanUp(): imbalanced zone stack!";
inline constexpr std::string_view kLogZoneLevel = "\nxmlCbsCleanUp(): zone level corrupted!";
// The message goes in as an argument, not as the format, so a percent sign in its text is written
// as it is.
inline constexpr const char kLogMessageLine[] = "\n%s";

// Document parse errors.
inline constexpr const char kParseError[] = FLT_XML_PARSE_ERROR_FORMAT;

// Encodings the parser does not read itself: why one cannot be read (each
// names it, in place of the parser's bare "unknown encoding").
inline constexpr const char kEncodingUnknown[] =
    "unsupported encoding %s (not known to this system)";
// Expat's table for a foreign encoding gives each byte value one fixed meaning, which cannot
// follow shift sequences that change what later bytes mean.
inline constexpr const char kEncodingStateful[] = "unsupported encoding %s (stateful)";
// That table holds one length per first byte. In GB18030 0x81 begins both the two-byte 0x81 0x40
// and the four-byte 0x81 0x30 0x81 0x30, so no single entry fits.
inline constexpr const char kEncodingFourByteForms[] =
    "unsupported encoding %s (four-byte forms: a first byte begins characters of different "
    "lengths)";
inline constexpr const char kEncodingTooLong[] =
    "unsupported encoding %s (characters of more than four bytes)";
inline constexpr const char kEncodingWideUnits[] =
    "unsupported encoding %s (16- or 32-bit units: the parser reads only UTF-16 so)";
// Expat finds markup by its ASCII byte values: the less-than sign must be 0x3C, while EBCDIC code
// pages have it at 0x4C.
inline constexpr const char kEncodingNotAscii[] =
    "unsupported encoding %s (its bytes for the ASCII characters of markup are not ASCII)";
inline constexpr const char kEncodingNoMemory[] =
    "unsupported encoding %s (no memory for its tables)";
inline constexpr const char kEncodingUnreadable[] = "unsupported encoding %s";
// When not even the record of the failure could be made.
inline constexpr const char kEncodingNoRecord[] = "unsupported encoding (no memory for its tables)";

// Entity references inside CDATA sections.
inline constexpr const char kInvalidEntity[] = "flt_xml checkEntityRef() - Invalid entity at %.*s.";
// The precision takes an int and then a pointer, so a piece of text needs no NUL, but a size_t
// length must be cast. The ampersand and semicolon belong to the message: the piece #xZZ is shown
// as &#xZZ;.
inline constexpr const char kInvalidCharRef[] = "Invalid char reference &%.*s;.";
inline constexpr const char kEntityNotFound[] = "Can not find entity reference for %.*s.";

// Field values.
inline constexpr const char kFieldValueFull[] =
    "flt_xml fieldValueAppend() - field %s has reached its largest length; further text is not "
    "added.";

// style.xml loader.
inline constexpr const char kStyleFileName[] = FLT_XML_STYLE_FILE_NAME;
inline constexpr const char kStyleWrongParser[] = "wrong style.xml parser!\n";
inline constexpr const char kStyleReadError[] = "style.xml read error!\n";
inline constexpr const char kStyleParseError[] = FLT_XML_STYLE_PARSE_ERROR_FORMAT;
inline constexpr const char kStyleSeparator[] = "/";

// style.xml vocabulary: element names, attribute names and the two special
// values, all compared ignoring ASCII letter case.
inline constexpr std::string_view kStyleIgnore = "ignore";
inline constexpr std::string_view kStylePreserve = "preserve";
inline constexpr std::string_view kStyleSuppress = "suppress";
inline constexpr std::string_view kStyleZone = "zone";
inline constexpr std::string_view kStyleField = "field";
inline constexpr std::string_view kStyleVersionElement = "style.xml";
inline constexpr std::string_view kStyleNoIndex = "noindex";
inline constexpr std::string_view kStyleParagraph = "paragraph";
inline constexpr std::string_view kStyleSentence = "sentence";
inline constexpr std::string_view kStyleXmltag = "xmltag";
inline constexpr std::string_view kStyleZoneName = "zonename";
inline constexpr std::string_view kStyleFieldName = "fieldname";
inline constexpr std::string_view kStyleIndex = "index";
inline constexpr std::string_view kStyleVersion = "version";
inline constexpr std::string_view kStyleIgnoreAllValue = "*";
inline constexpr std::string_view kStyleOverrideValue = "override";

// Rules by pattern: the `rule` element, its attributes and values (compared
// ignoring ASCII letter case), and why a rule is refused.
inline constexpr std::string_view kStyleRule = "rule";
inline constexpr std::string_view kStyleMatch = "match";
inline constexpr std::string_view kStyleValue = "value";
inline constexpr std::string_view kStyleRecord = "record";
inline constexpr std::string_view kStyleYes = "yes";
inline constexpr std::string_view kStyleNo = "no";
// The three accepted words are listed again in the text of kPatternBadBreak; a change here needs
// the same change there.
inline constexpr std::string_view kStyleBreakStart = "start";
inline constexpr std::string_view kStyleBreakEnd = "end";
inline constexpr std::string_view kStyleBreakBoth = "both";
// Keeps its colon, so that cutting these six characters from xmlns:a leaves the prefix a, and a
// name such as xmlnsfoo does not match. The bare xmlns, which declares the default namespace, has
// its own constant.
inline constexpr std::string_view kStyleXmlnsPrefix = "xmlns:";
inline constexpr std::string_view kXmlnsAttribute = "xmlns";
// Takes line, pattern, reason and offset, both numbers as unsigned long. The pattern is cut to 200
// bytes, so the offset can lie beyond the quoted part: a 300-byte pattern refused at offset 250
// shows only bytes 0 to 199.
inline constexpr const char kPatternRefused[] =
    "Style.xml rule at line %lu: pattern \"%.200s\" refused: %s, at offset %lu";
inline constexpr const char kPatternRuleRefused[] = "Style.xml rule at line %lu refused: %s";
inline constexpr const char kPatternNoMatch[] = "it has no match attribute";
inline constexpr const char kPatternBadBreak[] =
    "a paragraph or sentence value other than start, end or both";
inline constexpr const char kPatternBadValue[] = "a value that is not \"@\" and an attribute name";
inline constexpr const char kPatternBadYes[] = "a value other than yes";
inline constexpr const char kPatternEmptyStep[] = "an empty step or alternative";
inline constexpr const char kPatternAxis[] = "an axis other than / and //";
inline constexpr const char kPatternNodeTest[] = "a node test or function as a step";
inline constexpr const char kPatternAttributeStep[] = "an attribute as a step";
inline constexpr const char kPatternRootOnly[] =
    "the root node alone (a pattern must name elements)";
inline constexpr const char kPatternPosition[] =
    "a test that is not on an attribute of the element (positions, text, other functions)";
inline constexpr const char kPatternFunction[] =
    "a function other than contains, starts-with and not";
inline constexpr const char kPatternUndeclared[] = "an undeclared namespace prefix";
inline constexpr const char kPatternSyntax[] = "unexpected text";
inline constexpr const char kPatternLiteral[] = "an unterminated or missing quoted value";
// The limits in this text and the next are plain words, tied to no constant here, so they must
// change together with the checks they describe.
inline constexpr const char kPatternTooLong[] = "a pattern longer than 4096 bytes";
inline constexpr const char kPatternTooDeep[] =
    "more than 64 steps or alternatives, or predicates nested more than 16 deep";

// Literals of conversion.
inline constexpr const char kNoIndexZone[] = FLT_XML_NOINDEX_ZONE;
inline constexpr std::string_view kMetaElement = "meta";
inline constexpr std::string_view kMetaName = "name";
inline constexpr std::string_view kMetaContent = "content";
// Same text as kStyleValue but a separate constant, so that either vocabulary can change alone.
inline constexpr std::string_view kMetaValue = "value";

}  // namespace msg

#endif  // CORE_MESSAGES_H
