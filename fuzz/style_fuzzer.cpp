// style.xml bytes, then a fixed document converted under whatever they gave.
//
// Checks: the load ends in 0 or -2; a load that gives no rules leaves no
// counted block behind; the document converts completely, its zones nest,
// and its counted blocks all come back.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "hardening/support/documents.h"

namespace {

struct Fixture {
  fuzz::ScratchDir dir;
  tstrhost::Driver driver{fuzz::linkedModule()};
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& f = fixture();
  f.dir.write("style.xml", std::string_view(reinterpret_cast<const char*>(data), size));
  tstrhost::Stream stream(fuzz::linkedModule(), f.driver);
  f.driver.clearErrors();
  const int16_t loaded = stream.init(f.dir.path().string().c_str());
  fuzz::check(loaded == 0 || loaded == -2, "style load returned " + std::to_string(loaded));
  xmlCbs* context = fuzz::contextOf(stream);
  fuzz::check(context->parser == nullptr && context->zoneStack == nullptr &&
                  context->zoneDepth == 0 && context->status == 0,
              "the load left document state behind");
  if (context->styleRules == nullptr) {
    fuzz::check(context->stylePath == nullptr, "stylePath kept without rules");
    fuzz::check(context->allocCount == 1, "a failed load left counted blocks");
  }
  const int32_t withRules = context->allocCount;

  stream.script(tstrhost::deliverWhole(hardening::kRichDocument));
  fuzz::check(stream.service() == 0, "the fixed document did not convert");
  fuzz::checkZonesNest(stream.tokens());
  fuzz::checkTokenFrees(stream, 0);
  fuzz::check(context->allocCount == withRules, "counted blocks left after the document");
  fuzz::check(stream.ledgerProblems().empty(), stream.ledgerProblems());
  return 0;
}
