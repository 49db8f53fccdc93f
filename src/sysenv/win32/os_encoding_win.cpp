// os_encoding_win.cpp - decoders on Windows: MultiByteToWideChar with the
// code page that the encoding's name, or one of its registered aliases,
// stands for (letter case ignored).
#include "sysenv/os_encoding.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

#include "sysenv/os.h"
#include "sysenv/os_faults.h"

// How strictly a name reads its code page. A Windows code page is often a
// superset of the encoding a name stands for: CP949 of EUC-KR, GBK of GB2312,
// and most have a user-defined area in the Private Use Area. The standard
// names read only the standard's characters, as the C library has them; the
// code page's own names (CP949, GBK, CP932, ...) read the whole code page.
enum Reading : unsigned {
  kWholeCodePage = 0,
  kNoUserDefined = 1u << 0,  // a character in the Private Use Area is none
  kEucPairs = 1u << 1,       // a pair's bytes are both 0xA1 to 0xFE
  kEucJapanese = 1u << 2,    // EUC pairs, and 0x8E before a half-width katakana
  kEucControls = 1u << 3,    // 0x80 to 0x9F alone are the C1 controls (EUC-KR, EUC-JP)
  kJisRoman = 1u << 4,       // 0x5C and 0x7E are JIS X 0201's yen sign and overline
};

struct OsDecoder {
  UINT codePage;
  unsigned reading;
  CPINFO info;
};

namespace {

struct CodePageName {
  const char* name;
  UINT codePage;
  unsigned reading = kWholeCodePage;
};

constexpr unsigned kEucStandard = kNoUserDefined | kEucPairs;

// Names and aliases of the IANA character set registry (and the names the
// Windows code pages are known by) for the code pages that are tables of
// single bytes or of lead and trail bytes.
constexpr CodePageName kCodePageNames[] = {
    {"US-ASCII", 20127},
    {"ASCII", 20127},
    {"ANSI_X3.4-1968", 20127},
    {"csASCII", 20127},
    {"ISO-8859-1", 28591},
    {"ISO_8859-1", 28591},
    {"ISO8859-1", 28591},
    {"latin1", 28591},
    {"l1", 28591},
    {"csISOLatin1", 28591},
    {"ISO-8859-2", 28592},
    {"ISO_8859-2", 28592},
    {"ISO8859-2", 28592},
    {"latin2", 28592},
    {"l2", 28592},
    {"csISOLatin2", 28592},
    {"ISO-8859-3", 28593},
    {"ISO_8859-3", 28593},
    {"ISO8859-3", 28593},
    {"latin3", 28593},
    {"l3", 28593},
    {"csISOLatin3", 28593},
    {"ISO-8859-4", 28594},
    {"ISO_8859-4", 28594},
    {"ISO8859-4", 28594},
    {"latin4", 28594},
    {"l4", 28594},
    {"csISOLatin4", 28594},
    {"ISO-8859-5", 28595},
    {"ISO_8859-5", 28595},
    {"ISO8859-5", 28595},
    {"cyrillic", 28595},
    {"csISOLatinCyrillic", 28595},
    {"ISO-8859-6", 28596},
    {"ISO_8859-6", 28596},
    {"ISO8859-6", 28596},
    {"arabic", 28596},
    {"csISOLatinArabic", 28596},
    {"ISO-8859-7", 28597},
    {"ISO_8859-7", 28597},
    {"ISO8859-7", 28597},
    {"greek", 28597},
    {"greek8", 28597},
    {"csISOLatinGreek", 28597},
    {"ISO-8859-8", 28598},
    {"ISO_8859-8", 28598},
    {"ISO8859-8", 28598},
    {"hebrew", 28598},
    {"csISOLatinHebrew", 28598},
    {"ISO-8859-9", 28599},
    {"ISO_8859-9", 28599},
    {"ISO8859-9", 28599},
    {"latin5", 28599},
    {"l5", 28599},
    {"csISOLatin5", 28599},
    {"ISO-8859-13", 28603},
    {"ISO_8859-13", 28603},
    {"ISO8859-13", 28603},
    {"latin7", 28603},
    {"ISO-8859-15", 28605},
    {"ISO_8859-15", 28605},
    {"ISO8859-15", 28605},
    {"latin-9", 28605},
    {"latin9", 28605},
    {"windows-1250", 1250},
    {"cp1250", 1250},
    {"windows-1251", 1251},
    {"cp1251", 1251},
    {"windows-1252", 1252},
    {"cp1252", 1252},
    {"windows-1253", 1253},
    {"cp1253", 1253},
    {"windows-1254", 1254},
    {"cp1254", 1254},
    {"windows-1255", 1255},
    {"cp1255", 1255},
    {"windows-1256", 1256},
    {"cp1256", 1256},
    {"windows-1257", 1257},
    {"cp1257", 1257},
    {"windows-1258", 1258},
    {"cp1258", 1258},
    {"KOI8-R", 20866},
    {"csKOI8R", 20866},
    {"KOI8-U", 21866},
    {"IBM437", 437},
    {"cp437", 437},
    {"437", 437},
    {"csPC8CodePage437", 437},
    {"IBM737", 737},
    {"cp737", 737},
    {"IBM775", 775},
    {"cp775", 775},
    {"IBM850", 850},
    {"cp850", 850},
    {"850", 850},
    {"csPC850Multilingual", 850},
    {"IBM852", 852},
    {"cp852", 852},
    {"852", 852},
    {"IBM855", 855},
    {"cp855", 855},
    {"IBM857", 857},
    {"cp857", 857},
    {"IBM860", 860},
    {"cp860", 860},
    {"IBM861", 861},
    {"cp861", 861},
    {"IBM862", 862},
    {"cp862", 862},
    {"IBM863", 863},
    {"cp863", 863},
    {"IBM864", 864},
    {"cp864", 864},
    {"IBM865", 865},
    {"cp865", 865},
    {"IBM866", 866},
    {"cp866", 866},
    {"866", 866},
    {"IBM869", 869},
    {"cp869", 869},
    {"macintosh", 10000},
    {"mac", 10000},
    {"csMacintosh", 10000},
    {"MacRoman", 10000},
    {"x-mac-roman", 10000},
    {"x-mac-cyrillic", 10007},
    {"MacCyrillic", 10007},
    {"TIS-620", 874},
    {"windows-874", 874},
    {"cp874", 874},
    {"Shift_JIS", 932, kNoUserDefined | kJisRoman},
    {"MS_Kanji", 932, kNoUserDefined | kJisRoman},
    {"csShiftJIS", 932, kNoUserDefined | kJisRoman},
    {"SJIS", 932, kNoUserDefined | kJisRoman},
    {"Windows-31J", 932},
    {"csWindows31J", 932},
    {"CP932", 932},
    {"EUC-JP", 20932, kNoUserDefined | kEucJapanese | kEucControls},
    {"csEUCPkdFmtJapanese", 20932, kNoUserDefined | kEucJapanese | kEucControls},
    {"Extended_UNIX_Code_Packed_Format_for_Japanese", 20932,
     kNoUserDefined | kEucJapanese | kEucControls},
    {"EUC-KR", 949, kEucStandard | kEucControls},
    {"csEUCKR", 949, kEucStandard | kEucControls},
    {"CP949", 949},
    {"UHC", 949},
    {"KS_C_5601-1987", 949},
    {"KS_C_5601-1989", 949},
    {"KSC_5601", 949},
    {"korean", 949},
    {"GB2312", 936, kEucStandard},
    {"csGB2312", 936, kEucStandard},
    {"GBK", 936},
    {"CP936", 936},
    {"MS936", 936},
    {"windows-936", 936},
    {"EUC-CN", 936, kEucStandard},
    {"Big5", 950, kNoUserDefined},
    {"csBig5", 950, kNoUserDefined},
    {"CP950", 950},
    {"Johab", 1361},
    {"CP1361", 1361},
};

bool sameName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (fold(*a) != fold(*b)) return false;
    if (*a == '\0') return true;
  }
}

constexpr UINT kIsoLatinFirst = 28591;  // ISO-8859-1 to -15: their 0x80 to 0x9F are the C1 controls
constexpr UINT kIsoLatinLast = 28605;
constexpr uint8_t kEucFirst = 0xA1;
constexpr uint8_t kEucLast = 0xFE;
constexpr uint8_t kEucSingleShift2 = 0x8E;  // EUC-JP: a half-width katakana follows
constexpr uint8_t kEucSingleShift3 = 0x8F;  // EUC-JP: JIS X 0212, which code page 20932 lacks
constexpr uint32_t kPrivateUseFirst = 0xE000;
constexpr uint32_t kPrivateUseLast = 0xF8FF;

bool leadByte(const OsDecoder* decoder, uint8_t byte) {
  return decoder->info.MaxCharSize > 1 && IsDBCSLeadByteEx(decoder->codePage, byte) != 0;
}

bool eucByte(uint8_t byte) { return byte >= kEucFirst && byte <= kEucLast; }

// Whether the name's reading refuses these bytes before the code page is asked.
bool refusedBytes(const OsDecoder* decoder, const uint8_t* bytes, size_t length) {
  const unsigned reading = decoder->reading;
  if (length == 1) {
    return (reading & kEucJapanese) != 0 && bytes[0] == kEucSingleShift3;
  }
  if ((reading & kEucJapanese) != 0 && bytes[0] == kEucSingleShift2) return !eucByte(bytes[1]);
  return (reading & (kEucPairs | kEucJapanese)) != 0 && (!eucByte(bytes[0]) || !eucByte(bytes[1]));
}

// JIS X 0201 Roman, as Shift_JIS has it (and the C library reads it): the
// yen sign and the overline where ASCII has the backslash and the tilde.
bool jisRoman(const OsDecoder* decoder, const uint8_t* bytes, size_t length, uint32_t* codePoint) {
  constexpr uint32_t kYenSign = 0x00A5;
  constexpr uint32_t kOverline = 0x203E;
  if ((decoder->reading & kJisRoman) == 0 || length != 1) return false;
  if (bytes[0] != '\\' && bytes[0] != '~') return false;
  *codePoint = bytes[0] == '\\' ? kYenSign : kOverline;
  return true;
}

// Whether the bytes are a C1 control alone, as the C library reads EUC-KR and
// EUC-JP (where the code page would take most of them for lead bytes).
bool eucControl(const OsDecoder* decoder, const uint8_t* bytes, size_t length) {
  if ((decoder->reading & kEucControls) == 0 || length != 1) return false;
  if (bytes[0] < 0x80 || bytes[0] > 0x9F) return false;
  const bool singleShift = bytes[0] == kEucSingleShift2 || bytes[0] == kEucSingleShift3;
  return (decoder->reading & kEucJapanese) == 0 || !singleShift;
}

// Whether the code page's answer is no character of the encoding: a byte it
// leaves undefined and passes on as the C1 control of the same value (the C
// library has no character there), or a user-defined character.
bool refusedCharacter(const OsDecoder* decoder, const uint8_t* bytes, size_t length,
                      uint32_t codePoint) {
  const bool isoLatin = decoder->codePage >= kIsoLatinFirst && decoder->codePage <= kIsoLatinLast;
  if (length == 1 && bytes[0] >= 0x80 && bytes[0] <= 0x9F && codePoint == bytes[0] && !isoLatin) {
    return true;
  }
  return (decoder->reading & kNoUserDefined) != 0 && codePoint >= kPrivateUseFirst &&
         codePoint <= kPrivateUseLast;
}

}  // namespace

OsDecoder* osDecoderOpen(const char* name) {
  if (osHeapFaultFires()) {
    errno = ENOMEM;
    return nullptr;
  }
  UINT codePage = 0;
  unsigned reading = kWholeCodePage;
  for (const CodePageName& entry : kCodePageNames) {
    if (name != nullptr && sameName(name, entry.name)) {
      codePage = entry.codePage;
      reading = entry.reading;
      break;
    }
  }
  CPINFO info{};
  // Only tables of single bytes or of lead and trail bytes.
  if (codePage == 0 || GetCPInfo(codePage, &info) == 0 || info.MaxCharSize > 2) {
    errno = EINVAL;
    return nullptr;
  }
  auto* decoder = static_cast<OsDecoder*>(osMalloc(sizeof(OsDecoder)));
  if (decoder == nullptr) return nullptr;
  decoder->codePage = codePage;
  decoder->reading = reading;
  decoder->info = info;
  return decoder;
}

OsDecodeResult osDecode(OsDecoder* decoder, const uint8_t* bytes, size_t length,
                        uint32_t* codePoint) {
  if (decoder == nullptr || bytes == nullptr || length == 0 || length > 2) {
    return kOsDecodeInvalid;
  }
  if (refusedBytes(decoder, bytes, length)) return kOsDecodeInvalid;
  if (jisRoman(decoder, bytes, length, codePoint)) return kOsDecodeOne;
  if (eucControl(decoder, bytes, length)) {
    *codePoint = bytes[0];
    return kOsDecodeOne;
  }
  if (length == 1 && leadByte(decoder, bytes[0])) return kOsDecodeIncomplete;
  if (length == 2 && !leadByte(decoder, bytes[0])) return kOsDecodeInvalid;
  WCHAR units[2];
  const int made =
      MultiByteToWideChar(decoder->codePage, MB_ERR_INVALID_CHARS,
                          reinterpret_cast<const char*>(bytes), static_cast<int>(length), units, 2);
  uint32_t found = 0;
  if (made == 1) {
    found = units[0];
  } else if (made == 2 && units[0] >= 0xD800 && units[0] < 0xDC00 && units[1] >= 0xDC00 &&
             units[1] < 0xE000) {
    found = 0x10000 + ((static_cast<uint32_t>(units[0]) - 0xD800) << 10) +
            (static_cast<uint32_t>(units[1]) - 0xDC00);
  } else {
    return kOsDecodeInvalid;
  }
  if (refusedCharacter(decoder, bytes, length, found)) return kOsDecodeInvalid;
  *codePoint = found;
  return kOsDecodeOne;
}

void osDecoderClose(OsDecoder* decoder) { osFree(decoder); }
