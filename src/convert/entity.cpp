// entity.cpp - resolution of entity and character references written inside
// CDATA sections, which the parser leaves as plain text.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "convert/convert.h"
#include "convert/entity_table.h"

namespace {

// Code points from this value on have no encoding; they, negative values and
// numbers too long to hold are replaced by U+FFFD, and so are the values that
// four bytes could hold but that are no characters (surrogates, and values
// past the last code point), which would not be UTF-8.
constexpr uint32_t kCodePointLimit = 0x200000;
constexpr uint32_t kLastCodePoint = 0x10FFFF;
constexpr uint32_t kFirstSurrogate = 0xD800;
constexpr uint32_t kLastSurrogate = 0xDFFF;
constexpr uint32_t kReplacementCharacter = 0xFFFD;

constexpr bool isCharacter(uint32_t codePoint) {
  return codePoint <= kLastCodePoint && (codePoint < kFirstSurrogate || codePoint > kLastSurrogate);
}
constexpr size_t kMaxEncodedLength = 4;
constexpr size_t kInitialRoom = 10;

constexpr std::string_view kQuoteDirective = "%.*s";

/// Bytes left for the quoted text once the rest of `format` and the NUL are in msgBuf.
constexpr size_t quoteRoom(std::string_view format) {
  return kMsgBufSize - 1 - (format.size() - kQuoteDirective.size());
}

/// True when `format` holds one "%.*s" and no other directive.
constexpr bool quotesOnce(std::string_view format) {
  size_t directives = 0;
  for (size_t at = 0; at < format.size(); ++at) {
    if (format[at] != '%') continue;
    if (format.substr(at, kQuoteDirective.size()) != kQuoteDirective) return false;
    ++directives;
  }
  return directives == 1;
}

/// A message that quotes document text, cut to fit msgBuf with its ending kept.
struct QuotedMessage {
  const char* format;
  int32_t level;
  size_t room;
};

constexpr QuotedMessage quoted(const char* format, int32_t level) {
  return {format, level, quoteRoom(format)};
}

// A "&" that starts no reference loses nothing: it is reported as a reference
// that cannot be resolved is.
constexpr QuotedMessage kInvalidEntityMessage = quoted(msg::kInvalidEntity, kLevelEntity);
constexpr QuotedMessage kInvalidCharRefMessage = quoted(msg::kInvalidCharRef, kLevelError);
constexpr QuotedMessage kEntityNotFoundMessage = quoted(msg::kEntityNotFound, kLevelEntity);

static_assert(quotesOnce(msg::kInvalidEntity) && quotesOnce(msg::kInvalidCharRef) &&
                  quotesOnce(msg::kEntityNotFound),
              "the reference messages quote their text once, with a bounded length");

bool isUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

/// `text` cut to at most `room` bytes, not inside a UTF-8 sequence.
std::string_view cutToFit(std::string_view text, size_t room) {
  if (text.size() <= room) return text;
  size_t length = room;
  for (size_t step = 1; step < kMaxEncodedLength && length > 0 &&
                        isUtf8Continuation(static_cast<unsigned char>(text[length]));
       ++step) {
    --length;
  }
  return text.substr(0, length);
}

/// Sends `message` quoting `text` when the driver can take reports.
void reportQuoted(xmlCbs* context, const QuotedMessage& message, std::string_view text) {
  if (!canReportError(context)) return;
  std::string_view shown = cutToFit(text, message.room);
  reportError(
      context, message.level,
      composeMessage(context, message.format, static_cast<int>(shown.size()), shown.data()));
  clearMessage(context);
}

/// One reference of the run: where its "&" stands, its name and its replacement.
struct EntityRef {
  size_t position;
  size_t nameLength;
  char* name;         // counted, NUL-terminated
  char* replacement;  // counted, NUL-terminated, or null until resolved
  size_t replacementLength;
};

/// The references of one run, in counted memory; releases everything it holds.
class RefList {
 public:
  explicit RefList(xmlCbs* context) : context_(context) {}
  RefList(const RefList&) = delete;
  RefList& operator=(const RefList&) = delete;
  ~RefList() {
    for (EntityRef& ref : *this) {
      xmlCbsMemFree(context_, ref.name);
      xmlCbsMemFree(context_, ref.replacement);
    }
    growRelease(context_, refs_);
  }

  /// Adds the reference whose "&" is at `position`; false when memory runs out.
  bool add(size_t position, std::string_view name) {
    if (!growReserve(context_, refs_, sizeof(EntityRef), kInitialRoom * sizeof(EntityRef))) {
      return false;
    }
    char* copy = xmlCbsStrndup(context_, name.data(), name.size());
    if (copy == nullptr) return false;
    const EntityRef ref{position, name.size(), copy, nullptr, 0};
    std::memcpy(refs_.data + refs_.length, &ref, sizeof(EntityRef));
    refs_.length += sizeof(EntityRef);
    return true;
  }

  size_t size() const { return refs_.length / sizeof(EntityRef); }
  EntityRef* begin() const { return reinterpret_cast<EntityRef*>(refs_.data); }
  EntityRef* end() const { return begin() + size(); }

 private:
  xmlCbs* context_;
  GrowBuffer
      refs_{};  // EntityRef records; a counted block obtained from the heap is aligned for them
};

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// White space as the C locale's isspace counts it.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

/// Hexadecimal digits after "#0x". A byte that is no digit is reported (once
/// per character: UTF-8 continuation bytes are not reported again) and adds nothing.
uint32_t decodeHex(xmlCbs* context, std::string_view name, std::string_view digits) {
  uint32_t value = 0;
  for (char c : digits) {
    int digit = hexDigitValue(c);
    if (digit < 0) {
      if (!isUtf8Continuation(static_cast<unsigned char>(c))) {
        reportQuoted(context, kInvalidCharRefMessage, name);
      }
      continue;
    }
    // Once past the limit the value only needs to stay there.
    if (value < kCodePointLimit) value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value < kCodePointLimit ? value : kReplacementCharacter;
}

/// Decimal number after "#": optional white space and sign, then digits up to
/// the first other character; no digits give 0.
uint32_t decodeDecimal(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && isSpace(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  uint32_t value = 0;
  for (; at < text.size() && isDecimalDigit(text[at]); ++at) {
    if (value < kCodePointLimit) value = value * 10 + static_cast<uint32_t>(text[at] - '0');
  }
  if (value >= kCodePointLimit || (negative && value != 0)) return kReplacementCharacter;
  return value;
}

/// The code point of a numeric reference; `name` begins with "#".
uint32_t decodeNumeric(xmlCbs* context, std::string_view name) {
  std::string_view number = name.substr(1);
  if (number.size() >= 2 && number[0] == '0' && number[1] == 'x') {
    return decodeHex(context, name, number.substr(2));
  }
  return decodeDecimal(number);
}

/// Gives `ref` its replacement; 0 or -22.
int16_t resolve(xmlCbs* context, EntityRef& ref) {
  std::string_view name(ref.name, ref.nameLength);
  if (!name.empty() && name.front() == '#') {
    int16_t status = utf8Encode(context, decodeNumeric(context, name), &ref.replacement);
    if (status != kStatusOk) return status;
  } else {
    int16_t status = entityLookup(context, ref.name, &ref.replacement);
    if (status == kStatusNoMemory) return status;
    if (status != kStatusOk) {
      reportQuoted(context, kEntityNotFoundMessage, name);
      // Not found: the reference stays as written.
      char* asWritten = static_cast<char*>(xmlCbsMalloc(context, ref.nameLength + 3));
      if (asWritten == nullptr) return kStatusNoMemory;
      asWritten[0] = '&';
      std::memcpy(asWritten + 1, ref.name, ref.nameLength);
      asWritten[ref.nameLength + 1] = ';';
      asWritten[ref.nameLength + 2] = '\0';
      ref.replacement = asWritten;
    }
  }
  ref.replacementLength = std::strlen(ref.replacement);
  return kStatusOk;
}

}  // namespace

int16_t checkEntityRef(xmlCbs* context, const char* text, size_t length, char** result,
                       size_t* resultLength) {
  if (context == nullptr || text == nullptr || result == nullptr || resultLength == nullptr) {
    return kStatusBadArg;
  }
  *result = nullptr;
  *resultLength = 0;

  CountedBlock copy(context, xmlCbsStrndup(context, text, length));
  if (!copy) return kStatusNoMemory;
  std::string_view run(copy.get(), length);

  // Every "&" up to the first ";" after it is a reference, whatever lies
  // between. A "&" that no ";" follows starts none (a shell's "&&", a
  // collation rule's "&AE<ä"): it and the rest of the run stay as written.
  // Reported after the references before it, in document order.
  RefList refs(context);
  std::string_view stray;
  for (size_t at = 0; at < run.size();) {
    size_t amp = run.find('&', at);
    if (amp == std::string_view::npos) break;
    size_t semicolon = run.find(';', amp + 1);
    if (semicolon == std::string_view::npos) {
      stray = run.substr(amp);
      break;
    }
    if (!refs.add(amp, run.substr(amp + 1, semicolon - amp - 1))) return kStatusNoMemory;
    at = semicolon + 1;
  }

  size_t outLength = length;
  for (EntityRef& ref : refs) {
    int16_t status = resolve(context, ref);
    if (status != kStatusOk) return status;
    // No replacement is longer than the reference it replaces, so this never
    // grows past the run's length (nor wraps below zero).
    outLength = outLength - (ref.nameLength + 2) + ref.replacementLength;
  }
  if (!stray.empty()) reportQuoted(context, kInvalidEntityMessage, stray);

  if (refs.size() == 0) {
    *result = static_cast<char*>(copy.release());
    *resultLength = length;
    return kStatusOk;
  }

  char* out = static_cast<char*>(xmlCbsMalloc(context, outLength + 1));
  if (out == nullptr) return kStatusNoMemory;
  size_t written = 0;
  size_t from = 0;
  for (const EntityRef& ref : refs) {
    std::memcpy(out + written, run.data() + from, ref.position - from);
    written += ref.position - from;
    std::memcpy(out + written, ref.replacement, ref.replacementLength);
    written += ref.replacementLength;
    from = ref.position + ref.nameLength + 2;
  }
  std::memcpy(out + written, run.data() + from, run.size() - from);
  written += run.size() - from;
  out[written] = '\0';

  *result = out;
  *resultLength = written;
  return kStatusOk;
}

int16_t entityLookup(xmlCbs* context, const char* name, char** result) {
  if (context == nullptr || name == nullptr || result == nullptr) return kStatusBadArg;
  std::string_view wanted(name);
  for (const EntityRow* row = entityTable; row->entityName != nullptr; ++row) {
    if (wanted == row->entityName) {
      char* copy = xmlCbsStrdup(context, row->replacement);
      if (copy == nullptr) return kStatusNoMemory;
      *result = copy;
      return kStatusOk;
    }
  }
  return kStatusBadArg;
}

int16_t utf8Encode(xmlCbs* context, uint32_t codePoint, char** result) {
  if (context == nullptr || result == nullptr) return kStatusBadArg;
  if (!isCharacter(codePoint)) codePoint = kReplacementCharacter;

  char bytes[kMaxEncodedLength];
  size_t length = 0;
  auto put = [&](uint32_t byte) { bytes[length++] = static_cast<char>(byte); };
  if (codePoint < 0x80) {
    put(codePoint);
  } else if (codePoint < 0x800) {
    put(0xC0 + (codePoint >> 6));
    put(0x80 + (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    put(0xE0 + (codePoint >> 12));
    put(0x80 + ((codePoint >> 6) & 0x3F));
    put(0x80 + (codePoint & 0x3F));
  } else {
    put(0xF0 + (codePoint >> 18));
    put(0x80 + ((codePoint >> 12) & 0x3F));
    put(0x80 + ((codePoint >> 6) & 0x3F));
    put(0x80 + (codePoint & 0x3F));
  }

  char* block = xmlCbsStrndup(context, bytes, length);
  if (block == nullptr) {
    context->convert.status = kStatusNoMemory;
    return kStatusNoMemory;
  }
  *result = block;
  return kStatusOk;
}
