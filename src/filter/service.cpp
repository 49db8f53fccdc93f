// service.cpp - the working cycle: TstrService pulls tokens from the stream
// ahead, feeds the text they carry (or the file they name) to the parser,
// and passes every other token on unchanged. One call converts one document.
#include <climits>
#include <cstring>
#include <string_view>

#include "convert/convert.h"
#include "core/core.h"
#include "core/parse_error.h"
#include "filter/entries.h"
#include "filter/feed.h"
#include "filter/parser_heap.h"
#include "filter/service.h"
#include "filter/stream_record.h"
#include "core/encoding_table.h"
#include "style/encoding.h"

namespace {

constexpr char kClosingText[] = " ";  // the closing buffer of a document
// The closing space in a UTF-16 document: half a character would be an error.
constexpr char kClosingTextUtf16Le[] = {' ', '\0'};
constexpr char kClosingTextUtf16Be[] = {'\0', ' '};
constexpr char kLineEnd[] = "\n";  // parsed after the text of each line token

// Whether a stream's parser is reset and reused for its next document (see
// FLT_PARSER_REUSE in CMakeLists.txt): making one costs about as much as
// parsing a small document. expat draws a new hash salt of its own for every
// document after a reset, as for a new parser, so reuse weakens no salt.
constexpr bool kParserReuse = FLT_PARSER_REUSE != 0;
// A parser that served a larger document may have grown with it (its buffer
// holds the largest piece it was given); it is freed rather than kept, so a
// stream holds little between documents. Against the time such a document
// takes, a new parser costs nothing.
constexpr uint64_t kParserKeepBytes = uint64_t{64} * 1024;
// What a parser holds after its reset, whatever its document was: a small
// document whose entities expand in an attribute leaves the blocks of the
// expansion in the parser's pools. A parser that holds more is freed.
constexpr uint64_t kParserKeepHeap = uint64_t{192} * 1024;
// Reuse needs an expat with XML_ParserReset that keeps its limits across it.
constexpr int kReuseMajor = 2;
constexpr int kReuseMinor = 5;

bool expatAllowsReuse() {
  const XML_Expat_Version version = XML_ExpatVersionInfo();
  return version.major > kReuseMajor ||
         (version.major == kReuseMajor && version.minor >= kReuseMinor);
}

bool parserRecycle(xmlCbs* context, XML_Parser parser) {
  if (!kParserReuse || context->feed.documentBytes > kParserKeepBytes || !expatAllowsReuse()) {
    return false;
  }
  return XML_ParserReset(parser, nullptr) == XML_TRUE &&
         context->feed.parserHeapBytes <= kParserKeepHeap;
}

// Counts the document's bytes and keeps its first two, which tell its encoding family.
void noteDocumentStart(xmlCbs* context, const char* bytes, size_t length) {
  context->feed.documentBytes += length;
  while (context->feed.docHeadLength < sizeof(context->feed.docHead) && length > 0) {
    context->feed.docHead[context->feed.docHeadLength++] = static_cast<uint8_t>(*bytes++);
    --length;
  }
}

// The closing space of the document, in its own encoding. As the parser
// decides without a declared encoding: a byte order mark, or else a zero
// first byte (big-endian UTF-16) or a zero second byte (little-endian), so
// that a document beginning with white space is told as well as one with "<".
std::string_view closingText(const xmlCbs* context) {
  if (context->feed.docHeadLength == sizeof(context->feed.docHead)) {
    const unsigned head = context->feed.docHead[0] << 8 | context->feed.docHead[1];
    if (head == 0xFFFE) return {kClosingTextUtf16Le, 2};
    if (head == 0xFEFF || context->feed.docHead[0] == 0) return {kClosingTextUtf16Be, 2};
    if (context->feed.docHead[1] == 0) return {kClosingTextUtf16Le, 2};
  }
  return {kClosingText, 1};
}

// A parse error: what was converted before it goes out first, then the report.
// An encoding whose tables found no memory fails as memory does.
int16_t parseFailed(xmlCbs* context) {
  pendingTextFlush(context);
  reportParseError(context, context->parser, msg::kParseError);
  const bool tablesLacked = encodingLackedMemory(context) &&
                            XML_GetErrorCode(context->parser) == XML_ERROR_UNKNOWN_ENCODING;
  return tablesLacked ? kStatusNoMemory : kStatusBadArg;
}

// Converts what the parser held back of the pieces so far (see feedHeldBack):
// 0, or -2 after reporting a parse error.
int16_t parseHeldBack(xmlCbs* context) {
  return feedHeldBack(context) ? kStatusOk : parseFailed(context);
}

// Passes an upstream token on unchanged. A token in the middle of the
// document goes out where it stands: a run of character data that it falls
// into is not complete yet and goes on after it, with the resolver's state.
void passOn(xmlCbs* context, TstrToken* token) {
  if (context->hostOps != nullptr && context->hostOps->putToken != nullptr) {
    context->hostOps->putToken(context->hostHandle, token);
  }
}

// Passes the end of the document on, after the text held back for joining
// and the ends of what the document left open.
void passEnd(xmlCbs* context, TstrToken* token) {
  openElementsEnd(context);
  passOn(context, token);
}

void handBack(xmlCbs* context, TstrToken* token) {
  if (context->hostOps != nullptr && context->hostOps->freeToken != nullptr) {
    context->hostOps->freeToken(token);
  }
}

// One document: returns 0 when it ended normally, else the first failure.
int16_t serviceDocument(xmlCbs* context, TstrWord openMode) {
  if (context->hostOps == nullptr || context->hostOps->getToken == nullptr) return kStatusBadArg;
  for (;;) {
    TstrToken* token = nullptr;
    const int16_t got = context->hostOps->getToken(context->hostHandle, &token);
    if (got < -1) {
      // The document ends here: what its pieces held is converted all the same.
      static_cast<void>(parseHeldBack(context));
      return got;
    }
    const int16_t kind = token != nullptr ? token->kind : TOK_EOF;
    int16_t result = kStatusOk;
    switch (kind) {
      case TOK_TEXT:
        result = parseBuffer(context, reinterpret_cast<const char*>(token->dataB),
                             static_cast<size_t>(token->dataA), false, false);
        handBack(context, token);
        break;
      case TOK_LINE: {
        const size_t length = token->textLen != 0 || token->text == nullptr
                                  ? token->textLen
                                  : std::strlen(token->text);
        result = parseBuffer(context, token->text, length, true, false);
        handBack(context, token);
        break;
      }
      case TOK_FILE:
        result = parseFile(context, token, openMode);
        handBack(context, token);
        break;
      case TOK_EOF: {
        const std::string_view closing = closingText(context);
        result = parseBuffer(context, closing.data(), closing.size(), false, true);
        // The end of input reaches the stream behind also when the last parse failed.
        passEnd(context, token);
        return result;
      }
      case TOK_EOD:
        // No final parse: what the parser held back is parsed as a piece.
        result = parseHeldBack(context);
        passEnd(context, token);
        return result;
      default:
        // It goes out after what the pieces before it held.
        result = parseHeldBack(context);
        passOn(context, token);
        break;
    }
    if (result != kStatusOk) return result;
  }
}

}  // namespace

int16_t xmlParserSetup(xmlCbs* context) {
  if (context == nullptr) return kStatusBadArg;
  // A reset parser has no handlers and no user data: both are set again.
  XML_Parser parser = xmlCbsTakeSpareParser(context);
  if (parser == nullptr) parser = parserHeapCreate(context);
  if (parser == nullptr) return kStatusBadArg;
  XML_SetDefaultHandler(parser, defaultHandler);
  XML_SetUserData(parser, context);
  XML_SetElementHandler(parser, startElementHandler, endElementHandler);
  XML_SetCharacterDataHandler(parser, charDataReceive);
  XML_SetCdataSectionHandler(parser, cdataStartHandler, cdataEndHandler);
  XML_SetExternalEntityRefHandler(parser, externalEntityHandler);
  encodingHandlerSet(parser, context);
  feedDeferCutTokens(parser);
  xmlCbsTakeParser(context, parser, XML_ParserFree, parserRecycle);
  xmlCbsCacheStart(context);  // until the stream is freed
  return kStatusOk;
}

int16_t parseBuffer(xmlCbs* context, const char* bytes, size_t length, bool line, bool final) {
  if (context == nullptr || context->parser == nullptr) return kStatusBadArg;
  if (bytes == nullptr) length = 0;
  noteDocumentStart(context, bytes, length);
  if (!feedDocument(context, bytes, length, final)) return parseFailed(context);
  // The line feed after a line is part of the document like the line itself.
  if (line && !final && !feedDocument(context, kLineEnd, 1, false)) {
    return parseFailed(context);
  }
  return kStatusOk;
}

int16_t parseFile(xmlCbs* context, const TstrToken* token, TstrWord openMode) {
  if (context == nullptr || context->parser == nullptr || token == nullptr) return kStatusBadArg;
  const auto* path = reinterpret_cast<const char*>(token->dataA);
  const TstrWord offset = token->dataB;
  const TstrWord count = token->dataC;
  // Positions are 32-bit: an offset beyond them cannot be reached.
  if (path == nullptr || offset > INT32_MAX) return kStatusFileError;
  const OsFile file = osOpen(path, kOsOpenReadRegular, static_cast<int32_t>(openMode));
  if (file == kOsNoFile) return kStatusFileError;
  int16_t result = kStatusOk;
  if (offset > 0 && osSeek(file, static_cast<int32_t>(offset), kOsSeekSet) < 0) {
    osClose(file);
    return kStatusFileError;
  }
  const size_t chunk = count > 0 && count < static_cast<TstrWord>(kFileChunk)
                           ? static_cast<size_t>(count)
                           : kFileChunk;
  CountedBlock buffer(context, xmlCbsMalloc(context, chunk + 1));
  if (!buffer) {
    osClose(file);
    return kStatusNoMemory;
  }
  uint64_t total = 0;
  for (;;) {
    size_t request = kFileChunk;
    if (count > 0) {
      const uint64_t missing = static_cast<uint64_t>(count) - total;
      if (missing < request) request = static_cast<size_t>(missing);
    }
    if (request == 0) break;
    const int32_t got = osRead(file, buffer.get(), static_cast<uint32_t>(request));
    if (got == 0) break;
    if (got < 0) {
      result = kStatusBadArg;
      break;
    }
    buffer.get()[got] = '\0';
    total += static_cast<uint64_t>(got);
    noteDocumentStart(context, buffer.get(), static_cast<size_t>(got));
    if (!feedDocument(context, buffer.get(), static_cast<size_t>(got), false)) {
      result = parseFailed(context);
      break;
    }
  }
  osClose(file);
  return result;
}

void documentEnd(xmlCbs* context) {
  if (context == nullptr) return;
  convertReset(context);
  xmlCbsCleanUp(context);
  feedReset(context);
}

extern "C" int16_t TstrService(TstrWord* stream) {
  FilterStream* filterStream = filterStreamOf(stream);
  xmlCbs* context = filterStream != nullptr ? filterStream->context : nullptr;
  if (context == nullptr) return kStatusBadArg;
  const ParserHeapScope counting(context);
  int16_t result = kStatusBadArg;
  if (context->parser != nullptr || xmlParserSetup(context) == kStatusOk) {
    result = serviceDocument(context, filterStream->openMode);
    // A document that failed ends here too: what it left open is ended.
    openElementsEnd(context);
  }
  documentEnd(context);
  return result;
}
