#pragma once
// Whether the loop's linear part is stable: the same C(z) and P(z) as the
// margins (frequency.h), closed. The decision is made on the characteristic
// polynomial itself, not on the margins' crossings, so it holds for any
// gain's sign and any dead time. Qt-free; any thread; allocates.
#include <vector>

#include "analysis/frequency.h"

namespace corvelan::analysis {

// The coefficients of Dc(q) Dp(q) + Nc(q) Np(q) in ascending powers of
// q = z^-1, where C = Nc / Dc and P = Np / Dp are each in lowest terms (no
// integrator without Ki, no derivative filter without Kd). The first is 1;
// trailing zeros are dropped. The closed loop's poles are the roots of
// z^d A(1/z), d = size - 1. Empty for a loop that is not ValidLoop.
std::vector<long double> CharacteristicPolynomial(const LoopSpec& loop);

// A root closer to the unit circle than this counts as on it.
inline constexpr long double kStabilityMargin = 1e-9L;

// True when every closed-loop pole lies strictly inside |z| < 1 -
// kStabilityMargin; false for a loop that is not ValidLoop. The Schur-Cohn
// recursion (Jury's table in its reflection-coefficient form) on the
// polynomial scaled by that radius, in quadruple precision (__float128, or
// double-double where the compiler has none), with each step normalised to
// a leading coefficient of 1. About 20 ms at
// 500 ticks of dead time.
bool LoopStable(const LoopSpec& loop);

// The same decision in double-double arithmetic (about 106 bits), which
// LoopStable uses where the compiler has no quadruple precision (Apple's
// arm64); here so that the two can be compared.
bool LoopStableDoubleDouble(const LoopSpec& loop);

}  // namespace corvelan::analysis
