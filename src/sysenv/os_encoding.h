// os_encoding.h - the platform's converters from a named character encoding
// to code points: the C library's iconv on POSIX, MultiByteToWideChar with
// the name's code page on Windows.
//
// A decoder answers one question: what the given bytes are when they are
// the whole input, starting in the encoding's initial state. The filter asks
// it while it builds the tables the parser reads a document with.
#ifndef SYSENV_OS_ENCODING_H
#define SYSENV_OS_ENCODING_H

#include <cstddef>
#include <cstdint>

/// A converter for one encoding; opaque.
struct OsDecoder;

/// What osDecode found.
enum OsDecodeResult : int32_t {
  kOsDecodeOne = 1,         // exactly one character
  kOsDecodeIncomplete = 0,  // the beginning of a character, not yet a whole one
  kOsDecodeInvalid = -1,    // no character, or more than one
  kOsDecodeShift = -2,      // consumed without a character: a change of state
};

/// Opens the converter for the encoding `name` (letter case ignored); null with
/// errno EINVAL when the platform does not know it, ENOMEM when memory runs
/// out. Counts as a heap allocation for fault injection.
OsDecoder* osDecoderOpen(const char* name);
/// Decodes `bytes[0..length)` as a whole input; sets `*codePoint` for kOsDecodeOne.
OsDecodeResult osDecode(OsDecoder* decoder, const uint8_t* bytes, size_t length,
                        uint32_t* codePoint);
/// Closes a converter from osDecoderOpen; nothing for null.
void osDecoderClose(OsDecoder* decoder);

#endif  // SYSENV_OS_ENCODING_H
