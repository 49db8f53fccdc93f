// status.h - token kinds and statuses of the filter, named once.
#ifndef CORE_STATUS_H
#define CORE_STATUS_H

#include <cstdint>

#include "tstr/host.h"

// Token kinds (the `kind` field of TstrToken).
inline constexpr int16_t TOK_EOF = TSTR_TOK_EOF;
inline constexpr int16_t TOK_LINE = TSTR_TOK_LINE;
inline constexpr int16_t TOK_TEXT = TSTR_TOK_TEXT;
inline constexpr int16_t TOK_FILE = TSTR_TOK_FILE;
inline constexpr int16_t TOK_EOD = TSTR_TOK_EOD;
inline constexpr int16_t TOK_PARA = TSTR_TOK_PARA;
inline constexpr int16_t TOK_SENT = TSTR_TOK_SENT;
inline constexpr int16_t TOK_MARKUP = TSTR_TOK_MARKUP;
inline constexpr int16_t TOK_FIELD = TSTR_TOK_FIELD;
inline constexpr int16_t TOK_ZONE = TSTR_TOK_ZONE;
inline constexpr int16_t TOK_ZONEATTR = TSTR_TOK_ZONEATTR;

// Statuses. Functions return 16-bit signed statuses; TstrNew alone returns 1.
inline constexpr int16_t kStatusOk = TSTR_STATUS_OK;
inline constexpr int16_t kStatusNewOk = TSTR_STATUS_NEW_OK;
inline constexpr int16_t kStatusBadArg = TSTR_STATUS_BAD_ARG;
inline constexpr int16_t kStatusNoMemory = TSTR_STATUS_NO_MEMORY;
inline constexpr int16_t kStatusFileError = TSTR_STATUS_FILE_ERROR;

// Error callback levels.
inline constexpr int32_t kLevelError = TSTR_LEVEL_ERROR;
inline constexpr int32_t kLevelEntity = TSTR_LEVEL_ENTITY;

// Flags and markers in made tokens.
inline constexpr uint8_t kFieldFlagNoOverride = TSTR_FIELD_FLAG_NO_OVERRIDE;
inline constexpr int16_t kZoneBegin = TSTR_ZONE_BEGIN;
inline constexpr int16_t kZoneEnd = TSTR_ZONE_END;

// Value that TstrCapabilities stores in word 1 of the capabilities record.
inline constexpr TstrWord kCapabilities = TSTR_CAPS_FILTER;

#endif  // CORE_STATUS_H
