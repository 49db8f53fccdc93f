// feed.cpp - hands a document's bytes to its parser, checking the surrogate
// pairs of a UTF-16 document on the way.
#include "filter/feed.h"

#include <expat.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "convert/convert.h"
#include "filter/recode.h"

namespace {

// XML_Parse takes an int length: longer texts are fed in pieces. The
// parser's input buffer may move with every call: where it lies is learned
// again within each (see ConvertState::inputBegin).
bool parseBytes(xmlCbs* context, const char* bytes, size_t length, bool final) {
  do {
    const size_t piece =
        length > static_cast<size_t>(INT_MAX) ? static_cast<size_t>(INT_MAX) : length;
    length -= piece;
    convertInputMoved(context);
    if (XML_Parse(context->parser, bytes, static_cast<int>(piece), final && length == 0) ==
        XML_STATUS_ERROR) {
      return false;
    }
    bytes += piece;
  } while (length > 0);
  return true;
}

enum class Encoding { kUnknown, kEightBit, kUtf16Le, kUtf16Be };

// The document's encoding as expat tells it from the first two bytes: a byte
// order mark, or a zero byte in UTF-16 text.
Encoding encodingOf(const xmlCbs* context) {
  if (context->feed.docHeadLength < sizeof(context->feed.docHead)) return Encoding::kUnknown;
  const unsigned head = context->feed.docHead[0] << 8 | context->feed.docHead[1];
  if (head == 0xFEFF || context->feed.docHead[0] == 0) return Encoding::kUtf16Be;
  if (head == 0xFFFE || context->feed.docHead[1] == 0) return Encoding::kUtf16Le;
  return Encoding::kEightBit;
}

constexpr unsigned kHighFirst = 0xD800;
constexpr unsigned kLowFirst = 0xDC00;
constexpr unsigned kSurrogateMask = 0xFC00;
constexpr size_t kUnit = 2;

// The bytes of the carried part and the new piece, one after the other.
struct Joined {
  const uint8_t* carry;
  size_t carryLength;
  const uint8_t* bytes;
  size_t length;
  size_t size() const { return carryLength + length; }
  uint8_t operator[](size_t at) const {
    return at < carryLength ? carry[at] : bytes[at - carryLength];
  }
};

// The carried bytes and the first of the new piece, fed in one call: whole
// units, as every call of the document but its last gets.
constexpr size_t kHeadBytes = 2 * kUnit;
static_assert(kHeadBytes > sizeof(FeedState::docCarry));

// Feeds the first `to` bytes of `joined`; `final` with the last of them (also
// when there are none). The carried bytes go with the head of the new piece:
// expat tells the encoding from its first call, and would take a first byte
// that came alone for UTF-8.
bool feedRange(xmlCbs* context, const Joined& joined, size_t to, bool final) {
  size_t fed = 0;
  if (joined.carryLength > 0 && to > 0) {
    char head[kHeadBytes];
    fed = to < kHeadBytes ? to : kHeadBytes;
    for (size_t i = 0; i < fed; ++i) head[i] = static_cast<char>(joined[i]);
    if (!parseBytes(context, head, fed, final && fed == to)) return false;
  }
  if (fed == to) return !final || fed > 0 || parseBytes(context, "", 0, true);
  const char* bytes = reinterpret_cast<const char*>(joined.bytes);
  const size_t start = fed > joined.carryLength ? fed - joined.carryLength : 0;
  return parseBytes(context, bytes + start, to - joined.carryLength - start, final);
}

bool feedUtf16(xmlCbs* context, const char* bytes, size_t length, bool final, bool bigEndian) {
  uint8_t carried[sizeof(context->feed.docCarry)];
  for (size_t i = 0; i < context->feed.docCarryLength; ++i) carried[i] = context->feed.docCarry[i];
  const Joined joined{carried, context->feed.docCarryLength,
                      reinterpret_cast<const uint8_t*>(bytes), length};
  context->feed.docCarryLength = 0;
  const auto unitAt = [&](size_t at) {
    return bigEndian ? (joined[at] << 8 | joined[at + 1]) : (joined[at + 1] << 8 | joined[at]);
  };
  // Whole units are checked; a high surrogate whose next unit is still to
  // come waits with the odd byte behind it.
  size_t at = 0;
  size_t unpaired = SIZE_MAX;
  while (at + kUnit <= joined.size()) {
    if ((unitAt(at) & kSurrogateMask) != kHighFirst) {
      at += kUnit;
      continue;
    }
    if (at + 2 * kUnit > joined.size()) break;
    if ((unitAt(at + kUnit) & kSurrogateMask) != kLowFirst) {
      unpaired = at;
      break;
    }
    at += 2 * kUnit;
  }
  if (unpaired != SIZE_MAX) {
    if (!feedRange(context, joined, unpaired, false)) return false;
    const char loneLow[kUnit] = {static_cast<char>(bigEndian ? kLowFirst >> 8 : kLowFirst & 0xFF),
                                 static_cast<char>(bigEndian ? kLowFirst & 0xFF : kLowFirst >> 8)};
    if (!parseBytes(context, loneLow, kUnit, false)) return false;
    // expat takes no lone low surrogate anywhere; should it, the parse stops.
    XML_StopParser(context->parser, XML_FALSE);
    return false;
  }
  const size_t feedEnd = final ? joined.size() : at;
  if (!feedRange(context, joined, feedEnd, final)) return false;
  for (size_t i = feedEnd; i < joined.size(); ++i) {
    context->feed.docCarry[context->feed.docCarryLength++] = joined[i];
  }
  return true;
}

}  // namespace

bool feedParse(xmlCbs* context, const char* bytes, size_t length, bool final) {
  return parseBytes(context, bytes, length, final);
}

void feedReset(xmlCbs* context) {
  if (context == nullptr) return;
  FeedState& feed = context->feed;
  feed.documentBytes = 0;
  feed.docHeadLength = 0;
  feed.docCarryLength = 0;
  feed.recode = static_cast<uint8_t>(FeedRecode::kUndecided);
  feed.headHeldLength = 0;
  feed.recodeForm = nullptr;
  feed.recodedBytes = 0;
  feed.recodedExtra = 0;
}

void feedDeferCutTokens(XML_Parser parser) {
#if FLT_EXPAT_REPARSE_SWITCH
  XML_SetReparseDeferralEnabled(parser, XML_TRUE);
#else
  static_cast<void>(parser);  // an expat without the switch defers nothing
#endif
}

bool feedHeldBack(xmlCbs* context) {
#if FLT_EXPAT_REPARSE_SWITCH
  if (context->feed.documentBytes == 0) return true;
  if (!recodeHeadFlush(context)) return false;
  // An empty piece, not final, with the deferral off parses what the parser holds.
  XML_SetReparseDeferralEnabled(context->parser, XML_FALSE);
  const bool parsed = parseBytes(context, "", 0, false);
  XML_SetReparseDeferralEnabled(context->parser, XML_TRUE);
  return parsed;
#else
  return context->feed.documentBytes == 0 || recodeHeadFlush(context);
#endif
}

bool feedDocument(xmlCbs* context, const char* bytes, size_t length, bool final) {
  if (bytes == nullptr) length = 0;
  switch (encodingOf(context)) {
    case Encoding::kUtf16Le:
      return feedUtf16(context, bytes, length, final, false);
    case Encoding::kUtf16Be:
      return feedUtf16(context, bytes, length, final, true);
    case Encoding::kUnknown:
      // Fewer than two bytes so far: too early to tell; they wait.
      if (!final) return feedUtf16(context, bytes, length, false, false);
      [[fallthrough]];
    case Encoding::kEightBit:
      break;
  }
  if (context->feed.docCarryLength > 0) {
    char carry[sizeof(context->feed.docCarry)];
    const size_t carryLength = context->feed.docCarryLength;
    std::memcpy(carry, context->feed.docCarry, carryLength);
    context->feed.docCarryLength = 0;
    if (!recodeFeed(context, carry, carryLength, final && length == 0)) return false;
    if (length == 0 && final) return true;
  }
  return recodeFeed(context, bytes, length, final);
}
