// echo_filter.cpp - a stand-in filter module for the tool's tests: for each
// document it gathers the bytes of the text and line tokens it receives and
// makes one TOK_TEXT holding exactly those bytes, and one TOK_FIELD "bytes"
// with them as its value. Any byte goes through, so the tool's escaping and
// JSON encoding can be checked on bytes that our filter never makes.
#include <cstring>
#include <string>

#include "tstr/host.h"

namespace {

// Runs one pull loop over the host's stream: bytes from text and line tokens collect in a local
// string, and other kinds are forwarded as they come. The end-of-document or end-of-file token
// triggers the output: a text token, a field token, then the end token itself. The strings in the
// new tokens come from new[] here, and tstrTokenFree releases them according to the token's kind.
// The host reaches these functions through the table that flt_xml hands out.
struct EchoDriver {
  int unused;
};

TstrToken* makeToken(TstrWord self, int16_t kind) {
  auto* token = new TstrToken{};
  token->owner = self;
  token->kind = kind;
  return token;
}

// Allocates one byte more than the data for a closing NUL, so the 3 bytes "abc" take 4. The copy
// goes by length, so NUL bytes inside the data survive. The caller owns the result and must
// release it with delete[].
char* copyOf(const std::string& bytes) {
  char* copy = new char[bytes.size() + 1];
  std::memcpy(copy, bytes.data(), bytes.size());
  copy[bytes.size()] = '\0';
  return copy;
}

const TstrStreamOps* opsOf(const TstrWord* stream) {
  return reinterpret_cast<const TstrStreamOps*>(stream[TSTR_STREAM_OPS]);
}

int16_t driverNew(void** driver, void*, void*, const char* const*) {
  *driver = new EchoDriver{};
  return TSTR_STATUS_OK;
}

int16_t driverFree(void* driver) {
  delete static_cast<EchoDriver*>(driver);
  return TSTR_STATUS_OK;
}

int16_t tstrNew(TstrWord* stream) {
  stream[TSTR_STREAM_PRIVATE] = 1;
  return TSTR_STATUS_NEW_OK;
}

int16_t tstrInit(TstrWord*, const TstrWord*) { return TSTR_STATUS_OK; }

int16_t tstrService(TstrWord* stream) {
  const TstrStreamOps* ops = opsOf(stream);
  const TstrWord self = stream[TSTR_STREAM_SELF];
  std::string bytes;
  for (;;) {
    TstrToken* token = nullptr;
    const int16_t got = ops->getToken(self, &token);
    // Only statuses below -1 end the call as failures. With -1 the loop goes on and the token
    // decides what happens, a null one counting as end of file.
    if (got < -1) return got;
    const int16_t kind = token != nullptr ? token->kind : int16_t{TSTR_TOK_EOF};
    if (kind == TSTR_TOK_TEXT) {
      bytes.append(reinterpret_cast<const char*>(token->dataB),
                   static_cast<std::size_t>(token->dataA));
      ops->freeToken(token);
      continue;
    }
    if (kind == TSTR_TOK_LINE) {
      // A textLen of 0 means the length is found by strlen. The line feed is added here, so a line
      // token "ab" contributes 3 bytes.
      bytes.append(token->text, token->textLen != 0 ? token->textLen : std::strlen(token->text));
      bytes += '\n';
      ops->freeToken(token);
      continue;
    }
    if (kind != TSTR_TOK_EOF && kind != TSTR_TOK_EOD) {
      ops->putToken(self, token);
      continue;
    }
    TstrToken* text = makeToken(self, TSTR_TOK_TEXT);
    text->text = copyOf(bytes);
    text->textLen = static_cast<uint32_t>(bytes.size());
    // dataB and text share one buffer, which is why tstrTokenFree deletes only text for this kind.
    text->dataB = reinterpret_cast<TstrWord>(text->text);
    text->dataA = static_cast<TstrWord>(bytes.size());
    ops->putToken(self, text);
    TstrToken* field = makeToken(self, TSTR_TOK_FIELD);
    field->dataA = reinterpret_cast<TstrWord>(copyOf("bytes"));
    field->dataD = reinterpret_cast<TstrWord>(copyOf(bytes));
    field->flags = TSTR_FIELD_FLAG_NO_OVERRIDE;
    ops->putToken(self, field);
    ops->putToken(self, token);
    return TSTR_STATUS_OK;
  }
}

int16_t tstrTokenFree(TstrWord*, TstrToken* token) {
  if (token == nullptr) return TSTR_STATUS_BAD_ARG;
  // A field token owns two strings, kept as words in dataA and dataD; they must be freed before
  // the token that holds their addresses.
  if (token->kind == TSTR_TOK_FIELD) {
    delete[] reinterpret_cast<char*>(token->dataA);
    delete[] reinterpret_cast<char*>(token->dataD);
  } else {
    delete[] token->text;
  }
  delete token;
  return TSTR_STATUS_OK;
}

void tstrFree(TstrWord* stream) { stream[TSTR_STREAM_PRIVATE] = 0; }

int16_t tstrCapabilities(TstrWord*, TstrWord* caps) {
  caps[TSTR_CAPS_VALUE] = TSTR_CAPS_FILTER;
  return TSTR_STATUS_OK;
}

template <typename T>
TstrWord word(T value) {
  return reinterpret_cast<TstrWord>(value);
}

// After the first three words, each name is followed by the address of its function, and a zero
// closes the table. Keep the pairs together when adding an entry.
const TstrWord kTable[TSTR_TABLE_WORDS] = {
    word("TstrIOFilter"), word("Multithreading"),   TSTR_TABLE_VERSION_VALUE, word("DriverNew"),
    word(&driverNew),     word("DriverFree"),       word(&driverFree),        word("TstrNew"),
    word(&tstrNew),       word("TstrInit"),         word(&tstrInit),          word("TstrService"),
    word(&tstrService),   word("TstrTokenFree"),    word(&tstrTokenFree),     word("TstrFree"),
    word(&tstrFree),      word("TstrCapabilities"), word(&tstrCapabilities),  0,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int16_t flt_xml(const void** table) {
  *table = kTable;
  return TSTR_STATUS_OK;
}
