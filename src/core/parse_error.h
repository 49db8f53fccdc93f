// parse_error.h - reports why the parser stopped. Included only where the
// parser is made and driven (the document and the style.xml parsers).
#ifndef CORE_PARSE_ERROR_H
#define CORE_PARSE_ERROR_H

#include <expat.h>

#include "core/encoding_table.h"
#include "core/report.h"

/// Reports the error at which `parser` stopped with `format`; see reportParseFailure.
inline void reportParseError(xmlCbs* context, XML_Parser parser, const char* format) {
  if (parser == nullptr) {
    reportParseFailure(context, format, nullptr);
    return;
  }
  // An encoding it cannot read is named, with the reason.
  const XML_Error code = XML_GetErrorCode(parser);
  const ParseFailure failure{
      code == XML_ERROR_UNKNOWN_ENCODING ? encodingFailure(context) : XML_ErrorString(code),
      static_cast<unsigned long long>(XML_GetCurrentLineNumber(parser)),
      static_cast<long long>(XML_GetCurrentByteIndex(parser))};
  reportParseFailure(context, format, &failure);
}

#endif  // CORE_PARSE_ERROR_H
