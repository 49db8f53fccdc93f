/*
 * host.c - a minimal host for the flt_xml filter module, in plain C99.
 *
 * It loads the module, makes one driver and one stream, initialises the
 * stream with a style directory, converts one XML file (delivered whole as
 * one text token, then the end of input) and prints every token that reaches
 * the stream behind, one a line, in the listing form of fltxml.
 *
 *   host FILE [STYLE_DIR]
 *
 * The module is FLT_XML_MODULE_PATH, which the build takes from the CMake
 * package (flt_xml_MODULE) or from pkg-config (--variable=module flt_xml).
 */
#define _POSIX_C_SOURCE 200809L
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tstr/host.h"

#define SELF 1 /* this stream's handle for the ops */

static TstrToken input[2]; /* the document as one text token, then the end */
static int inputsGiven;
static TstrWord stream[TSTR_STREAM_WORDS];
static TstrTokenFreeFn tokenFree;

static int16_t getToken(TstrWord self, TstrToken** next) {
  (void)self;
  *next = inputsGiven < 2 ? &input[inputsGiven++] : NULL;
  return TSTR_STATUS_OK;
}

static void freeToken(TstrToken* token) { (void)token; /* ours are static */ }

/* Escapes as fltxml --ascii does: \\ \" \n \r \t, other control bytes and 0x7f up as \xHH. */
static void put(const char* bytes, size_t length) {
  size_t i;
  for (i = 0; i < length; ++i) {
    unsigned char c = (unsigned char)bytes[i];
    if (c == '\\' || c == '"')
      printf("\\%c", c);
    else if (c == '\n')
      fputs("\\n", stdout);
    else if (c == '\r')
      fputs("\\r", stdout);
    else if (c == '\t')
      fputs("\\t", stdout);
    else if (c < 0x20 || c >= 0x7f)
      printf("\\x%02x", c);
    else
      putchar(c);
  }
}

static void putText(const char* text) { put(text, strlen(text)); }

static int putToken(TstrWord self, TstrToken* token) {
  const char* name = token ? (const char*)token->dataA : NULL;
  (void)self;
  if (token == NULL) {
    puts("null");
    return 0;
  }
  switch (token->kind) {
    case TSTR_TOK_ZONE:
      fputs((token->dataB & 0xffff) == TSTR_ZONE_END ? "zone- " : "zone+ ", stdout);
      putText(name);
      break;
    case TSTR_TOK_ZONEATTR:
      fputs("attr ", stdout);
      putText(name);
      fputs("=\"", stdout);
      put((const char*)token->dataD, (size_t)token->dataC);
      putchar('"');
      break;
    case TSTR_TOK_MARKUP:
      fputs("markup \"", stdout);
      put(token->text, token->textLen);
      putchar('"');
      break;
    case TSTR_TOK_TEXT:
      fputs("text \"", stdout);
      put(token->text, token->textLen);
      putchar('"');
      break;
    case TSTR_TOK_PARA:
      fputs("para", stdout);
      break;
    case TSTR_TOK_SENT:
      fputs("sent", stdout);
      break;
    case TSTR_TOK_FIELD:
      fputs("field ", stdout);
      putText(name);
      fputs("=\"", stdout);
      putText((const char*)token->dataD);
      putchar('"');
      if (!(token->flags & TSTR_FIELD_FLAG_NO_OVERRIDE)) fputs(" override", stdout);
      break;
    case TSTR_TOK_EOF:
      fputs("eof", stdout);
      break;
    case TSTR_TOK_EOD:
      fputs("eod", stdout);
      break;
    default:
      printf("pass %d", token->kind);
      break;
  }
  putchar('\n');
  /* Tokens the filter made are the host's now and go back through
     TstrTokenFree; the end token is our own. */
  if (token != &input[0] && token != &input[1]) tokenFree(stream, token);
  return 0;
}

static int onError(void* arg, int32_t level, const char* message) {
  fprintf(stderr, "%s: level %ld: %s\n", (const char*)arg, (long)level, message);
  return 0;
}

/* The function of the table pair named `name`, or 0. */
static TstrWord entry(const TstrWord* table, const char* name) {
  int word;
  for (word = TSTR_TABLE_FIRST_ENTRY; word + 1 < TSTR_TABLE_WORDS && table[word]; word += 2)
    if (strcmp((const char*)table[word], name) == 0) return table[word + 1];
  return 0;
}

static char* readFile(const char* path, long* length) {
  FILE* file = fopen(path, "rb");
  char* bytes = NULL;
  if (file && fseek(file, 0, SEEK_END) == 0 && (*length = ftell(file)) >= 0 &&
      fseek(file, 0, SEEK_SET) == 0 && (bytes = malloc((size_t)*length + 1)) != NULL &&
      fread(bytes, 1, (size_t)*length, file) != (size_t)*length) {
    free(bytes);
    bytes = NULL;
  }
  if (file) fclose(file);
  return bytes;
}

int main(int argc, char** argv) {
  static const TstrStreamOps ops = {NULL, getToken, freeToken, putToken};
  const char* options[5] = {TSTR_OPTION_ERRFUNC, NULL, TSTR_OPTION_ERRARG, NULL, NULL};
  TstrWord init[TSTR_INIT_WORDS] = {0};
  const TstrWord* table = NULL;
  void *module, *driver = NULL;
  TstrTableFn tableFn;
  TstrDriverNewFn driverNew;
  TstrDriverFreeFn driverFree;
  TstrNewFn tstrNew;
  TstrInitFn tstrInit;
  TstrServiceFn tstrService;
  TstrFreeFn tstrFree;
  long length = 0;
  char* document;
  int16_t status;

  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: %s FILE [STYLE_DIR]\n", argv[0]);
    return 2;
  }
  if ((document = readFile(argv[1], &length)) == NULL) {
    perror(argv[1]);
    return 1;
  }
  if ((module = dlopen(FLT_XML_MODULE_PATH, RTLD_NOW | RTLD_LOCAL)) == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  tableFn = (TstrTableFn)(intptr_t)dlsym(module, TSTR_TABLE_SYMBOL);
  if (tableFn == NULL || tableFn((const void**)&table) != TSTR_STATUS_OK) return 1;
  driverNew = (TstrDriverNewFn)entry(table, TSTR_ENTRY_DRIVER_NEW);
  driverFree = (TstrDriverFreeFn)entry(table, TSTR_ENTRY_DRIVER_FREE);
  tstrNew = (TstrNewFn)entry(table, TSTR_ENTRY_NEW);
  tstrInit = (TstrInitFn)entry(table, TSTR_ENTRY_INIT);
  tstrService = (TstrServiceFn)entry(table, TSTR_ENTRY_SERVICE);
  tokenFree = (TstrTokenFreeFn)entry(table, TSTR_ENTRY_TOKEN_FREE);
  tstrFree = (TstrFreeFn)entry(table, TSTR_ENTRY_FREE);
  if (!driverNew || !driverFree || !tstrNew || !tstrInit || !tstrService || !tokenFree ||
      !tstrFree) {
    fprintf(stderr, "%s: incomplete driver table\n", FLT_XML_MODULE_PATH);
    return 1;
  }

  options[1] = (const char*)(intptr_t)onError; /* option values travel as strings */
  options[3] = argv[1];                        /* the callback's first argument */
  if (driverNew(&driver, NULL, NULL, options) != TSTR_STATUS_OK) return 1;
  stream[TSTR_STREAM_OPS] = (TstrWord)&ops;
  stream[TSTR_STREAM_SELF] = SELF;
  stream[TSTR_STREAM_DRIVER] = (TstrWord)driver;
  status = tstrNew(stream);
  if (status == TSTR_STATUS_NEW_OK) {
    init[TSTR_INIT_STYLE_PATH] = (TstrWord)(argc == 3 ? argv[2] : NULL);
    status = tstrInit(stream, init);
    input[0].kind = TSTR_TOK_TEXT;
    input[0].dataA = length;
    input[0].dataB = (TstrWord)document;
    input[1].kind = TSTR_TOK_EOF;
    if (status == TSTR_STATUS_OK) status = tstrService(stream); /* once per document */
    tstrFree(stream);
  }
  driverFree(driver);
  dlclose(module);
  free(document);
  if (status != TSTR_STATUS_OK) fprintf(stderr, "%s: status %d\n", argv[1], status);
  return status == TSTR_STATUS_OK ? 0 : 1;
}
