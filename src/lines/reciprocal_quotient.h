// Division without the divider: x / y rounded to nearest, bit for bit what
// the division instruction gives, from r = 1 / y rounded to nearest and two
// fused multiply-adds.
//
// The division unit is the bottleneck of the line-profile loops (up to four
// divisions a point, the divider pipelined only every few cycles), while
// multiply-adds issue twice a cycle. Where the divisor is the same for a whole
// line (the Doppler width, the reference continuum) its reciprocal is formed
// once; where it changes from point to point (v^2) one true division gives
// the reciprocal that two quotients share.
//
// The sequence, with every operation rounded to nearest (p = 53 bits):
//   q = RN(x r),  e = RN(x - y q) (one fused multiply-add),  q' = RN(q + e r).
// Why q' = RN(x / y), with x, y scaled to significands in [1, 2):
//  - If x >= y (quotient in [1, 2)), q is within one unit in the last place
//    of x / y, and one correction with a correctly rounded reciprocal then
//    rounds correctly (Markstein's theorem).
//  - If x < y (quotient in [1/2, 1), spacing u = 2^-p): write r = 1/y + eps,
//    |eps| <= u/2. With e exact, q + e r = x/y + shift, shift = -(q - x/y) y eps.
//    A midpoint m between doubles is never x/y, and |x/y - m| = N u^2 / y for
//    a whole N >= 1 (x - y m is a multiple of u^2). As |q - x/y| < 3u/2, the
//    shift (and the rounding of e when it is not exact) stays below
//    (3y/4 + 2/y) u^2, so only N <= 5 could be crossed. Then x r lies within
//    u of m, so q = m -+ u/2, e = y (x/y - q) is a multiple of 2u^2 below u
//    (exact), and |shift| <= (u/2 + N u^2/y) y u/2 < N u^2 / y because
//    y^2/4 + N u y/2 < N for every y <= 2 - 2u. The midpoint is not crossed:
//    q' rounds as x/y does.
// tests/reciprocal_quotient_test.cpp checks the sequence exhaustively for all
// pairs of significands at reduced precisions (6 to 12 bits), and at full
// precision against the divider on random pairs and on pairs whose quotient
// lies within a few u^2 of a midpoint.
//
// Valid where nothing leaves the normal range: y and r normal, and x zero or
// with x, q and the residual x - y q (about 2^-106 x) normal; the callers
// check generous bounds (divisor within 2^+-64, dividend 0 or within
// 2^+-900) once per line and otherwise divide.
#pragma once

#include "lines/lanes.h"

namespace lte {

// For double, or lane by lane for Lanes<N>.
template <class V>
[[gnu::always_inline]] inline V reciprocal_quotient(V x, V y, V r) {
  const V q = x * r;
  const V e = fused_multiply_add(-q, y, x);
  return fused_multiply_add(e, r, q);
}

}  // namespace lte
