// encoding_table.cpp - the tables of an encoding the parser does not read
// itself, built by asking the platform's converter about every first byte.
//
// The parser reads such an encoding through a map of 256 entries: the code
// point of a byte that is a character by itself, -n for the first byte of a
// character of n bytes (2 to 4), -1 for a byte that begins none; the markup's
// ASCII characters must be their own bytes. So the map can hold the
// single-byte encodings and those whose first byte tells the length of a
// character; the characters of two bytes are looked up in a row per first
// byte, longer ones are asked of the converter, kept open for them. A
// stateful encoding (one that changes meaning after some bytes), one whose
// first byte begins characters of different lengths (GB18030's four-byte
// forms), and one of 16- or 32-bit units cannot be held; each failure keeps
// a reason that names the encoding.
#include "core/encoding_table.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/ascii.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/status.h"
#include "core/xmlcbs.h"
#include "sysenv/os_encoding.h"

namespace {

constexpr size_t kNameSize = 64;  // longer names are no encoding's
constexpr size_t kFailureSize = 192;
constexpr size_t kBytes = 256;
constexpr uint16_t kNoCharacter = 0xFFFF;  // a row entry of no character (nor a BMP one)
constexpr uint32_t kLargestBmp = 0xFFFF;   // the parser reads larger ones as no character

}  // namespace

struct EncodingCache {
  char name[kNameSize];  // the encoding the tables are for (or the failure is about)
  bool ready;            // the tables are whole
  bool multiByte;
  int map[kBytes];
  bool recodable;  // utf8 holds the UTF-8 form of every byte
  uint32_t utf8[kBytes];
  uint8_t rowOf[kBytes];  // 1 + the row of a first byte of two, 0 for none
  uint16_t* rows;         // counted: 256 code points per row
  OsDecoder* decoder;     // open while characters of three or four bytes occur
  char failure[kFailureSize];
};

namespace {

// Encodings known not to fit the map, whatever the platform's converter would
// say, so that both platforms give the same reason.
struct KnownLimit {
  std::string_view prefix;  // of the name, letter case ignored
  const char* format;
};
constexpr KnownLimit kKnownLimits[] = {
    {"ISO-2022", msg::kEncodingStateful},
    {"ISO2022", msg::kEncodingStateful},
    {"csISO2022", msg::kEncodingStateful},
    {"CP5022", msg::kEncodingStateful},  // the ISO-2022-JP code pages 50220 to 50229
    {"UTF-7", msg::kEncodingStateful},
    {"UTF7", msg::kEncodingStateful},
    {"csUTF7", msg::kEncodingStateful},
    {"UNICODE-1-1-UTF-7", msg::kEncodingStateful},
    {"HZ", msg::kEncodingStateful},
    {"GB18030", msg::kEncodingFourByteForms},
    {"UTF-32", msg::kEncodingWideUnits},
    {"UTF32", msg::kEncodingWideUnits},
    {"UCS-4", msg::kEncodingWideUnits},
    {"UCS4", msg::kEncodingWideUnits},
    {"csUCS4", msg::kEncodingWideUnits},
    {"ISO-10646-UCS", msg::kEncodingWideUnits},
    {"UTF-16", msg::kEncodingWideUnits},
    {"UTF16", msg::kEncodingWideUnits},
    {"UCS-2", msg::kEncodingWideUnits},
    {"UCS2", msg::kEncodingWideUnits},
    {"UNICODE", msg::kEncodingWideUnits},
    {"csUnicode", msg::kEncodingWideUnits},
};

const char* knownLimit(std::string_view name) {
  for (const KnownLimit& limit : kKnownLimits) {
    if (name.size() >= limit.prefix.size() &&
        asciiEqualNoCase(name.substr(0, limit.prefix.size()), limit.prefix)) {
      return limit.format;
    }
  }
  return nullptr;
}

// The ASCII bytes that the parser reads as markup must stand for themselves;
// the others ($ @ \ ^ ` { | } ~ DEL and the control characters) may differ.
bool markupByte(int byte) {
  if (byte == '\t' || byte == '\n' || byte == '\r') return true;
  if (byte < 0x20 || byte > 0x7E) return false;
  return std::string_view("$@\\^`{|}~").find(static_cast<char>(byte)) == std::string_view::npos;
}

void keepFailure(EncodingCache* cache, const char* format) {
  // The formats of messages.h take the one name.
  std::snprintf(cache->failure, sizeof(cache->failure), format, cache->name);
}

void releaseTables(xmlCbs* context, EncodingCache* cache) {
  xmlCbsMemFree(context, cache->rows);
  cache->rows = nullptr;
  osDecoderClose(cache->decoder);
  cache->decoder = nullptr;
  cache->ready = false;
  cache->multiByte = false;
  cache->recodable = false;
  cache->failure[0] = '\0';
}

// The UTF-8 form of each byte of a single-byte map, where recoding reads the
// text the map reads: every ASCII byte is itself and no other byte is an ASCII
// character (the parser refuses a map that makes one, or reads it by its
// type). A byte that is no character becomes one that no UTF-8 text holds,
// so the parser fails at the same place with the same error.
void buildUtf8Form(EncodingCache* cache) {
  cache->recodable = false;
  if (cache->multiByte) return;
  constexpr int kAsciiEnd = 0x80;
  for (unsigned byte = 0; byte < kBytes; ++byte) {
    const int value = cache->map[byte];
    const bool ascii = value >= 0 && value < kAsciiEnd;
    if (byte < kAsciiEnd ? value != static_cast<int>(byte) : ascii) return;
    // A byte of no character (-1) is beyond every code point.
    uint8_t form[kUtf8Longest] = {};
    const size_t length = encodingUtf8Of(static_cast<uint32_t>(value), form);
    cache->utf8[byte] = static_cast<uint32_t>(form[0] | form[1] << 8 | form[2] << 16) |
                        static_cast<uint32_t>(length) << kUtf8FormLengthShift;
  }
  cache->recodable = true;
}

// What one first byte begins, from the converter: the lengths of the
// characters seen (bit n for n bytes), with `row` filled for two-byte ones.
enum class LeadKind { kLengths, kStateful };
struct LeadFinding {
  LeadKind kind = LeadKind::kLengths;
  unsigned lengths = 0;
};
constexpr unsigned kTooLong = 1u << (kEncodingLongestCharacter + 1);

// The length of the characters that begin with `bytes[0..2)`, which are the
// beginning of one: found from the first ones that end.
unsigned branchLength(OsDecoder* decoder, uint8_t first, uint8_t second, bool* stateful) {
  uint8_t bytes[kEncodingLongestCharacter] = {first, second, 0, 0};
  for (unsigned third = 0; third < kBytes; ++third) {
    bytes[2] = static_cast<uint8_t>(third);
    uint32_t codePoint = 0;
    const OsDecodeResult three = osDecode(decoder, bytes, 3, &codePoint);
    if (three == kOsDecodeShift) *stateful = true;
    if (three == kOsDecodeOne) return 1u << 3;
    if (three != kOsDecodeIncomplete) continue;
    for (unsigned fourth = 0; fourth < kBytes; ++fourth) {
      bytes[3] = static_cast<uint8_t>(fourth);
      const OsDecodeResult four = osDecode(decoder, bytes, 4, &codePoint);
      if (four == kOsDecodeShift) *stateful = true;
      if (four == kOsDecodeOne) return 1u << 4;
      if (four == kOsDecodeIncomplete) return kTooLong;
    }
  }
  return 0;  // no character begins so
}

LeadFinding findLead(OsDecoder* decoder, uint8_t first, uint16_t* row) {
  LeadFinding finding;
  for (unsigned second = 0; second < kBytes; ++second) {
    const uint8_t bytes[2] = {first, static_cast<uint8_t>(second)};
    uint32_t codePoint = 0;
    row[second] = kNoCharacter;
    switch (osDecode(decoder, bytes, 2, &codePoint)) {
      case kOsDecodeOne:
        if (codePoint <= kLargestBmp) row[second] = static_cast<uint16_t>(codePoint);
        finding.lengths |= 1u << 2;
        break;
      case kOsDecodeShift:
        finding.kind = LeadKind::kStateful;
        return finding;
      case kOsDecodeIncomplete: {
        bool stateful = false;
        finding.lengths |= branchLength(decoder, first, bytes[1], &stateful);
        if (stateful) finding.kind = LeadKind::kStateful;
        break;
      }
      case kOsDecodeInvalid:
        break;
    }
    if (finding.kind == LeadKind::kStateful) return finding;
  }
  return finding;
}

// Builds the map and rows of the open decoder; null, or the failure's format.
// Returns kStatusNoMemory through `status` when a row block cannot be had.
const char* buildTables(xmlCbs* context, EncodingCache* cache, int16_t* status) {
  OsDecoder* decoder = cache->decoder;
  size_t leads = 0;
  for (unsigned byte = 0; byte < kBytes; ++byte) {
    const uint8_t single = static_cast<uint8_t>(byte);
    uint32_t codePoint = 0;
    cache->rowOf[byte] = 0;
    switch (osDecode(decoder, &single, 1, &codePoint)) {
      case kOsDecodeOne:
        cache->map[byte] =
            codePoint <= kLargestBmp ? static_cast<int>(codePoint) : kEncodingInvalidByte;
        break;
      case kOsDecodeShift:
        return msg::kEncodingStateful;
      case kOsDecodeIncomplete:
        cache->map[byte] = kEncodingInvalidByte;
        cache->rowOf[byte] = static_cast<uint8_t>(++leads);
        break;
      case kOsDecodeInvalid:
        cache->map[byte] = kEncodingInvalidByte;
        break;
    }
  }
  for (unsigned byte = 0; byte < kBytes; ++byte) {
    const int value = cache->map[byte];
    const bool markupValue = value >= 0 && value < 0x80 && markupByte(value);
    if ((markupByte(static_cast<int>(byte)) || markupValue) && value != static_cast<int>(byte)) {
      return msg::kEncodingNotAscii;
    }
  }
  if (leads == 0) return nullptr;
  cache->rows = static_cast<uint16_t*>(xmlCbsMalloc(context, leads * kBytes * sizeof(uint16_t)));
  if (cache->rows == nullptr) {
    *status = kStatusNoMemory;
    return msg::kEncodingNoMemory;
  }
  bool longer = false;
  for (unsigned byte = 0; byte < kBytes; ++byte) {
    if (cache->rowOf[byte] == 0) continue;
    uint16_t* row = cache->rows + (cache->rowOf[byte] - 1) * kBytes;
    const LeadFinding finding = findLead(decoder, static_cast<uint8_t>(byte), row);
    if (finding.kind == LeadKind::kStateful) return msg::kEncodingStateful;
    if ((finding.lengths & kTooLong) != 0) return msg::kEncodingTooLong;
    int length = 0;
    for (int n = 2; n <= kEncodingLongestCharacter; ++n) {
      if ((finding.lengths & (1u << n)) == 0) continue;
      if (length != 0) return msg::kEncodingFourByteForms;
      length = n;
    }
    if (length == 0) {
      cache->rowOf[byte] = 0;  // begins no character
      continue;
    }
    cache->map[byte] = -length;
    cache->multiByte = true;
    if (length > 2) {
      cache->rowOf[byte] = 0;
      longer = true;
    }
  }
  if (!longer) {
    osDecoderClose(cache->decoder);
    cache->decoder = nullptr;
  }
  return nullptr;
}

}  // namespace

bool encodingPrepare(xmlCbs* context, const char* name, EncodingTables* tables) {
  if (context == nullptr || name == nullptr || tables == nullptr) return false;
  context->encodingStatus = kStatusOk;
  EncodingCache* cache = context->encodingCache;
  if (cache == nullptr) {
    cache = static_cast<EncodingCache*>(xmlCbsMalloc(context, sizeof(EncodingCache)));
    if (cache == nullptr) {
      context->encodingStatus = kStatusNoMemory;
      return false;
    }
    std::memset(cache, 0, sizeof(EncodingCache));
    context->encodingCache = cache;
  }
  const std::string_view asked(name);
  if (!cache->ready || asked.size() >= kNameSize || !asciiEqualNoCase(asked, cache->name)) {
    releaseTables(context, cache);
    const size_t kept = asked.size() < kNameSize ? asked.size() : kNameSize - 1;
    std::memcpy(cache->name, name, kept);
    cache->name[kept] = '\0';
    const char* failure = knownLimit(asked);
    int16_t status = kStatusOk;
    if (failure == nullptr && asked.size() >= kNameSize) failure = msg::kEncodingUnknown;
    if (failure == nullptr) {
      cache->decoder = osDecoderOpen(name);
      if (cache->decoder == nullptr) {
        const bool noMemory = errno == ENOMEM;
        failure = noMemory ? msg::kEncodingNoMemory : msg::kEncodingUnknown;
        if (noMemory) status = kStatusNoMemory;
      } else {
        failure = buildTables(context, cache, &status);
      }
    }
    if (failure != nullptr) {
      releaseTables(context, cache);
      keepFailure(cache, failure);
      context->encodingStatus = status;
      return false;
    }
    buildUtf8Form(cache);
    cache->ready = true;
  }
  tables->map = cache->map;
  tables->multiByte = cache->multiByte;
  tables->data = cache;
  tables->utf8 = cache->recodable ? cache->utf8 : nullptr;
  return true;
}

int encodingDecode(EncodingCache* cache, const char* bytes) {
  if (cache == nullptr || bytes == nullptr) return kEncodingInvalidByte;
  const auto first = static_cast<uint8_t>(bytes[0]);
  if (cache->rowOf[first] != 0) {
    const uint16_t codePoint =
        cache->rows[(cache->rowOf[first] - 1) * kBytes + static_cast<uint8_t>(bytes[1])];
    return codePoint == kNoCharacter ? kEncodingInvalidByte : codePoint;
  }
  const int length = -cache->map[first];
  if (cache->decoder == nullptr || length < 2 || length > kEncodingLongestCharacter) {
    return kEncodingInvalidByte;
  }
  uint32_t codePoint = 0;
  if (osDecode(cache->decoder, reinterpret_cast<const uint8_t*>(bytes), static_cast<size_t>(length),
               &codePoint) != kOsDecodeOne ||
      codePoint > kLargestBmp) {
    return kEncodingInvalidByte;
  }
  return static_cast<int>(codePoint);
}

const char* encodingFailure(xmlCbs* context) {
  EncodingCache* cache = context != nullptr ? context->encodingCache : nullptr;
  if (cache == nullptr) return msg::kEncodingNoRecord;
  // The parser refused tables it was given: still, the name is told.
  if (cache->failure[0] == '\0') keepFailure(cache, msg::kEncodingUnreadable);
  return cache->failure;
}

int32_t encodingCacheBlocks(const xmlCbs* context) {
  const EncodingCache* cache = context != nullptr ? context->encodingCache : nullptr;
  if (cache == nullptr) return 0;
  return cache->rows != nullptr ? 2 : 1;
}

void encodingCacheFree(xmlCbs* context) {
  if (context == nullptr || context->encodingCache == nullptr) return;
  releaseTables(context, context->encodingCache);
  xmlCbsMemFree(context, context->encodingCache);
  context->encodingCache = nullptr;
}

bool encodingLackedMemory(const xmlCbs* context) {
  return context != nullptr && context->encodingStatus == kStatusNoMemory;
}
