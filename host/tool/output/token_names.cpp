// token_names.cpp - kind names of tokens.
#include "token_names.h"

namespace fltxml {
namespace {

constexpr std::array<std::string_view, kTokenClasses> kClassNames = {
    "zone",  "attr", "markup", "text", "para", "sent",
    "field", "eof",  "eod",    "null", "pass", "made"};

}  // namespace

std::string_view className(TokenClass tokenClass) {
  return kClassNames[static_cast<std::size_t>(tokenClass)];
}

}  // namespace fltxml
