// CDATA text through the entity resolver, checkEntityRef, called directly on
// a context whose driver takes every report.
//
// Checks: the result is 0 or -2; a result is NUL-terminated at its length
// and never longer than the text (no replacement is longer than the
// reference it replaces); text without "&" comes back unchanged; every
// report fits msgBuf; every counted block comes back.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "convert/convert.h"
#include "fuzz_support.h"

namespace {

int checkReport(void* /*arg*/, int32_t level, const char* message) {
  fuzz::check(message != nullptr, "a report without message");
  fuzz::check(level == TSTR_LEVEL_ERROR || level == TSTR_LEVEL_ENTITY, "a report of another level");
  fuzz::check(std::strlen(message) < kMsgBufSize, "a report longer than msgBuf");
  return 0;
}

struct Fixture {
  xmlCbs* context = nullptr;
  FilterDriver driver{&checkReport, &driver};
  int32_t baseline = 0;

  Fixture() {
    fuzz::check(xmlCbsCreate(&context) == 0, "no context");
    context->driver = &driver;
    baseline = context->allocCount;
  }
  ~Fixture() { xmlCbsFree(context); }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& f = fixture();
  const char* text = reinterpret_cast<const char*>(data);
  char* result = nullptr;
  size_t length = 0;
  const int16_t status = checkEntityRef(f.context, size == 0 ? "" : text, size, &result, &length);
  fuzz::check(status == 0 || status == -2, "checkEntityRef returned " + std::to_string(status));
  if (status == 0) {
    fuzz::check(result != nullptr && result[length] == '\0', "result not NUL-terminated");
    fuzz::check(length <= size, "result longer than the text");
    if (std::memchr(text, '&', size) == nullptr) {
      fuzz::check(std::string_view(result, length) == std::string_view(text, size),
                  "text without references changed");
    }
    xmlCbsMemFree(f.context, result);
  } else {
    fuzz::check(result == nullptr, "a result after a failure");
  }
  fuzz::check(f.context->allocCount == f.baseline, "counted blocks left by the resolver");
  fuzz::check(f.context->msgBuf[0] == '\0', "msgBuf not emptied after a report");
  return 0;
}
