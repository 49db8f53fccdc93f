/*
 * flt_xml.h - what the flt_xml module shows a host besides the driver
 * interface of host.h: the names of its files and of the zone its noindex
 * rules make, the form of its parse-error messages and how to read their
 * line and position back, and what each report level means.
 *
 * The module takes these values from here, so a host that reads them here
 * cannot disagree with it. C, like host.h, so any host can use it.
 */
#ifndef TSTR_FLT_XML_H
#define TSTR_FLT_XML_H

#include <stddef.h>
#include <stdint.h>

#include "tstr/host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The debug log: this file in the current directory. The module writes it
   only when the file already exists as a stream is made. */
#define FLT_XML_LOG_FILE_NAME "fx_260kq.log"

/* The rules: this file in the directory that the init record's word
   TSTR_INIT_STYLE_PATH names. */
#define FLT_XML_STYLE_FILE_NAME "style.xml"

/* The zone name of the zone tokens that noindex rules make. */
#define FLT_XML_NOINDEX_ZONE "NoIndex"

/*
 * Reports. The error callback gets
 *   TSTR_LEVEL_ERROR (2)   a parse error of a document or of style.xml, a
 *                          character reference that is not a character, a
 *                          field value that reached its largest length;
 *   TSTR_LEVEL_ENTITY (4)  an entity reference inside a CDATA section that
 *                          cannot be resolved.
 *
 * A parse error is one message of the form
 *   PREFIX REASON " at line " LINE ", pos " POSITION
 * where PREFIX is FLT_XML_PARSE_ERROR_PREFIX for a document and
 * FLT_XML_STYLE_PARSE_ERROR_PREFIX for style.xml, REASON is the parser's
 * text for the error, LINE the line of the error (from 1) and POSITION the
 * byte index over the parsed text (-1 when the parser knows none), both in
 * decimal. flt_xml_read_parse_error reads a document's message back.
 */
#define FLT_XML_PARSE_ERROR_PREFIX "XML parser callback() - "
#define FLT_XML_STYLE_PARSE_ERROR_PREFIX "Style.xml parser callback() - "
#define FLT_XML_PARSE_ERROR_LINE " at line "
#define FLT_XML_PARSE_ERROR_POSITION ", pos "

/* The formats the module composes the messages with (REASON, LINE as an
   unsigned long long, POSITION as a long long). */
#define FLT_XML_PARSE_ERROR_TAIL FLT_XML_PARSE_ERROR_LINE "%llu" FLT_XML_PARSE_ERROR_POSITION "%lld"
#define FLT_XML_PARSE_ERROR_FORMAT FLT_XML_PARSE_ERROR_PREFIX "%s" FLT_XML_PARSE_ERROR_TAIL
#define FLT_XML_STYLE_PARSE_ERROR_FORMAT \
  FLT_XML_STYLE_PARSE_ERROR_PREFIX "%s" FLT_XML_PARSE_ERROR_TAIL

/* A document's parse error, read back from its message. */
typedef struct FltXmlParseError {
  const char* reason; /* into the message; not terminated */
  size_t reasonLength;
  uint64_t line;
  uint64_t position;
} FltXmlParseError;

/* Reads the LENGTH bytes of MESSAGE as a document's parse error: 1 with
   *ERROR filled when they have the form above with a known position, else 0.
   The last " at line " of the message begins its tail, so a reason may hold
   those words. */
static inline int flt_xml_read_parse_error(const char* message, size_t length,
                                           FltXmlParseError* error) {
  static const char kPrefix[] = FLT_XML_PARSE_ERROR_PREFIX;
  static const char kLine[] = FLT_XML_PARSE_ERROR_LINE;
  static const char kPosition[] = FLT_XML_PARSE_ERROR_POSITION;
  const size_t prefixLength = sizeof kPrefix - 1;
  const size_t lineLength = sizeof kLine - 1;
  const size_t positionLength = sizeof kPosition - 1;
  size_t at;
  size_t i;
  size_t tail = 0;
  int found = 0;
  uint64_t numbers[2] = {0, 0};
  int which = 0;
  if (message == NULL || error == NULL || length < prefixLength) return 0;
  for (i = 0; i < prefixLength; ++i) {
    if (message[i] != kPrefix[i]) return 0;
  }
  /* The last " at line ". */
  for (at = length - lineLength + 1; at-- > prefixLength;) {
    for (i = 0; i < lineLength && message[at + i] == kLine[i]; ++i) {
    }
    if (i == lineLength) {
      found = 1;
      break;
    }
  }
  if (!found) return 0;
  /* LINE digits ", pos " POSITION digits, each at least one digit, within 64 bits. */
  tail = at + lineLength;
  for (which = 0; which < 2; ++which) {
    const size_t first = tail;
    while (tail < length && message[tail] >= '0' && message[tail] <= '9') {
      const uint64_t digit = (uint64_t)(message[tail] - '0');
      if (numbers[which] > (UINT64_MAX - digit) / 10) return 0;
      numbers[which] = numbers[which] * 10 + digit;
      ++tail;
    }
    if (tail == first) return 0;
    if (which == 1) break;
    if (length - tail < positionLength) return 0;
    for (i = 0; i < positionLength; ++i) {
      if (message[tail + i] != kPosition[i]) return 0;
    }
    tail += positionLength;
  }
  if (tail != length) return 0;
  error->reason = message + prefixLength;
  error->reasonLength = at - prefixLength;
  error->line = numbers[0];
  error->position = numbers[1];
  return 1;
}

#ifdef __cplusplus
}
#endif

#endif /* TSTR_FLT_XML_H */
