// byte_buffer.h - a growable byte buffer whose new bytes are left unset:
// bytes that a read is about to fill are not zeroed first.
#ifndef HOST_BYTE_BUFFER_H
#define HOST_BYTE_BUFFER_H

#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace tstrhost {

/// std::allocator that default-initialises what it makes without arguments,
/// so that resize() leaves new bytes as they are; made with arguments, an
/// element is constructed as by std::allocator.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  using std::allocator<T>::allocator;

  template <class U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
};

/// Bytes read from a file or a pipe.
using ByteBuffer = std::vector<char, DefaultInitAllocator<char>>;

}  // namespace tstrhost

#endif  // HOST_BYTE_BUFFER_H
