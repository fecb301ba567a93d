#pragma once

#include <memory>

namespace vorlin {

// An owning pointer to a C library's object, released by the library's own function:
// Handle<pa_context, pa_context_unref>. Each library's aliases are in the header named after it.
template <auto Release>
struct ReleaseWith {
  template <typename T>
  void operator()(T* p) const {
    if (p) Release(p);
  }
};

template <typename T, auto Release>
using Handle = std::unique_ptr<T, ReleaseWith<Release>>;

}  // namespace vorlin
