// feed.cpp - hands a document's bytes to its parser, checking the surrogate
// pairs of a UTF-16 document on the way.
#include "filter/feed.h"

#include <expat.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>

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
    const XML_Status parsed =
        XML_Parse(context->parser, bytes, static_cast<int>(piece), final && length == 0);
    pendingTextSettle(context);
    if (parsed == XML_STATUS_ERROR) return false;
    bytes += piece;
  } while (length > 0);
  return true;
}

enum class Encoding { kUnknown, kEightBit, kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be };

// The document's encoding family from its first bytes. UTF-32 is told from
// four: a byte order mark or a first character of ASCII, whose zero bytes
// no UTF-16 or 8-bit document begins with (its second or first character
// would be U+0000). Else, as expat tells it from two: a byte order mark, or a
// zero byte in UTF-16 text. Before four bytes have come, a beginning that
// UTF-32 could still follow waits (unless nothing more will come).
Encoding encodingOf(const xmlCbs* context, bool final) {
  const uint8_t* head = context->feed.docHead;
  const size_t known = context->feed.docHeadLength;
  if (known >= 4) {
    if (head[0] == 0 && head[1] == 0 && (head[2] != 0 || head[3] != 0)) return Encoding::kUtf32Be;
    if (head[2] == 0 && head[3] == 0 && (head[0] != 0 || head[1] != 0)) return Encoding::kUtf32Le;
  } else if (!final) {
    const bool mayBeBigEndian = known < 2 || (head[0] == 0 && head[1] == 0);
    const bool littleMark = head[0] == 0xFF && head[1] == 0xFE;
    const bool mayBeLittleEndian =
        known < 2 || ((head[1] == 0 || littleMark) && (known < 3 || head[2] == 0));
    if (mayBeBigEndian || mayBeLittleEndian) return Encoding::kUnknown;
  }
  if (known < 2) return Encoding::kEightBit;
  const unsigned pair = head[0] << 8 | head[1];
  if (pair == 0xFEFF || head[0] == 0) return Encoding::kUtf16Be;
  if (pair == 0xFFFE || head[1] == 0) return Encoding::kUtf16Le;
  return Encoding::kEightBit;
}

constexpr char kClosingText[] = " ";  // the closing buffer of a document
// The closing space in a UTF-16 or UTF-32 document: part of a character would be an error.
constexpr char kClosingTextUtf16Le[] = {' ', '\0'};
constexpr char kClosingTextUtf16Be[] = {'\0', ' '};
constexpr char kClosingTextUtf32Le[] = {' ', '\0', '\0', '\0'};
constexpr char kClosingTextUtf32Be[] = {'\0', '\0', '\0', ' '};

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
  feed.recodeUnit = 0;
  feed.recodedCharacters = 0;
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

std::string_view feedClosingText(const xmlCbs* context) {
  switch (encodingOf(context, true)) {
    case Encoding::kUtf16Le:
      return {kClosingTextUtf16Le, sizeof kClosingTextUtf16Le};
    case Encoding::kUtf16Be:
      return {kClosingTextUtf16Be, sizeof kClosingTextUtf16Be};
    case Encoding::kUtf32Le:
      return {kClosingTextUtf32Le, sizeof kClosingTextUtf32Le};
    case Encoding::kUtf32Be:
      return {kClosingTextUtf32Be, sizeof kClosingTextUtf32Be};
    case Encoding::kUnknown:
    case Encoding::kEightBit:
      break;
  }
  return {kClosingText, 1};
}

bool feedDocument(xmlCbs* context, const char* bytes, size_t length, bool final) {
  if (bytes == nullptr) length = 0;
  FeedState& feed = context->feed;
  switch (encodingOf(context, final)) {
    case Encoding::kUtf16Le:
      return feedUtf16(context, bytes, length, final, false);
    case Encoding::kUtf16Be:
      return feedUtf16(context, bytes, length, final, true);
    case Encoding::kUtf32Le:
      return recodeUtf32(context, bytes, length, final, false);
    case Encoding::kUtf32Be:
      return recodeUtf32(context, bytes, length, final, true);
    case Encoding::kUnknown:
      // Too early to tell: every byte so far waits (fewer than four).
      if (feed.docCarryLength + length <= sizeof(feed.docCarry)) {
        if (length > 0) std::memcpy(feed.docCarry + feed.docCarryLength, bytes, length);
        feed.docCarryLength = static_cast<uint8_t>(feed.docCarryLength + length);
        return true;
      }
      break;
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
