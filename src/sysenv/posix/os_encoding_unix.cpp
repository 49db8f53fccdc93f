// os_encoding_unix.cpp - decoders on POSIX: the C library's iconv, to UTF-32LE.
#include "sysenv/os_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "sysenv/os.h"
#include "sysenv/os_faults.h"

struct OsDecoder {
  iconv_t convert;
};

namespace {

const auto kNoConverter = reinterpret_cast<iconv_t>(-1);
constexpr size_t kIconvFailed = static_cast<size_t>(-1);
constexpr char kCodePoints[] = "UTF-32LE";
constexpr size_t kMaxUnits = 4;  // enough to tell one character from several

// Only names made of letters, digits and ".-_" reach the converter: the C
// library reads suffixes such as "//IGNORE" as options.
bool plainName(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  for (const char* at = name; *at != '\0'; ++at) {
    const char c = *at;
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

OsDecoder* osDecoderOpen(const char* name) {
  if (osHeapFaultFires()) {
    errno = ENOMEM;
    return nullptr;
  }
  if (!plainName(name)) {
    errno = EINVAL;
    return nullptr;
  }
  auto* decoder = static_cast<OsDecoder*>(osMalloc(sizeof(OsDecoder)));
  if (decoder == nullptr) return nullptr;
  decoder->convert = iconv_open(kCodePoints, name);
  if (decoder->convert == kNoConverter) {
    const int reason = errno;
    osFree(decoder);
    errno = reason;
    return nullptr;
  }
  return decoder;
}

OsDecodeResult osDecode(OsDecoder* decoder, const uint8_t* bytes, size_t length,
                        uint32_t* codePoint) {
  if (decoder == nullptr || bytes == nullptr || length == 0) return kOsDecodeInvalid;
  iconv(decoder->convert, nullptr, nullptr, nullptr, nullptr);  // the initial state
  unsigned char units[kMaxUnits * 4];
  // iconv's interface takes non-const input; it does not write it.
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
  size_t inLeft = length;
  char* out = reinterpret_cast<char*>(units);
  size_t outLeft = sizeof(units);
  if (iconv(decoder->convert, &in, &inLeft, &out, &outLeft) == kIconvFailed) {
    return errno == EINVAL ? kOsDecodeIncomplete : kOsDecodeInvalid;
  }
  // A converter may hold a character back to combine it with the next one.
  if (iconv(decoder->convert, nullptr, nullptr, &out, &outLeft) == kIconvFailed) {
    return kOsDecodeInvalid;
  }
  const size_t made = (sizeof(units) - outLeft) / 4;
  if (made == 0) return kOsDecodeShift;
  if (made != 1) return kOsDecodeInvalid;
  *codePoint = static_cast<uint32_t>(units[0]) | static_cast<uint32_t>(units[1]) << 8 |
               static_cast<uint32_t>(units[2]) << 16 | static_cast<uint32_t>(units[3]) << 24;
  return kOsDecodeOne;
}

void osDecoderClose(OsDecoder* decoder) {
  if (decoder == nullptr) return;
  iconv_close(decoder->convert);
  osFree(decoder);
}
