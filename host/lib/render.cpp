// render.cpp - one line of text per recorded token or error report.
#include "render.h"

#include <cstdint>

namespace tstrhost {
namespace {

// Turns records into lines of text for comparison. A token is sorted by origin first: null, then
// made by the filter, which renderMade and renderZone spell out by kind, then passed on, where no
// payload is shown. Unexpected values are not rejected but appear as extra words, so a well-formed
// token keeps its short line. Names, texts and messages go through escapeBytes, so a line feed
// inside one cannot split a line.
constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr TstrWord kZoneMarkerMask = 0xffff;

std::string quoted(std::string_view bytes) { return "\"" + escapeBytes(bytes) + "\""; }

std::string nameOf(const RecordedToken& token) {
  return token.nameNull ? std::string("(null)") : escapeBytes(token.name);
}

// The quotes keep a null value apart from a value whose text is (null).
std::string valueOf(const RecordedToken& token) {
  return token.valueNull ? std::string("(null)") : quoted(token.value);
}

std::string hexWord(TstrWord word) {
  // Unsigned, so the shift brings in zeros and the loop ends even when the top bit is set. Digits
  // come lowest first and go in at the front: 0x1f adds f, then 1. A zero word still gives 0x0.
  auto bits = static_cast<uintptr_t>(word);
  std::string digits;
  do {
    digits.insert(digits.begin(), kHexDigits[bits & 0xf]);
    bits >>= 4;
  } while (bits != 0);
  return "0x" + digits;
}

std::string renderZone(const RecordedToken& token) {
  const TstrWord marker = token.dataB & kZoneMarkerMask;
  std::string line;
  if (marker == TSTR_ZONE_BEGIN) {
    line = "zone+ " + nameOf(token);
  } else if (marker == TSTR_ZONE_END) {
    line = "zone- " + nameOf(token);
  } else {
    line = "zone? " + nameOf(token);
  }
  // The marker is just the low 16 bits, so anything above them is shown too: 0x20001 has marker 1
  // and gives `zone- name dataB=0x20001`.
  if ((static_cast<uintptr_t>(token.dataB) >> 16) != 0 || marker > TSTR_ZONE_END) {
    line += " dataB=" + hexWord(token.dataB);
  }
  return line;
}

// Tokens that the filter made, by kind.
std::string renderMade(const RecordedToken& token) {
  switch (token.kind) {
    case TSTR_TOK_ZONE:
      return renderZone(token);
    case TSTR_TOK_ZONEATTR: {
      std::string line = "attr " + nameOf(token) + "=" + valueOf(token);
      // A null value counts as length 0 here, so it shows ` len=3` when dataC is 3.
      if (token.dataC != static_cast<TstrWord>(token.value.size())) {
        line += " len=" + std::to_string(token.dataC);
      }
      return line;
    }
    case TSTR_TOK_MARKUP:
      return "markup " + escapeBytes(token.text);
    case TSTR_TOK_TEXT:
      return "text " + quoted(token.text) + (token.textIsDataB ? "" : " !dataB");
    case TSTR_TOK_PARA:
      return "para";
    case TSTR_TOK_SENT:
      return "sent";
    case TSTR_TOK_FIELD: {
      const bool override = (token.flags & TSTR_FIELD_FLAG_NO_OVERRIDE) == 0;
      return "field " + nameOf(token) + "=" + valueOf(token) + (override ? " override" : "");
    }
    default:
      return "made " + std::to_string(token.kind);
  }
}

}  // namespace

std::string escapeBytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    // Where char is signed, a byte such as 0xe9 would be negative and break the range test and the
    // digit lookup; as unsigned it gives \xe9.
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte >= 0x7f) {
          out += "\\x";
          out += kHexDigits[byte >> 4];
          out += kHexDigits[byte & 0xf];
        } else {
          out += c;
        }
        break;
    }
  }
  return out;
}

std::string renderToken(const RecordedToken& token) {
  if (token.isNull) return "null";
  if (token.made) return renderMade(token);
  switch (token.kind) {
    case TSTR_TOK_EOF:
      return "eof";
    case TSTR_TOK_EOD:
      return "eod";
    default:
      return "pass " + std::to_string(token.kind);
  }
}

std::string renderTokens(const std::vector<RecordedToken>& tokens) {
  std::string out;
  for (const RecordedToken& token : tokens) out += renderToken(token) + "\n";
  return out;
}

std::string renderErrors(const std::vector<ErrorRecord>& errors) {
  std::string out;
  for (const ErrorRecord& error : errors) {
    out += "error " + std::to_string(error.level) + ": " +
           (error.messageNull ? std::string("(null)") : escapeBytes(error.message)) + "\n";
  }
  return out;
}

}  // namespace tstrhost
