// output.cpp - the choice of output form; the listing is the host library's.
#include "output.h"

#include "render.h"

namespace fltxml {

std::string formatDocument(const DocumentResult& result, OutputForm form, bool header) {
  switch (form) {
    case OutputForm::kJson:
      return formatJsonLines(result);
    case OutputForm::kOutline:
      return (header ? "== " + result.name + "\n" : std::string()) + formatOutline(result);
    case OutputForm::kListing:
      break;
  }
  return (header ? "== " + result.name + "\n" : std::string()) +
         tstrhost::renderTokens(result.tokens);
}

}  // namespace fltxml
