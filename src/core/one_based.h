// Arrays indexed from 1, as every index of the physics is (depth d =
// 1..ndepth, line k = 1..nline, point i = 1..nwave, element z = 1..82),
// sized from the input they hold. This is the one place where the 1-based
// index maps to storage; builds with LTESYNTH_BOUNDS_CHECKS (the sanitizer
// build) check every index.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace lte {

namespace one_based_detail {
[[noreturn]] inline void out_of_range(long long i, long long n) {
  std::fprintf(stderr, "ltesynth: index %lld outside 1..%lld\n", i, n);
  std::abort();
}
}  // namespace one_based_detail

template <class T>
class Vec1 {
 public:
  Vec1() = default;
  explicit Vec1(int n) : v_(static_cast<std::size_t>(n)) {}

  // n entries; entries kept up to the old size, new ones value-initialised.
  void resize(int n) { v_.resize(static_cast<std::size_t>(n)); }
  int size() const { return static_cast<int>(v_.size()); }

  T& operator()(int i) {
    check(i);
    return v_[static_cast<std::size_t>(i - 1)];
  }
  const T& operator()(int i) const {
    check(i);
    return v_[static_cast<std::size_t>(i - 1)];
  }
  T* data() { return v_.data(); }  // element 1 at data()[0]
  const T* data() const { return v_.data(); }

 private:
  void check([[maybe_unused]] int i) const {
#ifdef LTESYNTH_BOUNDS_CHECKS
    if (i < 1 || i > size()) one_based_detail::out_of_range(i, size());
#endif
  }
  std::vector<T> v_;
};

// Two-index array of R rows (fixed) and a number of columns sized from the
// input, column-major: (r, c) with r = 1..R varying fastest.
template <class T, int R>
class Mat1 {
 public:
  void resize(int columns) {
    v_.resize(static_cast<std::size_t>(R) * static_cast<std::size_t>(columns));
  }
  int columns() const { return static_cast<int>(v_.size() / R); }

  T& operator()(int r, int c) { return v_[index(r, c)]; }
  const T& operator()(int r, int c) const { return v_[index(r, c)]; }

 private:
  std::size_t index(int r, int c) const {
#ifdef LTESYNTH_BOUNDS_CHECKS
    if (r < 1 || r > R) one_based_detail::out_of_range(r, R);
    if (c < 1 || c > columns()) one_based_detail::out_of_range(c, columns());
#endif
    return static_cast<std::size_t>((r - 1) + R * (c - 1));
  }
  std::vector<T> v_;
};

}  // namespace lte
