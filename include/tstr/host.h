/*
 * host.h - the token-stream driver interface between a host indexing engine
 * and the flt_xml filter module.
 *
 * Records are sequences of words; on a 32-bit build a word is 32 bits, on a
 * 64-bit build it is pointer-sized. The module exports one function,
 * flt_xml, which hands out the driver table; every other entry is reached
 * through that table.
 */
#ifndef TSTR_HOST_H
#define TSTR_HOST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The calling convention of every entry and callback: the C convention
   (__cdecl) on 32-bit Windows, whatever default the host compiles with;
   elsewhere the platform has only the one. */
#if defined(_WIN32) && !defined(_WIN64)
#define TSTR_CALL __cdecl
#else
#define TSTR_CALL
#endif

typedef intptr_t TstrWord; /* one word of a host record */

typedef struct TstrToken { /* 40 bytes on a 32-bit build */
  TstrWord owner;          /* handle (self) of the stream that made it */
  TstrWord reserved1;
  char* text;
  uint32_t textLen;
  uint32_t reserved2;
  uint8_t flags;
  uint8_t reserved3;
  int16_t kind;
  TstrWord dataA, dataB, dataC, dataD; /* pointers or numbers, by kind */
} TstrToken;

typedef struct TstrStreamOps {
  void* slot0; /* not called */
  int16_t(TSTR_CALL* getToken)(TstrWord self, TstrToken** next);
  void(TSTR_CALL* freeToken)(TstrToken* token);
  int(TSTR_CALL* putToken)(TstrWord self, TstrToken* token); /* result ignored */
} TstrStreamOps;

typedef int(TSTR_CALL* TstrErrFunc)(void* arg, int32_t level, const char* message);

/* Token kinds. Read: EOF, LINE, TEXT, FILE, EOD. Made: TEXT, PARA, SENT,
   MARKUP, FIELD, ZONE, ZONEATTR. */
enum {
  TSTR_TOK_EOF = -1,      /* end of input; a null token counts as this */
  TSTR_TOK_LINE = 257,    /* text: bytes, textLen: length or 0 (NUL-terminated) */
  TSTR_TOK_TEXT = 258,    /* read: dataB bytes, dataA length; made: also text/textLen */
  TSTR_TOK_FILE = 296,    /* dataA path, dataB start offset, dataC byte count */
  TSTR_TOK_EOD = 299,     /* end of the document */
  TSTR_TOK_PARA = 301,    /* paragraph break */
  TSTR_TOK_SENT = 302,    /* sentence break */
  TSTR_TOK_MARKUP = 309,  /* text, textLen: markup text */
  TSTR_TOK_FIELD = 340,   /* dataA name, dataD value; flags 4 unless override */
  TSTR_TOK_ZONE = 341,    /* dataA name; low 16 bits of dataB: 0 begin, 1 end */
  TSTR_TOK_ZONEATTR = 342 /* dataA name, dataD value, dataC value length */
};

/* Value in TstrToken.flags of a field whose rule is not marked "override". */
enum { TSTR_FIELD_FLAG_NO_OVERRIDE = 4 };

/* Zone token end marker in the low 16 bits of dataB. */
enum { TSTR_ZONE_BEGIN = 0, TSTR_ZONE_END = 1 };

/* Statuses returned by the entries. TstrNew alone returns 1 on success. */
enum {
  TSTR_STATUS_OK = 0,
  TSTR_STATUS_NEW_OK = 1,
  TSTR_STATUS_BAD_ARG = -2, /* bad or missing argument, refused, parse error */
  TSTR_STATUS_NO_MEMORY = -22,
  TSTR_STATUS_FILE_ERROR = -145 /* a file could not be opened, positioned or read */
};

/* Error callback levels. */
enum { TSTR_LEVEL_ERROR = 2, TSTR_LEVEL_ENTITY = 4 };

/* Host stream object: TstrWord[8]. */
enum {
  TSTR_STREAM_WORDS = 8,
  TSTR_STREAM_PRIVATE = 3, /* the filter's record, set by TstrNew */
  TSTR_STREAM_OPS = 4,     /* const TstrStreamOps * */
  TSTR_STREAM_SELF = 5,    /* handle passed to the ops */
  TSTR_STREAM_DRIVER = 7   /* the driver that DriverNew made */
};

/* Init record: TstrWord[17]; words 2 and 3 are kept, 7 names the style
   directory (const char *), 16 is the open mode for files named by tokens. */
enum {
  TSTR_INIT_WORDS = 17,
  TSTR_INIT_WORD2 = 2,
  TSTR_INIT_WORD3 = 3,
  TSTR_INIT_STYLE_PATH = 7,
  TSTR_INIT_OPEN_MODE = 16
};

/* Capabilities record: TstrWord[2]; the filter writes word 1. */
enum { TSTR_CAPS_WORDS = 2, TSTR_CAPS_VALUE = 1, TSTR_CAPS_FILTER = 7 };

/* Driver table: 20 words. Words 0 and 1 point to "TstrIOFilter" and
   "Multithreading", word 2 holds 2, words 3 to 18 are eight pairs of an
   entry name and its function, word 19 is null. */
enum {
  TSTR_TABLE_WORDS = 20,
  TSTR_TABLE_KIND = 0,
  TSTR_TABLE_THREADING = 1,
  TSTR_TABLE_VERSION = 2,
  TSTR_TABLE_FIRST_ENTRY = 3,
  TSTR_TABLE_ENTRIES = 8,
  TSTR_TABLE_VERSION_VALUE = 2
};

/* The texts of the driver table: words 0 and 1, then the entry names of the
   pairs, in table order. A host finds each entry by comparing these names. */
#define TSTR_DRIVER_KIND "TstrIOFilter"
#define TSTR_DRIVER_THREADING "Multithreading"
#define TSTR_ENTRY_DRIVER_NEW "DriverNew"
#define TSTR_ENTRY_DRIVER_FREE "DriverFree"
#define TSTR_ENTRY_NEW "TstrNew"
#define TSTR_ENTRY_INIT "TstrInit"
#define TSTR_ENTRY_SERVICE "TstrService"
#define TSTR_ENTRY_TOKEN_FREE "TstrTokenFree"
#define TSTR_ENTRY_FREE "TstrFree"
#define TSTR_ENTRY_CAPABILITIES "TstrCapabilities"

/* The name of the module's one exported function. */
#define TSTR_TABLE_SYMBOL "flt_xml"

/* Option list keys (const char *const[], key/value pairs, null key ends). */
#define TSTR_OPTION_ERRFUNC "ERRFUNC" /* value: a TstrErrFunc */
#define TSTR_OPTION_ERRARG "ERRARG"   /* value: the callback's first argument */

/* Entry types, as found in the driver table. */
typedef int16_t(TSTR_CALL* TstrDriverNewFn)(void** driver, void* unused1, void* unused2,
                                            const char* const* options);
typedef int16_t(TSTR_CALL* TstrDriverFreeFn)(void* driver);
typedef int16_t(TSTR_CALL* TstrNewFn)(TstrWord* stream);
typedef int16_t(TSTR_CALL* TstrInitFn)(TstrWord* stream, const TstrWord* init);
typedef int16_t(TSTR_CALL* TstrServiceFn)(TstrWord* stream);
typedef int16_t(TSTR_CALL* TstrTokenFreeFn)(TstrWord* stream, TstrToken* token);
typedef void(TSTR_CALL* TstrFreeFn)(TstrWord* stream);
typedef int16_t(TSTR_CALL* TstrCapabilitiesFn)(TstrWord* stream, TstrWord* caps);

/* The one exported function: stores the address of the driver table. Its
   type, and the pointer type it is found by with dlsym(TSTR_TABLE_SYMBOL). */
typedef int16_t(TSTR_CALL TstrTableEntry)(const void** table);
typedef TstrTableEntry* TstrTableFn;

/* The one exported symbol, declared by its type. */
TstrTableEntry flt_xml;

#ifdef __cplusplus
}
#endif

#endif /* TSTR_HOST_H */
