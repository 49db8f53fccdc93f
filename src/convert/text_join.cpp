// text_join.cpp - joins the parser's pieces of character data into runs.
//
// expat cuts character data wherever its input ends (each text token, line
// or file chunk), inside very long runs, and at every "]" inside a CDATA
// section. Converted piece by piece, the result would depend on how the
// document was delivered. So pieces are held back and joined: outside CDATA
// sections, consecutive plain pieces form one run, while references and line
// ends stay runs of their own; inside a CDATA section, the pieces of one line
// are resolved together, at its line feed or at the section's end. Every
// other callback converts the held run first, so document order is kept.
#include "convert/convert.h"
#include "convert/text_run.h"

namespace {

constexpr size_t kInitialPendingCapacity = 256;

bool isLineEnd(const char* text, int length) { return length == 1 && text[0] == '\n'; }

// A run that the parser made of a reference: its input starts with "&" (in an
// 8-bit or a UTF-16 encoding) and is at least twice as long as the run, which
// no piece of plain data is.
bool isReference(const xmlCbs* context, int length) {
  int offset = 0;
  int size = 0;
  const char* input = XML_GetInputContext(context->parser, &offset, &size);
  const int count = XML_GetCurrentByteCount(context->parser);
  if (input == nullptr || offset < 0 || offset >= size || count <= 0) return false;
  const char* at = input + offset;
  const bool ampersand = at[0] == '&' || (size - offset >= 2 && at[0] == '\0' && at[1] == '&');
  return ampersand && 2 * static_cast<long long>(length) <= count;
}

}  // namespace

void charDataReceive(void* userData, const char* text, int length) {
  auto* context = static_cast<xmlCbs*>(userData);
  if (context == nullptr) return;
  const bool standalone =
      text == nullptr || length < 0 || !textRunWanted(context) || isLineEnd(text, length) ||
      (context->inCdata == 0 && context->parser != nullptr && isReference(context, length));
  if (standalone) {
    pendingTextFlush(context);
    charDataHandler(context, text, length);
    return;
  }
  if (!growAppend(context, context->pending, text, static_cast<size_t>(length),
                  kInitialPendingCapacity)) {
    pendingTextFlush(context);
    context->status = kStatusNoMemory;  // this piece is lost, as when its copy fails
  }
}

void pendingTextFlush(xmlCbs* context) {
  if (context == nullptr || context->pending.data == nullptr) return;
  const size_t length = context->pending.length;
  convertTextRun(context, growTake(context->pending), length);
}
