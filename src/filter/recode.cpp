// recode.cpp - the declaration's encoding read from a document's first
// bytes, and the document fed to the parser in its UTF-8 form.
#include "filter/recode.h"

#include <expat.h>

#include <cstring>
#include <string_view>

#include "convert/convert.h"
#include "core/ascii.h"
#include "core/encoding_table.h"
#include "filter/feed.h"

namespace {

constexpr std::string_view kDeclarationStart = "<?xml";
constexpr std::string_view kEncodingKeyword = "encoding";
// The encodings the parser reads itself, letter case ignored.
constexpr std::string_view kParserOwn[] = {"UTF-8",    "UTF-16",     "UTF-16BE",
                                           "UTF-16LE", "ISO-8859-1", "US-ASCII"};
constexpr const char kRecodedAs[] = "UTF-8";
constexpr size_t kNameSize = 64;             // longer names are no encoding's
constexpr size_t kSlice = size_t{64} << 10;  // UTF-8 bytes a parser call
constexpr size_t kWord = sizeof(uint64_t);
constexpr uint64_t kHighBits = 0x8080808080808080u;
constexpr size_t kUtf32Unit = 4;

// A byte a declaration may hold: any other ends the wait for its end.
bool declarationByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 0x20 && byte < 0x7F) || asciiXmlSpace(c);
}

bool nameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// The value of the declaration's encoding, or empty: the parser itself
// checks the declaration, and fails on it whatever is recoded, since a
// declaration of ASCII alone is its own UTF-8 form.
std::string_view encodingOf(std::string_view declaration) {
  for (size_t at = declaration.find(kEncodingKeyword); at != std::string_view::npos;
       at = declaration.find(kEncodingKeyword, at + 1)) {
    if (!asciiXmlSpace(declaration[at - 1])) continue;
    size_t i = at + kEncodingKeyword.size();
    while (i < declaration.size() && asciiXmlSpace(declaration[i])) ++i;
    if (i >= declaration.size() || declaration[i] != '=') return {};
    ++i;
    while (i < declaration.size() && asciiXmlSpace(declaration[i])) ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return {};
    const char quote = declaration[i++];
    const size_t begin = i;
    while (i < declaration.size() && nameByte(declaration[i])) ++i;
    if (i >= declaration.size() || declaration[i] != quote) return {};
    return declaration.substr(begin, i - begin);
  }
  return {};
}

enum class Head { kMore, kPlain, kDeclared };
struct HeadReading {
  Head kind;
  std::string_view encoding;
};

// What the first bytes tell: an XML declaration of ASCII (and its encoding),
// none, or not yet.
HeadReading readHead(std::string_view head) {
  if (head.size() > kFeedHeadBytes) head = head.substr(0, kFeedHeadBytes);
  const size_t prefix =
      head.size() < kDeclarationStart.size() ? head.size() : kDeclarationStart.size();
  if (head.substr(0, prefix) != kDeclarationStart.substr(0, prefix)) return {Head::kPlain, {}};
  if (head.size() <= kDeclarationStart.size()) return {Head::kMore, {}};
  if (!asciiXmlSpace(head[kDeclarationStart.size()])) return {Head::kPlain, {}};
  for (size_t i = kDeclarationStart.size() + 1; i < head.size(); ++i) {
    if (!declarationByte(head[i])) return {Head::kPlain, {}};
    if (head[i] == '>' && head[i - 1] == '?') {
      return {Head::kDeclared, encodingOf(head.substr(0, i + 1))};
    }
  }
  return {head.size() < kFeedHeadBytes ? Head::kMore : Head::kPlain, {}};
}

// Decides from the first bytes whether the document is recoded; the parser
// is told before it has parsed anything.
void decide(xmlCbs* context, std::string_view head) {
  FeedState& feed = context->feed;
  feed.recode = static_cast<uint8_t>(FeedRecode::kPlain);
  const HeadReading reading = readHead(head);
  if (reading.kind != Head::kDeclared || reading.encoding.empty() ||
      reading.encoding.size() >= kNameSize) {
    return;
  }
  for (std::string_view own : kParserOwn) {
    if (asciiEqualNoCase(reading.encoding, own)) return;
  }
  char name[kNameSize];
  std::memcpy(name, reading.encoding.data(), reading.encoding.size());
  name[reading.encoding.size()] = '\0';
  // Tables that cannot be had leave the encoding to the parser's handler,
  // which fails on it with the reason.
  EncodingTables tables{};
  if (!encodingPrepare(context, name, &tables) || tables.utf8 == nullptr) return;
  if (XML_SetEncoding(context->parser, kRecodedAs) != XML_STATUS_OK) return;
  feed.recodeForm = tables.utf8;
  feed.recodeUnit = 1;
  feed.recode = static_cast<uint8_t>(FeedRecode::kRecoded);
}

// Writes the UTF-8 form of `in[*at..length)` into `out` as far as `room`
// allows; returns the bytes written.
size_t recodeInto(const uint32_t* form, const uint8_t* in, size_t* at, size_t length, uint8_t* out,
                  size_t room) {
  size_t made = 0;
  size_t i = *at;
  const auto one = [&](uint8_t byte) {
    const uint32_t entry = form[byte];
    out[made] = static_cast<uint8_t>(entry);
    out[made + 1] = static_cast<uint8_t>(entry >> 8);
    out[made + 2] = static_cast<uint8_t>(entry >> 16);
    made += entry >> kUtf8FormLengthShift;
  };
  // ASCII is its own form: eight bytes at a time while the room is sure.
  while (i + kWord <= length && made + kWord * kUtf8FormLongest <= room) {
    uint64_t word = 0;
    std::memcpy(&word, in + i, kWord);
    if ((word & kHighBits) == 0) {
      std::memcpy(out + made, &word, kWord);
      made += kWord;
    } else {
      for (size_t k = 0; k < kWord; ++k) one(in[i + k]);
    }
    i += kWord;
  }
  while (i < length && made + kUtf8FormLongest <= room) one(in[i++]);
  *at = i;
  return made;
}

// Parses the UTF-8 form of the bytes, written straight into the parser's buffer.
bool parseRecoded(xmlCbs* context, const char* bytes, size_t length, bool final) {
  if (length == 0) return feedParse(context, bytes, 0, final);
  FeedState& feed = context->feed;
  const auto* in = reinterpret_cast<const uint8_t*>(bytes);
  size_t at = 0;
  while (at < length) {
    const size_t left = length - at;
    const size_t room = left < kSlice / kUtf8FormLongest ? left * kUtf8FormLongest : kSlice;
    auto* out = static_cast<uint8_t*>(XML_GetBuffer(context->parser, static_cast<int>(room)));
    if (out == nullptr) return false;
    const size_t from = at;
    const size_t made = recodeInto(feed.recodeForm, in, &at, length, out, room);
    feed.recodedCharacters += at - from;
    convertInputMoved(context);
    const XML_Status parsed =
        XML_ParseBuffer(context->parser, static_cast<int>(made), final && at == length);
    pendingTextSettle(context);
    if (parsed == XML_STATUS_ERROR) {
      return false;
    }
  }
  return true;
}

bool parseDecided(xmlCbs* context, const char* bytes, size_t length, bool final) {
  if (context->feed.recode == static_cast<uint8_t>(FeedRecode::kRecoded)) {
    return parseRecoded(context, bytes, length, final);
  }
  return feedParse(context, bytes, length, final);
}

// Parses the held first bytes, decided; `final` when nothing follows them.
bool parseHead(xmlCbs* context, bool final) {
  FeedState& feed = context->feed;
  const std::string_view head(reinterpret_cast<const char*>(feed.headHeld), feed.headHeldLength);
  decide(context, head);
  feed.headHeldLength = 0;
  return parseDecided(context, head.data(), head.size(), final);
}

}  // namespace

bool recodeFeed(xmlCbs* context, const char* bytes, size_t length, bool final) {
  FeedState& feed = context->feed;
  if (feed.recode == static_cast<uint8_t>(FeedRecode::kUndecided)) {
    if (feed.headHeldLength == 0) {
      // Mostly the first piece holds the whole declaration: it is read in place.
      if (final || length >= kFeedHeadBytes || readHead({bytes, length}).kind != Head::kMore) {
        decide(context, {bytes, length});
        return parseDecided(context, bytes, length, final);
      }
    }
    const size_t room = kFeedHeadBytes - feed.headHeldLength;
    const size_t taken = length < room ? length : room;
    if (taken > 0) std::memcpy(feed.headHeld + feed.headHeldLength, bytes, taken);
    feed.headHeldLength = static_cast<uint16_t>(feed.headHeldLength + taken);
    bytes += taken;
    length -= taken;
    const std::string_view head(reinterpret_cast<const char*>(feed.headHeld), feed.headHeldLength);
    if (!final && length == 0 && readHead(head).kind == Head::kMore) return true;
    if (!parseHead(context, final && length == 0)) return false;
    if (length == 0) return true;
  }
  return parseDecided(context, bytes, length, final);
}

bool recodeHeadFlush(xmlCbs* context) {
  FeedState& feed = context->feed;
  if (feed.recode != static_cast<uint8_t>(FeedRecode::kUndecided)) return true;
  // The parser is about to parse: from now on it is told nothing.
  if (feed.headHeldLength == 0) {
    feed.recode = static_cast<uint8_t>(FeedRecode::kPlain);
    return true;
  }
  return parseHead(context, false);
}

bool recodeUtf32(xmlCbs* context, const char* bytes, size_t length, bool final, bool bigEndian) {
  FeedState& feed = context->feed;
  if (feed.recode == static_cast<uint8_t>(FeedRecode::kUndecided)) {
    // Without it the parser cannot read the document at all, and says so.
    const bool told = XML_SetEncoding(context->parser, kRecodedAs) == XML_STATUS_OK;
    feed.recode = static_cast<uint8_t>(told ? FeedRecode::kRecoded : FeedRecode::kPlain);
    feed.recodeUnit = kUtf32Unit;
  }
  if (feed.recode != static_cast<uint8_t>(FeedRecode::kRecoded)) {
    return feedParse(context, bytes, length, final);
  }
  // The units cut by the last piece's end come first.
  static_assert(sizeof(feed.docCarry) < kUtf32Unit);
  uint8_t carried[kUtf32Unit] = {};  // a unit's worth, though fewer are carried
  const size_t carriedLength = feed.docCarryLength;
  std::memcpy(carried, feed.docCarry, carriedLength);
  feed.docCarryLength = 0;
  const auto byteAt = [&](size_t at) {
    return at < carriedLength ? carried[at] : static_cast<uint8_t>(bytes[at - carriedLength]);
  };
  const size_t total = carriedLength + length;
  const size_t whole = total - total % kUtf32Unit;
  size_t at = 0;
  while (at < whole) {
    const size_t left = (whole - at) / kUtf32Unit;
    const size_t room = left < kSlice / kUtf8Longest ? left * kUtf8Longest : kSlice;
    auto* out = static_cast<uint8_t*>(XML_GetBuffer(context->parser, static_cast<int>(room)));
    if (out == nullptr) return false;
    size_t made = 0;
    const size_t from = at;
    while (at < whole && made + kUtf8Longest <= room) {
      const uint32_t b0 = byteAt(at), b1 = byteAt(at + 1), b2 = byteAt(at + 2), b3 = byteAt(at + 3);
      const uint32_t unit =
          bigEndian ? (b0 << 24 | b1 << 16 | b2 << 8 | b3) : (b3 << 24 | b2 << 16 | b1 << 8 | b0);
      made += encodingUtf8Of(unit, out + made);
      at += kUtf32Unit;
    }
    feed.recodedCharacters += (at - from) / kUtf32Unit;
    convertInputMoved(context);
    const bool last = final && at == whole && whole == total;
    const XML_Status parsed = XML_ParseBuffer(context->parser, static_cast<int>(made), last);
    pendingTextSettle(context);
    if (parsed == XML_STATUS_ERROR) {
      return false;
    }
  }
  if (whole < total) {
    if (final) {
      // A character cut short at the end: the parser stops at it.
      const char cut = static_cast<char>(kUtf8FormNoCharacter);
      feed.recodedCharacters += 1;
      return feedParse(context, &cut, 1, true);
    }
    for (size_t i = whole; i < total; ++i) feed.docCarry[feed.docCarryLength++] = byteAt(i);
  } else if (final && whole == 0) {
    return feedParse(context, "", 0, true);
  }
  return true;
}

long long recodeErrorIndex(const xmlCbs* context) {
  const auto index = static_cast<long long>(XML_GetCurrentByteIndex(context->parser));
  const FeedState& feed = context->feed;
  if (feed.recode != static_cast<uint8_t>(FeedRecode::kRecoded) || index < 0) return index;
  // The UTF-8 form from the error on is still in the parser's buffer: each
  // character of the document is one of it (a unit of no character is one
  // byte that no UTF-8 holds), so the characters before the error are those
  // fed less those that begin there or after.
  int offset = 0;
  int size = 0;
  const char* buffer = XML_GetInputContext(context->parser, &offset, &size);
  if (buffer == nullptr || offset < 0 || offset > size) return index;
  uint64_t after = 0;
  for (int i = offset; i < size; ++i) {
    if ((static_cast<uint8_t>(buffer[i]) & 0xC0) != 0x80) ++after;
  }
  if (after > feed.recodedCharacters) return index;
  const uint64_t before = feed.recodedCharacters - after;
  return static_cast<long long>(before) * feed.recodeUnit;
}
