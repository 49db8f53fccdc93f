// token.h - making the tokens of the stream behind and releasing them.
#ifndef CORE_TOKEN_H
#define CORE_TOKEN_H

#include <cstddef>
#include <cstdint>

#include "core/memory.h"
#include "core/xmlcbs.h"

/// Makes one token of `kind` without passing it on. `first` and `second` hold
/// its payload's NUL-terminated texts (a name, a text, a value; empty where
/// the kind has none), which are copied into the token as tokenMakeCopy
/// copies them; the owners release their blocks either way. Null with
/// `status` -2 (null context, a kind the filter does not make) or -22.
[[nodiscard]] TstrToken* tokenMake(xmlCbs* context, int16_t kind, CountedBlock first,
                                   CountedBlock second, TstrWord third, int16_t flag,
                                   int16_t* status);
/// A text copied into a token's own block; null bytes: none (the word stays 0).
struct TokenText {
  const char* bytes;
  size_t length;
};
/// Makes one token of `kind` whose payload texts are copied, each with a NUL,
/// into the token's own slot (core/token_slab.h), so that the token and its
/// texts are one counted block: `first` and `second` go where the kind's
/// layout puts them. Null with `status` -2 or -22, as tokenMake.
[[nodiscard]] TstrToken* tokenMakeCopy(xmlCbs* context, int16_t kind, TokenText first,
                                       TokenText second, TstrWord third, int16_t flag,
                                       int16_t* status);
/// As tokenMakeCopy with no first text and room for `secondLength` bytes and
/// a NUL as the second, which the caller fills through `*room` before passing it on.
[[nodiscard]] TstrToken* tokenMakeRoom(xmlCbs* context, int16_t kind, size_t secondLength,
                                       TstrWord third, char** room, int16_t* status);
/// tokenMakeCopy, then passed on: 0, -2 or -22.
[[nodiscard]] int16_t emitTokenCopy(xmlCbs* context, int16_t kind, TokenText first,
                                    TokenText second, TstrWord third, int16_t flag);
/// Passes a made token to the stream behind; it belongs to the host from now on.
void tokenPass(xmlCbs* context, TstrToken* token);
/// Makes one token of `kind` (see tokenMake) and passes it on: 0, -2 or -22.
[[nodiscard]] int16_t emitToken(xmlCbs* context, int16_t kind, CountedBlock first,
                                CountedBlock second, TstrWord third, int16_t flag);
/// A token that carries nothing (a paragraph or sentence break): 0, -2 or -22.
[[nodiscard]] int16_t emitToken(xmlCbs* context, int16_t kind);
/// Releases a made token of the context with its texts: 0, or -2 (nothing
/// released) when `token` is not a live token of this context: never made,
/// made by another, or released already. Only the filter's own records are
/// read, never the words of the token.
int16_t tokenRelease(xmlCbs* context, TstrToken* token);

/// The context is going: the slabs that hold tokens the host still has pass
/// to the driver (when there is one), which takes them back through orphanTake.
void tokenOrphanAll(xmlCbs* context);
/// Releases `token` when it is one of the driver's orphans not yet returned:
/// true, or false with nothing touched. A slab goes with its last token. Any
/// thread may call it for any stream of the driver.
bool orphanTake(FilterDriver* driver, const TstrToken* token);
/// Releases every orphan the host never returned, with their slabs.
void orphansFree(FilterDriver* driver);

#endif  // CORE_TOKEN_H
