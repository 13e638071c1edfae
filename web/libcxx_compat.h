// What the web build's C++ library still lacks of C++20, included before
// every source file of that build. Each piece stands aside once the library
// brings its own.
#ifndef QUORJET_WEB_LIBCXX_COMPAT_H_
#define QUORJET_WEB_LIBCXX_COMPAT_H_

#include <cstddef>
#include <memory>
#include <type_traits>

#ifndef __cpp_lib_smart_ptr_for_overwrite
namespace std {
// An array whose elements are left uninitialised, as the standard's own.
template <class T>
  requires is_unbounded_array_v<T>
unique_ptr<T> make_unique_for_overwrite(size_t size) {
  return unique_ptr<T>(new remove_extent_t<T>[size]);
}
}  // namespace std
#endif

#endif  // QUORJET_WEB_LIBCXX_COMPAT_H_
