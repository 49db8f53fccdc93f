// parse_error.h - reports why the parser stopped. Included only where the
// parser is made and driven (the document and the style.xml parsers).
#ifndef CORE_PARSE_ERROR_H
#define CORE_PARSE_ERROR_H

#include <expat.h>

#include "core/encoding_table.h"
#include "core/report.h"

/// Reports the error at which `parser` stopped with `format`, at byte `index`
/// of the document (the parser's own index, or one mapped back to the
/// document's bytes when it read them recoded); see reportParseFailure.
inline void reportParseErrorAt(xmlCbs* context, XML_Parser parser, const char* format,
                               long long index) {
  if (parser == nullptr) {
    reportParseFailure(context, format, nullptr);
    return;
  }
  // An encoding it cannot read is named, with the reason.
  const XML_Error code = XML_GetErrorCode(parser);
  const ParseFailure failure{
      code == XML_ERROR_UNKNOWN_ENCODING ? encodingFailure(context) : XML_ErrorString(code),
      static_cast<unsigned long long>(XML_GetCurrentLineNumber(parser)), index};
  reportParseFailure(context, format, &failure);
}

/// Reports the error at which `parser` stopped with `format`, at the parser's own byte index.
inline void reportParseError(xmlCbs* context, XML_Parser parser, const char* format) {
  reportParseErrorAt(
      context, parser, format,
      parser != nullptr ? static_cast<long long>(XML_GetCurrentByteIndex(parser)) : -1);
}

#endif  // CORE_PARSE_ERROR_H
