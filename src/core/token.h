// token.h - making the tokens of the stream behind and releasing them.
#ifndef CORE_TOKEN_H
#define CORE_TOKEN_H

#include <cstddef>
#include <cstdint>

#include "core/memory.h"
#include "core/status.h"
#include "core/token_slab.h"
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
/// tokenMakeCopy of a TOK_TEXT token, without the choice of its maker by kind
/// (a document's every run is one).
[[nodiscard]] TstrToken* tokenMakeText(xmlCbs* context, TokenText text, int16_t* status);
/// As tokenMakeCopy with no first text and room for `secondLength` bytes and
/// a NUL as the second, which the caller fills through `*room` before passing it on.
[[nodiscard]] TstrToken* tokenMakeRoom(xmlCbs* context, int16_t kind, size_t secondLength,
                                       TstrWord third, char** room, int16_t* status);
/// Tokens made one after another with their lengths measured beforehand (a
/// start tag's zone end and begin, attributes and markup): each maker places
/// its kind's values with no dispatch by kind. `open` takes the room of them
/// all from the slab the stream carves from, when that slab has it, they are
/// small (kLargeSlot in all) and no fault injection is in use; the makers then
/// carve from it with no further test of the slabs. A token that does not
/// fit what was opened is made as any other (and may then fail: null, with
/// `status` -22), so the tokens and failures are the same either way.
class TokenRun {
 public:
  explicit TokenRun(xmlCbs* context) : context_(context) {}
  /// Bytes of the slot of a token whose texts take `room` bytes, NULs included.
  static constexpr size_t slotBytes(size_t room) {
    return (sizeof(TstrToken) + room + kSlotGrain - 1) / kSlotGrain * kSlotGrain;
  }
  /// Bytes of the slots of a zone token named `nameLength` bytes, an
  /// attribute token and a markup token of `length` bytes.
  static constexpr size_t zoneBytes(size_t nameLength) { return slotBytes(nameLength + 1); }
  static constexpr size_t zoneAttrBytes(size_t nameLength, size_t valueLength) {
    return slotBytes(nameLength + valueLength + 2);
  }
  static constexpr size_t markupBytes(size_t length) { return slotBytes(length + 1); }
  /// Takes `bytes` (the sum of the slots to come) at once: whether it could.
  bool open(size_t bytes);
  /// A zone token (TOK_ZONE) named `name`, its edge kZoneBegin or kZoneEnd.
  [[nodiscard]] TstrToken* zone(TokenText name, int16_t edge, int16_t* status);
  /// An attribute token (TOK_ZONEATTR).
  [[nodiscard]] TstrToken* zoneAttr(TokenText name, TokenText value, int16_t* status);
  /// A markup token with room for `length` bytes, which the caller fills.
  [[nodiscard]] TstrToken* markup(size_t length, char** room, int16_t* status);

 private:
  TstrToken* carve(int16_t kind, size_t room, int16_t* status);
  xmlCbs* context_;
  TokenSlab* slab_ = nullptr;
  size_t left_ = 0;  // bytes opened and not carved yet
};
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
/// Inline: it is the whole of the host's every return.
inline int16_t tokenRelease(xmlCbs* context, TstrToken* token) {
  if (token == nullptr) return kStatusOk;
  if (context == nullptr || !slabReleaseFast(context->tokenSlabs, token)) return kStatusBadArg;
  --context->allocCount;
  return kStatusOk;
}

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
