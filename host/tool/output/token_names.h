// token_names.h - the short name of each token kind, as the listing, the JSON
// output, the counts and the summary write it.
#ifndef HOST_TOOL_TOKEN_NAMES_H
#define HOST_TOOL_TOKEN_NAMES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "made_tally.h"
#include "token_view.h"

namespace fltxml {

/// Token classes in the order a document makes them, then the ends and the rest.
enum class TokenClass : std::size_t {
  kZone,
  kAttr,
  kMarkup,
  kText,
  kPara,
  kSent,
  kField,  // made by the filter
  kEof,
  kEod,
  kNull,  // the end passed back
  kPass,  // another upstream token
  kMade,  // a made kind the filter never makes
  kCount
};

inline constexpr std::size_t kTokenClasses = static_cast<std::size_t>(TokenClass::kCount);
/// Classes that documents make, in the order the counts show them.
inline constexpr std::size_t kMadeClasses = static_cast<std::size_t>(TokenClass::kEof);

/// "zone", "attr", "markup", "text", "para", "sent", "field", "eof", "eod",
/// "null", "pass", "made".
std::string_view className(TokenClass tokenClass);

/// The class of a token of `kind` that the filter made (inline: counted for
/// every token).
inline TokenClass madeClassOf(int16_t kind) {
  switch (kind) {
    case TSTR_TOK_ZONE:
      return TokenClass::kZone;
    case TSTR_TOK_ZONEATTR:
      return TokenClass::kAttr;
    case TSTR_TOK_MARKUP:
      return TokenClass::kMarkup;
    case TSTR_TOK_TEXT:
      return TokenClass::kText;
    case TSTR_TOK_PARA:
      return TokenClass::kPara;
    case TSTR_TOK_SENT:
      return TokenClass::kSent;
    case TSTR_TOK_FIELD:
      return TokenClass::kField;
    default:
      return TokenClass::kMade;
  }
}

/// The class of a token.
inline TokenClass classOf(const tstrhost::TokenView& token) {
  if (token.isNull()) return TokenClass::kNull;
  if (token.made()) return madeClassOf(token.kind);
  switch (token.kind) {
    case TSTR_TOK_EOF:
      return TokenClass::kEof;
    case TSTR_TOK_EOD:
      return TokenClass::kEod;
    default:
      return TokenClass::kPass;
  }
}

/// The name of a token's class.
inline std::string_view kindName(const tstrhost::TokenView& token) {
  return className(classOf(token));
}

/// Tokens by class.
struct TokenCounts {
  std::array<uint64_t, kTokenClasses> byClass{};

  void add(const tstrhost::TokenView& token) {
    ++byClass[static_cast<std::size_t>(classOf(token))];
  }
  /// The tokens a stream's filter made, each as add() counts it.
  void addMade(const tstrhost::MadeTally& made) {
    made.forEach([this](int16_t kind, uint64_t count) {
      byClass[static_cast<std::size_t>(madeClassOf(kind))] += count;
    });
  }
  void add(const TokenCounts& other) {
    for (std::size_t i = 0; i < kTokenClasses; ++i) byClass[i] += other.byClass[i];
  }
  uint64_t total() const {
    uint64_t sum = 0;
    for (uint64_t count : byClass) sum += count;
    return sum;
  }
};

}  // namespace fltxml

#endif  // HOST_TOOL_TOKEN_NAMES_H
