#pragma once
// C++20 library functions that older libc++ releases lack (Emscripten 3.1.6 comes with
// the libc++ of LLVM 14), for the files that use them. Elsewhere this header adds nothing.
#include <memory>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000 && !defined(__cpp_lib_smart_ptr_for_overwrite)
namespace std {
template <typename T>
  requires is_unbounded_array_v<T>
unique_ptr<T> make_unique_for_overwrite(size_t size) {
  return unique_ptr<T>(new remove_extent_t<T>[size]);
}
}  // namespace std
#endif
