// format_json.cpp - JSON Lines (one object per token) and JSON documents
// (one object per document). Strings that are not UTF-8 are written as
// Latin-1 characters with a flag, so that every byte comes back; C1 and bidi
// controls are written as \uHHHH.
#include <nlohmann/json.hpp>

#include "formats.h"
#include "report.h"
#include "text_display.h"
#include "tool_messages.h"

namespace fltxml {
namespace {

using Json = nlohmann::ordered_json;

// Turns tokens into JSON in two shapes that share the byte-to-string helpers. JsonLines writes an
// object as each token arrives and adds an error object when a document fails. JsonDocs writes
// nothing until end: token gathers the text, the fields and a tree of zones in members, and end
// moves them into a single object. Both need begin first, because it stores the file name and, in
// JsonDocs, clears what the previous document left.
constexpr std::string_view kLatin1Suffix = "_latin1";

// The bytes as a JSON string, and whether they had to be mapped as Latin-1.
Json stringOf(std::string_view bytes, bool* latin1) {
  // The flag is set here but never cleared, so a caller can pass one flag through several calls
  // and learn whether any of them needed the mapping. A lone byte 0xE9, for instance, is not valid
  // UTF-8 and comes out as the character U+00E9.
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
  // dump writes no raw line breaks, so the newline added below marks the end of the object. By
  // default it throws on invalid UTF-8, which is why document bytes go through stringOf first.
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
    // These two kinds carry the token's number in code, since the name alone does not say which
    // token it was. Tokens that are not made and have another kind name get just file and kind.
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
        // A marker above TSTR_ZONE_END gives end as false and adds its own number, which tells it
        // apart from a plain begin.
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

// One object per document: file, status, error, fields, zones, text.
// The implicit members may throw bad_alloc, as the run expects of any formatter.
class JsonDocs : public Formatter {  // NOLINT(bugprone-exception-escape)
 public:
  void begin(const Input& input, DocumentWriter&) override {
    file_ = input.name;
    fields_ = Json::object();
    fieldsLatin1_ = false;
    root_ = Json::array();
    open_.clear();
    text_.clear();
    indexed_.reset();
  }

  void token(const tstrhost::TokenView& token, DocumentWriter&) override {
    const std::string_view text = indexed_.textOf(token);
    if (!text.empty()) text_.append(text);
    if (!token.made()) return;
    if (token.zoneBegins()) {
      Json zone;
      putBytes(zone, "name", token.name(), token.nameNull);
      zone["attrs"] = Json::object();
      zone["zones"] = Json::array();
      // While a zone is open, new zones go into its own zones array and not into the array that
      // holds it. The holding array therefore does not reallocate, and the pointers in open_ stay
      // valid.
      Json& siblings = open_.empty() ? root_ : (*open_.back())["zones"];
      siblings.push_back(std::move(zone));
      open_.push_back(&siblings.back());
    } else if (token.zoneEnds()) {
      if (!open_.empty()) open_.pop_back();
    } else if (token.kind == TSTR_TOK_ZONEATTR && !open_.empty()) {
      Json& zone = *open_.back();
      bool latin1 = false;
      const Json name = stringOf(token.name(), &latin1);
      // A repeated attribute name overwrites the earlier value. Name and value share the flag, so
      // attrs_latin1 tells that something in the zone's attributes was mapped, not which part.
      zone["attrs"][name.get<std::string>()] = stringOf(token.value(), &latin1);
      if (latin1) zone["attrs_latin1"] = true;
    } else if (token.kind == TSTR_TOK_FIELD) {
      const Json name = stringOf(token.name(), &fieldsLatin1_);
      Json& values = fields_[name.get<std::string>()];
      // operator[] creates a missing key as null; the first token of a name turns it into an array
      // and later ones append. A value a<>b adds two elements, a and b.
      if (values.is_null()) values = Json::array();
      for (std::string_view value : fieldValues(token.value())) {
        values.push_back(stringOf(value, &fieldsLatin1_));
      }
    }
  }

  void end(const DocumentResult& result, DocumentWriter& out) override {
    if (result.stopped) return;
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
    // Moving avoids copying the collected data and leaves the member without it; begin builds new
    // containers before the next document.
    object["fields"] = std::move(fields_);
    if (fieldsLatin1_) object["fields_latin1"] = true;
    object["zones"] = std::move(root_);
    putBytes(object, "text", text_, false);
    appendLine(out, object);
    open_.clear();
  }

 private:
  std::string file_;
  Json fields_;
  bool fieldsLatin1_ = false;
  Json root_;
  std::vector<Json*> open_;  // the zones open now, innermost last
  std::string text_;
  IndexedText indexed_;
};

}  // namespace

std::unique_ptr<Formatter> makeJsonLines() { return std::make_unique<JsonLines>(); }
std::unique_ptr<Formatter> makeJsonDocs() { return std::make_unique<JsonDocs>(); }

}  // namespace fltxml
