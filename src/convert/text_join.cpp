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
//
// A run is held only up to a fixed size: once it reaches kRunCutSize bytes
// its head goes out as a text token of its own, so that a text node of any
// size converts in bounded memory. The cut falls after white space near that
// size when there is some (so that no word is cut), else at a UTF-8
// character boundary, and inside a CDATA section never within a reference.
#include "convert/convert.h"
#include "convert/text_run.h"
#include "core/ascii.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

constexpr size_t kInitialPendingCapacity = 256;
constexpr size_t kRunCutSize = size_t{64} * 1024;  // bytes of a held run that go out at once
constexpr size_t kRunCutWindow = 1024;  // how far before the cut white space is looked for

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Where a reference of a CDATA run (from a "&" to the first ";" after it)
// that is still open at `cut` begins, or `cut` when none is.
size_t openReferenceBefore(const char* run, size_t cut) {
  std::string_view text(run, cut);
  for (size_t at = 0;;) {
    const size_t amp = text.find('&', at);
    if (amp == std::string_view::npos) return cut;
    const size_t semicolon = text.find(';', amp + 1);
    if (semicolon == std::string_view::npos) return amp;
    at = semicolon + 1;
  }
}

// The length of the head of a held run of more than kRunCutSize bytes that goes out now.
size_t runCut(const char* run, bool inCdata) {
  size_t cut = kRunCutSize;
  for (size_t at = kRunCutSize; at > kRunCutSize - kRunCutWindow; --at) {
    if (asciiXmlSpace(run[at - 1])) {
      cut = at;
      break;
    }
  }
  while (cut > 1 && isContinuationByte(run[cut])) --cut;
  if (inCdata) {
    // A reference as long as the run itself cannot be kept whole; it is cut
    // like any text.
    const size_t reference = openReferenceBefore(run, cut);
    if (reference > 0) cut = reference;
  }
  return cut;
}

// Drops the held run; its buffer goes back.
void pendingDrop(xmlCbs* context) {
  growRelease(context, context->convert.pending);
  context->convert.pendingHeld = false;
  context->convert.heldAt = nullptr;
  context->convert.heldLength = 0;
  fieldRunClose(context);
}

// Bytes of the held run, copied or not.
size_t heldBytes(const xmlCbs* context) {
  return context->convert.heldAt != nullptr ? context->convert.heldLength
                                            : context->convert.pending.length;
}

// Converts heads of the held run while it is longer than the cut size: the
// byte after the cut must be there, or a character could be cut in two.
void pendingTextCut(xmlCbs* context) {
  GrowBuffer& pending = context->convert.pending;
  while (pending.length > kRunCutSize && textRunWanted(context)) {
    const size_t head = runCut(pending.data, context->convert.inCdata != 0);
    const size_t rest = pending.length - head;
    convertTextRun(context, pending.data, head, true);
    std::memmove(pending.data, pending.data + head, rest);
    pending.length = rest;
    pending.data[rest] = '\0';
    // After a failure the rest of the run is dropped, as any text is then.
    if (context->convert.status != kStatusOk) pendingDrop(context);
  }
}

bool isLineEnd(const char* text, int length) { return length == 1 && text[0] == '\n'; }

// Whether `text` lies in the parser's input buffer. Plain data of a UTF-8
// document is handed on where it lies there; the character of a reference
// never is (the parser writes it into room of its own), nor converted text.
bool inInput(xmlCbs* context, const char* text) {
  if (context->convert.inputEnd == nullptr) {
    int offset = 0;
    int size = 0;
    const char* input = XML_GetInputContext(context->parser, &offset, &size);
    if (input == nullptr || size <= 0) return false;
    context->convert.inputBegin = input;
    context->convert.inputEnd = input + size;
  }
  const auto at = reinterpret_cast<uintptr_t>(text);
  return at >= reinterpret_cast<uintptr_t>(context->convert.inputBegin) &&
         at < reinterpret_cast<uintptr_t>(context->convert.inputEnd);
}

// A run that the parser made of a reference: its input starts with "&" (in an
// 8-bit or a UTF-16 encoding) and is at least twice as long as the run, which
// no piece of plain data is. A piece in the input buffer is plain data
// without asking the parser where its event began.
bool isReference(xmlCbs* context, const char* text, int length) {
  if (inInput(context, text)) return false;
  int offset = 0;
  int size = 0;
  const char* input = XML_GetInputContext(context->parser, &offset, &size);
  const int count = XML_GetCurrentByteCount(context->parser);
  if (input == nullptr || offset < 0 || offset >= size || count <= 0) return false;
  const char* at = input + offset;
  const bool ampersand = at[0] == '&' || (size - offset >= 2 && at[0] == '\0' && at[1] == '&');
  return ampersand && 2 * static_cast<long long>(length) <= count;
}

// Copies a held run that lies in the parser's input into the buffer: false
// when memory runs out (the run is then converted as it stands, and the
// conversion fails).
bool heldCopy(xmlCbs* context) {
  ConvertState& convert = context->convert;
  if (convert.heldAt == nullptr) return true;
  if (growAppend(context, convert.pending, convert.heldAt, convert.heldLength,
                 kInitialPendingCapacity)) {
    convert.heldAt = nullptr;
    convert.heldLength = 0;
    return true;
  }
  pendingTextFlush(context);
  convert.status = kStatusNoMemory;
  return false;
}

// Adds bytes to the held run; false when memory runs out (the piece is then
// lost, as when its copy fails).
bool holdPiece(xmlCbs* context, const char* text, size_t size) {
  if (!heldCopy(context)) return false;
  if (growAppend(context, context->convert.pending, text, size, kInitialPendingCapacity)) {
    context->convert.pendingHeld = true;
    return true;
  }
  pendingTextFlush(context);
  context->convert.status = kStatusNoMemory;
  return false;
}

}  // namespace

void charDataReceive(void* userData, const char* text, int length) {
  auto* context = static_cast<xmlCbs*>(userData);
  if (context == nullptr) return;
  const bool standalone = text == nullptr || length < 0 || !textRunWanted(context) ||
                          isLineEnd(text, length) ||
                          (context->convert.inCdata == 0 && context->parser != nullptr &&
                           isReference(context, text, length));
  if (standalone) {
    pendingTextFlush(context);
    charDataHandler(context, text, length);
    return;
  }
  const size_t size = static_cast<size_t>(length);
  if (heldBytes(context) + size < kRunCutSize) {
    // Pieces side by side in the parser's input are held where they lie.
    ConvertState& convert = context->convert;
    if (!convert.pendingHeld && context->parser != nullptr && inInput(context, text)) {
      convert.pendingHeld = true;
      convert.heldAt = text;
      convert.heldLength = size;
      return;
    }
    if (convert.heldAt != nullptr && convert.heldAt + convert.heldLength == text) {
      convert.heldLength += size;
      return;
    }
    holdPiece(context, text, size);
    return;
  }
  // A long piece is taken a slice at a time, so the held run stays bounded.
  for (size_t done = 0; done < size;) {
    const size_t slice = std::min(size - done, kRunCutSize);
    if (!holdPiece(context, text + done, slice)) return;
    done += slice;
    pendingTextCut(context);
    if (!textRunWanted(context)) return;  // conversion failed: the rest is dropped
  }
}

void pendingTextFlush(xmlCbs* context) {
  if (context == nullptr || !context->convert.pendingHeld) return;
  context->convert.pendingHeld = false;
  if (const char* at = context->convert.heldAt; at != nullptr) {
    const size_t length = context->convert.heldLength;
    context->convert.heldAt = nullptr;
    context->convert.heldLength = 0;
    convertTextRun(context, at, length);
    return;
  }
  // The token copies the run: the buffer stays for the document's next run.
  convertTextRun(context, context->convert.pending.data, context->convert.pending.length);
  context->convert.pending.length = 0;
}

void pendingTextSettle(xmlCbs* context) {
  if (context != nullptr) static_cast<void>(heldCopy(context));
}
