// format_json.cpp - JSON Lines (one object per token) and JSON documents
// (one object per document). Strings that are not UTF-8 are written as
// Latin-1 characters with a flag, so that every byte comes back; C1 and bidi
// controls are written as \uHHHH.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>

#include "formats.h"
#include "spill_buffer.h"
#include "report.h"
#include "text_display.h"
#include "tool_messages.h"

namespace fltxml {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kLatin1Suffix = "_latin1";

// The bytes as a JSON string, and whether they had to be mapped as Latin-1.
Json stringOf(std::string_view bytes, bool* latin1) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  *latin1 = true;
  return latin1ToUtf8(bytes);
}

// Sets `key` to the bytes as a string, flagged when they are not UTF-8.
void putBytes(Json& object, const std::string& key, std::string_view bytes, bool isNull) {
  if (isNull) {
    object[key] = nullptr;
    return;
  }
  bool latin1 = false;
  object[key] = stringOf(bytes, &latin1);
  if (latin1) object[key + std::string(kLatin1Suffix)] = true;
}

void appendLine(DocumentWriter& out, const Json& object) {
  out.buffer() += jsonSafe(object.dump());
  out.buffer() += '\n';
}

// The error of a failed document: message, line, column, the filter's message.
void putError(Json& object, const DocumentResult& result) {
  const DocumentError& error = result.error;
  putBytes(object, "message", error.message, false);
  if (error.positioned) {
    object["line"] = error.line;
    if (error.columnKnown) {
      object["column"] = error.column;
    } else {
      object["column"] = nullptr;
    }
  } else {
    object["line"] = nullptr;
    object["column"] = nullptr;
  }
  if (error.filterMessage.empty()) {
    object["filter_message"] = nullptr;
  } else {
    putBytes(object, "filter_message", error.filterMessage, false);
  }
}

class JsonLines : public Formatter {
 public:
  void begin(const Input& input, DocumentWriter&) override { file_ = input.name; }

  void token(const tstrhost::TokenView& token, DocumentWriter& out) override {
    Json object;
    putBytes(object, "file", file_, false);
    const std::string_view kind = kindName(token);
    object["kind"] = kind;
    if (kind == "pass" || kind == "made") {
      object["code"] = token.kind;
    } else if (token.made()) {
      putFields(object, token);
    }
    appendLine(out, object);
  }

  void end(const DocumentResult& result, DocumentWriter& out) override {
    if (result.converted() || result.stopped) return;
    Json object;
    putBytes(object, "file", file_, false);
    object["kind"] = "error";
    putError(object, result);
    if (result.serviced) object["status"] = result.status;
    appendLine(out, object);
  }

 private:
  static void putFields(Json& object, const tstrhost::TokenView& token) {
    switch (token.kind) {
      case TSTR_TOK_ZONE: {
        putBytes(object, "name", token.name(), token.nameNull);
        const TstrWord marker = token.zoneMarker();
        object["end"] = marker == TSTR_ZONE_END;
        if (marker > TSTR_ZONE_END) object["marker"] = marker;
        break;
      }
      case TSTR_TOK_ZONEATTR:
        putBytes(object, "name", token.name(), token.nameNull);
        putBytes(object, "value", token.value(), token.valueNull);
        break;
      case TSTR_TOK_MARKUP:
      case TSTR_TOK_TEXT:
        putBytes(object, "text", token.text, false);
        break;
      case TSTR_TOK_FIELD:
        putBytes(object, "name", token.name(), token.nameNull);
        putBytes(object, "value", token.value(), token.valueNull);
        object["override"] = token.fieldOverrides();
        break;
      default:
        break;
    }
  }

  std::string file_;
};

// Tells whether bytes fed in pieces are valid UTF-8 as a whole: a sequence
// cut between two pieces is checked when its end comes.
class Utf8Check {
 public:
  void reset() {
    valid_ = true;
    carry_.clear();
  }
  void feed(std::string_view bytes) {
    if (!valid_) return;
    if (!carry_.empty()) {
      const std::size_t need = lengthOf(carry_[0]) - carry_.size();
      const std::size_t take = std::min(need, bytes.size());
      carry_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      if (take < need) return;
      valid_ = isValidUtf8(carry_);
      carry_.clear();
      if (!valid_) return;
    }
    const std::size_t cut = completeLength(bytes);
    valid_ = isValidUtf8(bytes.substr(0, cut));
    carry_.assign(bytes.substr(cut));
  }
  bool valid() const { return valid_ && carry_.empty(); }

  /// The length of the longest head of `bytes` that does not end inside a
  /// sequence begun by a lead byte whose continuation bytes have not all come.
  static std::size_t completeLength(std::string_view bytes) {
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
      const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
      if ((byte & 0xc0) == 0x80) continue;  // a continuation byte: look further back
      const std::size_t length = lengthOf(bytes[bytes.size() - back]);
      return length > back ? bytes.size() - back : bytes.size();
    }
    return bytes.size();
  }

 private:
  static std::size_t lengthOf(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    return byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
  }

  bool valid_ = true;
  std::string carry_;
};

// `bytes` as the inside of a JSON string, the quotes left out.
std::string stringInside(std::string_view bytes) {
  std::string quoted = jsonSafe(Json(std::string(bytes)).dump());
  return quoted.substr(1, quoted.size() - 2);
}

// One object per document: file, status, error, fields, zones, text. The
// zones and the text are written as their tokens come, into buffers that
// spill to temporary files; the object is put together when the document
// ends, when its status and fields are known. So any document takes bounded
// memory, and the object is the same as if it were built whole.
// The implicit members may throw bad_alloc, as the run expects of any formatter.
class JsonDocs : public Formatter {  // NOLINT(bugprone-exception-escape)
 public:
  void begin(const Input& input, DocumentWriter&) override {
    file_ = input.name;
    fields_ = Json::object();
    fieldsLatin1_ = false;
    zones_.clear();
    zones_.append("[");
    rootHasZone_ = false;
    open_.clear();
    text_.clear();
    textCheck_.reset();
    indexed_.reset();
  }

  void token(const tstrhost::TokenView& token, DocumentWriter&) override {
    const std::string_view text = indexed_.textOf(token);
    if (!text.empty()) {
      text_.append(text);
      textCheck_.feed(text);
    }
    if (!token.made()) return;
    if (token.zoneBegins()) {
      bool& hasZone = open_.empty() ? rootHasZone_ : open_.back().hasZone;
      if (!open_.empty()) closeAttributes(open_.back());
      if (hasZone) zones_.append(",");
      hasZone = true;
      Json name = Json::object();
      putBytes(name, "name", token.name(), token.nameNull);
      // {"name":... without its closing brace: attrs and zones follow.
      const std::string head = jsonSafe(name.dump());
      zones_.append(std::string_view(head).substr(0, head.size() - 1));
      open_.emplace_back();
    } else if (token.zoneEnds()) {
      if (!open_.empty()) closeZone();
    } else if (token.kind == TSTR_TOK_ZONEATTR && !open_.empty() && open_.back().attrs) {
      // Attributes follow their zone's begin; the filter sends none later.
      OpenZone& zone = open_.back();
      bool latin1 = false;
      const Json name = stringOf(token.name(), &latin1);
      (*zone.attrs)[name.get<std::string>()] = stringOf(token.value(), &latin1);
      if (latin1) zone.attrsLatin1 = true;
    } else if (token.kind == TSTR_TOK_FIELD) {
      const Json name = stringOf(token.name(), &fieldsLatin1_);
      Json& values = fields_[name.get<std::string>()];
      if (values.is_null()) values = Json::array();
      for (std::string_view value : fieldValues(token.value())) {
        values.push_back(stringOf(value, &fieldsLatin1_));
      }
    }
  }

  void end(const DocumentResult& result, DocumentWriter& out) override {
    if (result.stopped) {
      zones_.clear();
      text_.clear();
      open_.clear();
      return;
    }
    while (!open_.empty()) closeZone();
    zones_.append("]");
    Json object;
    putBytes(object, "file", file_, false);
    object["status"] = result.converted() ? say::kConverted : say::kFailed;
    if (result.converted()) {
      object["error"] = nullptr;
    } else {
      Json error;
      putError(error, result);
      object["error"] = std::move(error);
    }
    object["fields"] = std::move(fields_);
    if (fieldsLatin1_) object["fields_latin1"] = true;
    std::string head = jsonSafe(object.dump());
    head.pop_back();  // the closing brace: zones and text follow
    out.buffer() += head;
    out.buffer() += ",\"zones\":";
    const auto write = [&out](std::string_view bytes) {
      out.buffer().append(bytes);
      out.maybeFlush();
    };
    zones_.drain(write);
    out.buffer() += ",\"text\":\"";
    writeText(out);
    out.buffer() += textCheck_.valid() ? "\"}\n" : "\",\"text_latin1\":true}\n";
  }

 private:
  struct OpenZone {
    std::unique_ptr<Json> attrs = std::make_unique<Json>(Json::object());  // null once written
    bool attrsLatin1 = false;
    bool hasZone = false;
  };

  // Writes the zone's attributes, which no later token can add to.
  void closeAttributes(OpenZone& zone) {
    if (!zone.attrs) return;
    zones_.append(",\"attrs\":");
    zones_.append(jsonSafe(zone.attrs->dump()));
    zones_.append(",\"zones\":[");
    zone.attrs.reset();
  }

  void closeZone() {
    OpenZone& zone = open_.back();
    closeAttributes(zone);
    zones_.append(zone.attrsLatin1 ? "],\"attrs_latin1\":true}" : "]}");
    open_.pop_back();
  }

  // The text as a JSON string's inside: as UTF-8 when all of it is, else
  // each byte as a Latin-1 character. Pieces are cut between characters.
  void writeText(DocumentWriter& out) {
    const bool valid = textCheck_.valid();
    std::string carry;
    text_.drain([&](std::string_view block) {
      if (!valid) {
        out.buffer() += stringInside(latin1ToUtf8(block));
        out.maybeFlush();
        return;
      }
      std::string piece = std::move(carry);
      piece.append(block);
      const std::size_t cut = Utf8Check::completeLength(piece);
      carry.assign(piece, cut);
      piece.resize(cut);
      out.buffer() += stringInside(piece);
      out.maybeFlush();
    });
    if (!carry.empty()) out.buffer() += stringInside(carry);
  }

  std::string file_;
  Json fields_;
  bool fieldsLatin1_ = false;
  SpillBuffer zones_;  // the zones array as written so far
  bool rootHasZone_ = false;
  std::vector<OpenZone> open_;  // the zones open now, innermost last
  SpillBuffer text_;            // the indexed text, as its bytes came
  Utf8Check textCheck_;
  IndexedText indexed_;
};

}  // namespace

std::unique_ptr<Formatter> makeJsonLines() { return std::make_unique<JsonLines>(); }
std::unique_ptr<Formatter> makeJsonDocs() { return std::make_unique<JsonDocs>(); }

}  // namespace fltxml
