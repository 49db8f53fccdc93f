// loader.cpp - reads style.xml from the stream's style directory into its rules.
//
// The loader borrows the context's parser slot and zone stack for the time of
// one load, keeps its status and last event in the context's fields for them
// (a document's are the conversion's own), and always ends by cleaning the
// context up and clearing both.
#include "style/loader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/parse_error.h"
#include "core/encoding_table.h"
#include "style/encoding.h"
#include "style/pattern.h"
#include "style/rule_index.h"

namespace {

// The directory path plus "/" and "style.xml" must fit the path buffer with its NUL.
constexpr size_t kPathBufferSize = kStylePathSize;
constexpr size_t kPathSuffixLength = 10;  // "/" + "style.xml"
static_assert(sizeof(msg::kStyleSeparator) - 1 + sizeof(msg::kStyleFileName) - 1 ==
              kPathSuffixLength);

// User data of the loader's parser: the context, the observer (or null), and
// the indexes that keep the load linear in the number of rules.
struct Load {
  xmlCbs* context;
  const StyleLoadObserver* observer;
  RuleIndexes indexes{};
  ~Load() {
    ruleIndexFree(context, &indexes.zone);
    ruleIndexFree(context, &indexes.field);
  }
};

void startElement(xmlCbs* context, const char* element, const char** attributes, RuleSkip* skip,
                  RuleIndexes* indexes) {
  if (context == nullptr) return;
  if (element == nullptr || attributes == nullptr || context->styleRules == nullptr) {
    context->status = kStatusBadArg;
    return;
  }
  // A failure that is no fault of the file (memory) ends the load: nothing after
  // it is built, so no partial rule set can look complete.
  if (context->status != kStatusOk) return;
  context->lastEvent = kEventStartTag;
  const int16_t pushed = zonePush(context, &context->zoneStack, element);
  if (pushed != kStatusOk) {
    context->status = pushed;
    return;
  }
  // The root's xmlns: declarations bind the prefixes of the rules' patterns.
  if (context->zoneDepth == 1) {
    const int16_t taken = patternPrefixesTake(context, attributes);
    if (taken != kStatusOk) {
      context->status = taken;
      return;
    }
  }
  // An invalid rule element is passed over wherever it stands, like any element
  // that changes nothing; it is popped at its end tag as usual.
  const int16_t built = styleRuleBuild(context, element, attributes, skip, indexes);
  if (built != kStatusNoMemory) return;
  context->status = built;
}

void loadStartElement(void* userData, const char* element, const char** attributes) {
  auto* load = static_cast<Load*>(userData);
  RuleSkip skip = RuleSkip::kNone;
  startElement(load->context, element, attributes, &skip, &load->indexes);
  const StyleLoadObserver* observer = load->observer;
  if (observer != nullptr && observer->onElement != nullptr) {
    XML_Parser parser = load->context->parser;
    const unsigned long line =
        parser != nullptr ? static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)) : 0;
    observer->onElement(observer->arg, element, attributes, line, skip, load->context->status);
  }
}

void loadEndElement(void* userData, const char* element) {
  styleEndElement(static_cast<Load*>(userData)->context, element);
}

void loadCharacterData(void* userData, const char* text, int length) {
  styleCharacterData(static_cast<Load*>(userData)->context, text, length);
}

// Bytes to obtain for a file of `size` bytes and its NUL. Worked out in 64 bits
// so that a size near the 32-bit limit cannot wrap into a small request; a
// failed size query (-1) or a negative size asks for 0 bytes, which is refused.
static_assert(SIZE_MAX >= uint64_t{INT32_MAX} + 1, "every request fits a size_t");
size_t fileBufferSize(int32_t size) {
  const int64_t wanted = int64_t{size} + 1;
  return wanted > 0 ? static_cast<size_t>(wanted) : 0;
}

// The rules by pattern made ready for documents; a set without rules (only
// prefixes declared) goes, so that such a style converts as one without.
int16_t patternsFinish(xmlCbs* context) {
  PatternSet*& patterns = context->styleRules->patterns;
  if (patterns == nullptr) return kStatusOk;
  if (patternRuleCount(*patterns) == 0) {
    patternSetFree(context, &patterns);
    return kStatusOk;
  }
  return patternSetFinish(context, *patterns);
}

// Steps 4 to 12 of a load: from a fresh rule record to the parsed file.
int16_t loadRules(xmlCbs* context, const StyleLoadObserver* observer) {
  if (styleRulesMake(context) == nullptr) return kStatusNoMemory;

  if (strnlen(context->stylePath, kStylePathSize) + kPathSuffixLength >= kPathBufferSize) {
    return kStatusBadArg;
  }
  CountedBlock path(context, xmlCbsMalloc(context, kPathBufferSize));
  if (!path) return kStatusNoMemory;
  std::snprintf(path.get(), kPathBufferSize, "%s%s%s", context->stylePath, msg::kStyleSeparator,
                msg::kStyleFileName);

  // A missing file, or one that is no regular file, is no error: the empty rules stay.
  const OsFile file = osOpen(path.get(), kOsOpenReadRegular, 0);
  if (file == kOsNoFile) return kStatusOk;
  struct FileCloser {
    OsFile file;
    ~FileCloser() { osClose(file); }
  } closer{file};

  const int32_t size = osFileSize(file);
  if (size == 0) return kStatusOk;
  CountedBlock text(context, xmlCbsMalloc(context, fileBufferSize(size)));
  if (!text) return kStatusNoMemory;
  const auto length = static_cast<uint32_t>(size);
  if (osRead(file, text.get(), length) != size) {
    reportError(context, kLevelError, msg::kStyleReadError);
    return kStatusFileError;
  }
  text.get()[length] = '\0';

  xmlCbsTakeParser(context, XML_ParserCreate(nullptr), XML_ParserFree);
  if (context->parser == nullptr) return kStatusBadArg;
  Load load{context, observer};
  XML_SetUserData(context->parser, &load);
  XML_SetElementHandler(context->parser, loadStartElement, loadEndElement);
  XML_SetCharacterDataHandler(context->parser, loadCharacterData);
  encodingHandlerSet(context->parser, context);
  if (XML_Parse(context->parser, text.get(), size, 1) == XML_STATUS_OK) {
    return context->status == kStatusOk ? patternsFinish(context) : kStatusOk;
  }
  reportParseError(context, context->parser, msg::kStyleParseError);
  // An encoding whose tables found no memory fails the load as memory does.
  const bool tablesLacked = encodingLackedMemory(context) &&
                            XML_GetErrorCode(context->parser) == XML_ERROR_UNKNOWN_ENCODING;
  return tablesLacked ? kStatusNoMemory : kStatusBadArg;
}

}  // namespace

int16_t styleLoad(xmlCbs* context, const StyleLoadObserver* observer) {
  if (context == nullptr) return kStatusBadArg;
  int16_t result = kStatusBadArg;
  if (context->stylePath != nullptr) {
    if (context->parser != nullptr) {
      reportError(context, kLevelError, msg::kStyleWrongParser);
    } else {
      result = loadRules(context, observer);
    }
  }
  // A handler's failure (memory) fails the whole load with its status.
  if (result == kStatusOk) result = context->status;
  if (result != kStatusOk) {
    zonePopAll(context, &context->zoneStack);
    styleRulesFree(context);
    xmlCbsStylePathDrop(context);
  }
  xmlCbsCleanUp(context);
  context->status = kStatusOk;
  context->lastEvent = kEventNone;
  return result;
}

void styleStartElement(void* userData, const char* element, const char** attributes) {
  startElement(static_cast<xmlCbs*>(userData), element, attributes, nullptr, nullptr);
}

void styleEndElement(void* userData, const char* element) {
  auto* context = static_cast<xmlCbs*>(userData);
  // After a failure the load has ended: the first failure is the one reported,
  // and the stack is popped by the load itself.
  if (context == nullptr || context->status != kStatusOk) return;
  if (element == nullptr || context->zoneStack == nullptr) {
    context->status = kStatusBadArg;
    return;
  }
  context->lastEvent = kEventEndTag;
  context->status = zonePop(context, &context->zoneStack);
  if (context->zoneDepth > 0) return;
  context->lastEvent = kEventNone;
  zonePopAll(context, &context->zoneStack);
}

void styleCharacterData(void* userData, const char* text, int length) {
  auto* context = static_cast<xmlCbs*>(userData);
  if (context == nullptr || context->status != kStatusOk) return;
  if (text == nullptr || length < 0) {
    context->status = kStatusBadArg;
    return;
  }
  context->lastEvent = kEventText;
}
