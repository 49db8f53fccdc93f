// render.cpp - one line of text per recorded token (the listing's line, in
// ASCII) or error report.
#include "render.h"

#include "listing_line.h"
#include "token_view.h"

namespace tstrhost {
namespace {

void appendEscaped(std::string& out, std::string_view bytes) {
  for (const char c : bytes) {
    // Where char is signed, bytes from 0x80 up are negative; without this cast they would index
    // the digit table below its start.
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
          // High nibble first, always two digits: byte 0x1b becomes \x1b and byte 0x05 becomes
          // \x05.
          out += listing::kHexDigits[byte >> 4];
          out += listing::kHexDigits[byte & 0xf];
        } else {
          out += c;
        }
        break;
    }
  }
}

// A line of the listing in a string, every byte from 0x7f up escaped.
struct StringLine {
  // Borrowed, not owned: the string must outlive this object, and text already in it is kept.
  std::string& out;

  void add(std::string_view bytes) { out += bytes; }
  void add(char c) { out += c; }
  // Only this method escapes; both add overloads append their bytes unchanged, so a quote passed
  // to them stays bare.
  void addShown(std::string_view bytes) { appendEscaped(out, bytes); }
};

void appendToken(std::string& out, const RecordedToken& token) {
  StringLine line{out};
  writeListingLine(line, TokenView::of(token), MarkupForm::kBare);
}

}  // namespace

std::string escapeBytes(std::string_view bytes) {
  std::string out;
  // A lower bound only, as one escaped byte can take four characters; the string grows when
  // needed.
  out.reserve(bytes.size());
  appendEscaped(out, bytes);
  return out;
}

std::string renderToken(const RecordedToken& token) {
  std::string line;
  appendToken(line, token);
  return line;
}

std::string renderTokens(const std::vector<RecordedToken>& tokens) {
  std::string out;
  for (const RecordedToken& token : tokens) {
    appendToken(out, token);
    out += '\n';
  }
  return out;
}

std::string renderErrors(const std::vector<ErrorRecord>& errors) {
  std::string out;
  for (const ErrorRecord& error : errors) {
    // The null flag is tested first because a null message is stored empty and would otherwise
    // print as an empty one. Escaping turns a line feed inside a message into \n, which keeps each
    // report on one line.
    out += "error " + std::to_string(error.level) + ": " +
           (error.messageNull ? std::string("(null)") : escapeBytes(error.message)) + "\n";
  }
  return out;
}

}  // namespace tstrhost
