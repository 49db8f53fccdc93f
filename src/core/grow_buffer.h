// grow_buffer.h - a counted block that grows geometrically as bytes are
// appended, so a run, a value or a list built piece by piece costs linear time.
#ifndef CORE_GROW_BUFFER_H
#define CORE_GROW_BUFFER_H

#include <cstddef>
#include <string_view>

struct xmlCbs;

/// Plain data (all zero is an empty buffer), so it can sit in records that are
/// zeroed when made; its owner passes the context whose counted block it holds.
struct GrowBuffer {
  char* data;     // counted block of `capacity` bytes, or null
  size_t length;  // bytes held
  size_t capacity;
};

/// Makes room for `extra` bytes after the held ones, first `initial` bytes
/// (or just what is needed), then doubling. False, nothing changed, when
/// memory runs out or the size would pass SIZE_MAX.
[[nodiscard]] bool growReserve(xmlCbs* context, GrowBuffer& buffer, size_t extra,
                               size_t initial = 0);
/// Appends `length` bytes and keeps a NUL after them; false as growReserve.
[[nodiscard]] bool growAppend(xmlCbs* context, GrowBuffer& buffer, const void* bytes, size_t length,
                              size_t initial = 0);
/// Appends `first`, then `second`, and keeps a NUL after them; false as growReserve.
[[nodiscard]] bool growAppendBoth(xmlCbs* context, GrowBuffer& buffer, std::string_view first,
                                  std::string_view second);
/// Hands the block over to the caller; the buffer becomes empty.
char* growTake(GrowBuffer& buffer);
/// Releases the block; the buffer becomes empty.
void growRelease(xmlCbs* context, GrowBuffer& buffer);

#endif  // CORE_GROW_BUFFER_H
