// listing_line.h - the one writer of a listing's line: what each token
// becomes, for the tool's listing and for the tests' rendering of recorded
// tokens. Written for any line that can add bytes and shown (escaped) bytes,
// and inlined whole, so that the tool's listing writes into its output in
// place as fast as a writer of its own.
#ifndef HOST_LISTING_LINE_H
#define HOST_LISTING_LINE_H

#include <cstdint>
#include <string>
#include <string_view>

#include "token_view.h"
#include "tstr/host.h"

namespace tstrhost {

/// How a markup token shows its text.
enum class MarkupForm {
  kBare,    // markup <a b=\"1\">: the tests' rendering
  kQuoted,  // markup "<a b=\"1\">": the tool's listing
};

namespace listing {

using namespace std::string_view_literals;

inline constexpr std::string_view kHexDigits = "0123456789abcdef";

template <class Line>
void hexWord(Line& out, TstrWord word) {
  auto bits = static_cast<uintptr_t>(word);
  char digits[2 * sizeof bits];
  std::size_t n = 0;
  do {
    digits[n++] = kHexDigits[bits & 0xf];
    bits >>= 4;
  } while (bits != 0);
  out.add("0x"sv);
  while (n > 0) out.add(digits[--n]);
}

template <class Line>
[[gnu::always_inline]] inline void quoted(Line& out, std::string_view bytes) {
  out.add('"');
  out.addShown(bytes);
  out.add('"');
}

template <class Line>
[[gnu::always_inline]] inline void name(Line& out, const TokenView& token) {
  if (token.nameNull) {
    out.add("(null)"sv);
  } else {
    out.addShown(token.name());
  }
}

// The value, `bytes` as token.value() measured it.
template <class Line>
[[gnu::always_inline]] inline void value(Line& out, const TokenView& token,
                                         std::string_view bytes) {
  if (token.valueNull) {
    out.add("(null)"sv);
  } else {
    quoted(out, bytes);
  }
}

template <class Line>
[[gnu::always_inline]] inline void made(Line& out, const TokenView& token, MarkupForm markup) {
  switch (token.kind) {
    case TSTR_TOK_ZONE: {
      const TstrWord marker = token.zoneMarker();
      out.add(marker == TSTR_ZONE_BEGIN ? "zone+ "sv
              : marker == TSTR_ZONE_END ? "zone- "sv
                                        : "zone? "sv);
      name(out, token);
      if ((static_cast<uintptr_t>(token.dataB) >> 16) != 0 || marker > TSTR_ZONE_END) {
        out.add(" dataB="sv);
        hexWord(out, token.dataB);
      }
      break;
    }
    case TSTR_TOK_ZONEATTR: {
      out.add("attr "sv);
      name(out, token);
      out.add('=');
      const std::string_view bytes = token.value();  // measured once
      value(out, token, bytes);
      if (!token.valueNull && token.dataC != static_cast<TstrWord>(bytes.size())) {
        out.add(" len=" + std::to_string(token.dataC));
      }
      break;
    }
    case TSTR_TOK_MARKUP:
      out.add("markup "sv);
      if (markup == MarkupForm::kQuoted) {
        quoted(out, token.text);
      } else {
        out.addShown(token.text);
      }
      break;
    case TSTR_TOK_TEXT:
      out.add("text "sv);
      quoted(out, token.text);
      if (!token.textIsDataB) out.add(" !dataB"sv);
      break;
    case TSTR_TOK_PARA:
      out.add("para"sv);
      break;
    case TSTR_TOK_SENT:
      out.add("sent"sv);
      break;
    case TSTR_TOK_FIELD:
      out.add("field "sv);
      name(out, token);
      out.add('=');
      value(out, token, token.value());
      if (token.fieldOverrides()) out.add(" override"sv);
      break;
    default:
      out.add("made " + std::to_string(token.kind));
      break;
  }
}

}  // namespace listing

/// Writes one token's line, without its line feed, e.g. `zone+ doc`,
/// `attr id="7"`, `text "A"`, `field title="A" override`, `eof`, `pass 300`.
/// Faults show: ` !dataB`, ` len=N`, ` dataB=0x..`, `zone?` for an end marker
/// other than 0 or 1, `(null)` for a null name or value, `made K` for a made
/// token of a kind the filter does not make, `pass 258` for a text token
/// passed on unconsumed.
///
/// `Line` has add(std::string_view), add(char) and addShown(std::string_view),
/// which adds bytes escaped as the line shows them.
template <class Line>
[[gnu::always_inline]] inline void writeListingLine(Line& out, const TokenView& token,
                                                    MarkupForm markup) {
  using namespace std::string_view_literals;
  if (token.made()) return listing::made(out, token, markup);
  if (token.isNull()) {
    out.add("null"sv);
  } else if (token.kind == TSTR_TOK_EOF) {
    out.add("eof"sv);
  } else if (token.kind == TSTR_TOK_EOD) {
    out.add("eod"sv);
  } else {
    out.add("pass " + std::to_string(token.kind));
  }
}

}  // namespace tstrhost

#endif  // HOST_LISTING_LINE_H
