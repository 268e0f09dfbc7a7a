// Doubles side by side in one vector register, for the line-profile loops
// that must choose the width of each operation themselves (a division in
// 256-bit halves beside multiply-adds in 512-bit vectors).
//
// Lanes<N> is the compilers' generic vector of N doubles: +, -, * and / act
// lane by lane and round exactly as the scalar operation does, so a formula
// written once as a template gives the same doubles for double and for
// Lanes<N>. Every function that takes or returns these vectors must be
// inlined ([[gnu::always_inline]], and lambdas __attribute__((always_inline)))
// into the code compiled for the processor's registers: a call between code
// compiled for different registers would pass them in different places.
#pragma once

#include <cmath>
#include <cstring>
#include <type_traits>

// The compiler's notes on that calling convention do not apply to functions
// that are always inlined.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace lte {

// (The vector attribute is not applied through a dependent size in an alias
// template, hence one specialisation per width.)
template <int N>
struct LanesOf;
template <>
struct LanesOf<4> {
  using type = double __attribute__((vector_size(4 * sizeof(double))));
};
template <>
struct LanesOf<8> {
  using type = double __attribute__((vector_size(8 * sizeof(double))));
};
template <int N>
using Lanes = typename LanesOf<N>::type;

template <class V>
inline constexpr int lane_count = std::is_floating_point_v<V> ? 1 : sizeof(V) / sizeof(double);

// s in every lane; a V stays as it is, and so does a double for V = double.
template <class V, class S>
[[gnu::always_inline]] inline V splat(S s) {
  if constexpr (std::is_same_v<S, V>) {
    return s;
  } else if constexpr (std::is_floating_point_v<V>) {
    return static_cast<V>(s);
  } else {
    V v;
    for (int i = 0; i < lane_count<V>; ++i) v[i] = static_cast<double>(s);
    return v;
  }
}

// a b + c rounded once, lane by lane (one fused multiply-add instruction
// where the processor has them).
template <class V>
[[gnu::always_inline]] inline V fused_multiply_add(V a, V b, V c) {
  if constexpr (std::is_floating_point_v<V>) {
    return std::fma(a, b, c);
  } else {
    V r;
    for (int i = 0; i < lane_count<V>; ++i) r[i] = std::fma(a[i], b[i], c[i]);
    return r;
  }
}

template <class V>
[[gnu::always_inline]] inline V load_lanes(const double* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class V>
[[gnu::always_inline]] inline void store_lanes(double* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

}  // namespace lte
