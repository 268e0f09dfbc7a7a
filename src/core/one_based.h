// Fixed-size arrays indexed from 1, as every index of the physics is
// (depth d = 1..ndepth, line k = 1..nline, point i = 1..nwave, element z = 1..82).
// This is the one place where the 1-based index maps to storage.
#pragma once

#include <array>
#include <cstddef>

namespace lte {

template <class T, int N>
struct Vec1 {
  std::array<T, N> v{};
  T& operator()(int i) { return v[static_cast<std::size_t>(i - 1)]; }
  const T& operator()(int i) const { return v[static_cast<std::size_t>(i - 1)]; }
  T* data() { return v.data(); }  // element 1 at data()[0]
  const T* data() const { return v.data(); }
  static constexpr int size() { return N; }
};

// Column-major two-index array: (r, c) with r = 1..R varying fastest.
template <class T, int R, int C>
struct Mat1 {
  std::array<T, static_cast<std::size_t>(R) * C> v{};
  T& operator()(int r, int c) { return v[static_cast<std::size_t>((r - 1) + R * (c - 1))]; }
  const T& operator()(int r, int c) const {
    return v[static_cast<std::size_t>((r - 1) + R * (c - 1))];
  }
};

}  // namespace lte
