// reference_encoding.h - an unknown-encoding handler for the tests' own expat,
// straight from the platform's converter, so that expat's verdict on a
// document in any encoding can be compared with the filter's.
#ifndef TESTS_MODULE_SUPPORT_REFERENCE_ENCODING_H
#define TESTS_MODULE_SUPPORT_REFERENCE_ENCODING_H

#include <expat.h>

#include <cstdint>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace convtest {

/// The code point of `bytes[0..length)` when they are exactly one character, else -1.
inline int referenceDecode(const std::string& name, const char* bytes, std::size_t length) {
#ifdef _WIN32
  // The code pages of the conformance suite's other encodings.
  const UINT codePage = CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name.c_str(), -1,
                                       "Shift_JIS", -1) == CSTR_EQUAL
                            ? 932
                        : CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name.c_str(), -1,
                                         "EUC-JP", -1) == CSTR_EQUAL
                            ? 20932
                            : 0;
  if (codePage == 0 || (length == 1 && IsDBCSLeadByteEx(codePage, static_cast<BYTE>(*bytes)))) {
    return -1;
  }
  WCHAR unit[2];
  const int made =
      MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(length), unit, 2);
  return made == 1 ? unit[0] : -1;
#else
  iconv_t convert = iconv_open("UTF-32LE", name.c_str());
  if (convert == reinterpret_cast<iconv_t>(-1)) return -1;
  char* in = const_cast<char*>(bytes);
  std::size_t inLeft = length;
  unsigned char out[16];
  char* outAt = reinterpret_cast<char*>(out);
  std::size_t outLeft = sizeof(out);
  const bool whole =
      iconv(convert, &in, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1) &&
      iconv(convert, nullptr, nullptr, &outAt, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(convert);
  if (!whole || sizeof(out) - outLeft != 4) return -1;
  const uint32_t c = out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24;
  return c > 0xFFFF ? -1 : static_cast<int>(c);
#endif
}

struct ReferenceEncoding {
  std::string name;
  int map[256];
};

inline int XMLCALL referenceConvert(void* data, const char* bytes) {
  const auto* encoding = static_cast<const ReferenceEncoding*>(data);
  return referenceDecode(
      encoding->name, bytes,
      static_cast<std::size_t>(-encoding->map[static_cast<unsigned char>(*bytes)]));
}

inline void XMLCALL referenceRelease(void* data) { delete static_cast<ReferenceEncoding*>(data); }

/// The handler: single bytes as the converter reads them; a byte that is no
/// character alone begins characters of the first length from 2 to 4 that
/// one of a few continuations completes.
inline int XMLCALL referenceEncodingHandler(void*, const XML_Char* name, XML_Encoding* info) {
  auto* encoding = new ReferenceEncoding{name, {}};
  for (int byte = 0; byte < 256; ++byte) {
    const char one[1] = {static_cast<char>(byte)};
    encoding->map[byte] = referenceDecode(encoding->name, one, 1);
    if (encoding->map[byte] >= 0) continue;
    for (std::size_t length = 2; length <= 4 && encoding->map[byte] < 0; ++length) {
      for (int trail = 0x40; trail < 0xFF; ++trail) {
        const char sequence[4] = {static_cast<char>(byte), static_cast<char>(trail),
                                  static_cast<char>(0xA1), static_cast<char>(0xA1)};
        if (referenceDecode(encoding->name, sequence, length) >= 0) {
          encoding->map[byte] = -static_cast<int>(length);
          break;
        }
      }
    }
  }
  std::copy(std::begin(encoding->map), std::end(encoding->map), info->map);
  info->data = encoding;
  info->convert = referenceConvert;
  info->release = referenceRelease;
  return XML_STATUS_OK;
}

}  // namespace convtest

#endif  // TESTS_MODULE_SUPPORT_REFERENCE_ENCODING_H
