// json_lines.cpp - one JSON object per token. Texts that are not UTF-8 are
// written as Latin-1 characters with a flag, so that every byte comes back.
#include <nlohmann/json.hpp>

#include "output.h"
#include "text_display.h"
#include "token_names.h"

namespace fltxml {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kLatin1Suffix = "_latin1";
constexpr TstrWord kZoneMarkerMask = 0xffff;

// Sets `key` to the bytes as a string, flagged when they are not UTF-8.
void putBytes(Json& object, const std::string& key, const std::string& bytes, bool isNull) {
  if (isNull) {
    object[key] = nullptr;
    return;
  }
  if (isValidUtf8(bytes)) {
    object[key] = bytes;
    return;
  }
  object[key] = latin1ToUtf8(bytes);
  object[key + std::string(kLatin1Suffix)] = true;
}

Json tokenObject(const std::string& file, const tstrhost::RecordedToken& token) {
  Json object;
  object["file"] = file;
  const std::string_view kind = kindName(token);
  object["kind"] = kind;
  if (kind == "pass" || kind == "made") {
    object["code"] = token.kind;
    return object;
  }
  if (!token.made) return object;
  switch (token.kind) {
    case TSTR_TOK_ZONE: {
      putBytes(object, "name", token.name, token.nameNull);
      const TstrWord marker = token.dataB & kZoneMarkerMask;
      object["end"] = marker == TSTR_ZONE_END;
      if (marker > TSTR_ZONE_END) object["marker"] = marker;
      break;
    }
    case TSTR_TOK_ZONEATTR:
      putBytes(object, "name", token.name, token.nameNull);
      putBytes(object, "value", token.value, token.valueNull);
      break;
    case TSTR_TOK_MARKUP:
    case TSTR_TOK_TEXT:
      putBytes(object, "text", token.text, false);
      break;
    case TSTR_TOK_FIELD:
      putBytes(object, "name", token.name, token.nameNull);
      putBytes(object, "value", token.value, token.valueNull);
      object["override"] = (token.flags & TSTR_FIELD_FLAG_NO_OVERRIDE) == 0;
      break;
    default:
      break;
  }
  return object;
}

}  // namespace

std::string formatJsonLines(const DocumentResult& result) {
  std::string out;
  for (const tstrhost::RecordedToken& token : result.tokens) {
    out += tokenObject(result.name, token).dump();
    out += '\n';
  }
  return out;
}

}  // namespace fltxml
