// token.h - making the tokens of the stream behind and releasing them.
#ifndef CORE_TOKEN_H
#define CORE_TOKEN_H

#include <cstddef>
#include <cstdint>

#include "core/memory.h"
#include "core/xmlcbs.h"

/// Makes one token of `kind` without passing it on. `first` and `second` are
/// the blocks its payload owns (a name, a text, a value; empty where the kind
/// has none) and move into the token only when it is made; otherwise their
/// owners release them. Null with `status` -2 (null context, a kind the filter
/// does not make) or -22.
[[nodiscard]] TstrToken* tokenMake(xmlCbs* context, int16_t kind, CountedBlock first,
                                   CountedBlock second, TstrWord third, int16_t flag,
                                   int16_t* status);
/// A text copied into a token's own block; null bytes: none (the word stays 0).
struct TokenText {
  const char* bytes;
  size_t length;
};
/// Makes one token of `kind` whose payload texts are copied, each with a NUL,
/// into the token's own block, so that the token and its texts are one
/// counted block: `first` and `second` go where tokenMake puts its owners.
/// Null with `status` -2 or -22, as tokenMake.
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
/// Releases a made token and its payload through the context (null context:
/// the heap directly, for a token that outlived its stream): 0, or -2 for a
/// kind the filter does not make or a token that this context did not make
/// (nothing released).
int16_t tokenRelease(xmlCbs* context, TstrToken* token);

/// The context is going: the tokens the host still holds are left to the
/// driver (when there is one), which takes them back through orphanTake.
void tokenOrphanAll(xmlCbs* context);
/// Releases `token` when it is one of the driver's orphans not yet returned:
/// true, or false with nothing touched. Only addresses are compared, so an
/// orphan's block reused for a later token is not mistaken for it.
bool orphanTake(FilterDriver* driver, const TstrToken* token);
/// Releases every orphan the host never returned, and the driver's records of them.
void orphansFree(FilterDriver* driver);

#endif  // CORE_TOKEN_H
