// log_mirror.cpp - mirrors the tags and text the filter converts into the
// debug log, indented by nesting depth. Its callers test whether the log is
// open (convert.h), so a closed log costs one test and no call.
#include <cstdint>
#include <string_view>

#include "convert/convert.h"

namespace {

constexpr std::string_view kIndent = "  ";

struct TextEscape {
  char byte;
  std::string_view written;
};

// Bytes of text that are written escaped; every other byte is written as it is.
constexpr TextEscape kTextEscapes[] = {
    {'\t', "&#9;"}, {'\n', "&#10;"}, {'\r', "&#13;"}, {'"', "&quot;"},
    {'&', "&amp;"}, {'<', "&lt;"},   {'>', "&gt;"},
};

/// The escape written for `byte`, or an empty view when it is written as it is.
std::string_view escapeFor(char byte) {
  for (const TextEscape& escape : kTextEscapes) {
    if (escape.byte == byte) return escape.written;
  }
  return {};
}

/// A line feed, then two spaces for each level below the root.
void writeLineStart(xmlCbs* context) {
  logWrite(context, "\n");
  for (int32_t level = context->zoneDepth; level > 1; --level) logWrite(context, kIndent);
}

}  // namespace

void logStartTagWrite(xmlCbs* context, const char* name, const char** attributes) {
  if (!logOpen(context) || name == nullptr || attributes == nullptr) return;
  writeLineStart(context);
  logWrite(context, "<");
  logWrite(context, name);
  for (const char** pair = attributes; pair[0] != nullptr; pair += 2) {
    logWrite(context, " ");
    logWrite(context, pair[0]);
    logWrite(context, "=\"");
    if (pair[1] != nullptr) logWrite(context, pair[1]);  // values are written raw
    logWrite(context, "\"");
  }
  logWrite(context, ">");
}

void logEndTagWrite(xmlCbs* context, const char* name) {
  if (!logOpen(context) || name == nullptr) return;
  writeLineStart(context);
  logWrite(context, "</");
  logWrite(context, name);
  logWrite(context, ">");
}

void logTextWrite(xmlCbs* context, const char* text, int32_t length) {
  if (!logOpen(context) || text == nullptr || length <= 0) return;
  // Bytes that need no escape are written together, up to the next escaped one.
  std::string_view rest(text, static_cast<size_t>(length));
  size_t plain = 0;
  for (size_t at = 0; at < rest.size(); ++at) {
    std::string_view escape = escapeFor(rest[at]);
    if (escape.empty()) continue;
    if (at > plain) logWrite(context, rest.substr(plain, at - plain));
    logWrite(context, escape);
    plain = at + 1;
  }
  if (rest.size() > plain) logWrite(context, rest.substr(plain));
}
