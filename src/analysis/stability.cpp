#include "stability.h"


namespace corvelan::analysis {
namespace {

// Quadruple precision: a plant of slow equal stages puts a cluster of
// poles near 1 - K, and a cluster of n roots moves by the n-th root of a
// change in the coefficients; long double alone misjudged loops whose
// poles were 1e-5 inside the circle.
__extension__ typedef __float128 Real;
using Poly = std::vector<Real>;  // ascending powers of q

Poly Multiply(const Poly& a, const Poly& b) {
    Poly out(a.size() + b.size() - 1, Real(0));
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < b.size(); ++j) out[i + j] += a[i] * b[j];
    }
    return out;
}

void AddScaled(Poly& to, const Poly& p, Real scale, std::size_t shift = 0) {
    if (to.size() < p.size() + shift) to.resize(p.size() + shift, Real(0));
    for (std::size_t i = 0; i < p.size(); ++i) to[i + shift] += scale * p[i];
}

Poly Characteristic(const LoopSpec& loop) {
    if (!ValidLoop(loop)) return {};
    const ControllerSpec& c = loop.controller;
    const PlantSpec& p = loop.plant;
    const Real dt = loop.deltaT;
    // C = Kp + Ki dt / (1 - q) + Kd alpha (1 - q) / (dt (1 - b q)), b = 1 - alpha.
    // A factor the controller does not use stays out, else its root would
    // be counted: an integrator at z = 1 with Ki = 0 is no pole of the loop.
    const bool integral = c.ki != 0;
    const bool derivative = c.kd != 0;
    const Real alpha = c.filter ? dt / (Real(c.tfMs) / 1000 + dt) : Real(1);
    const Poly integrator = integral ? Poly{1, -1} : Poly{1};
    const Poly filter = derivative && alpha != 1 ? Poly{1, -(1 - alpha)} : Poly{1};
    const Poly dc = Multiply(integrator, filter);
    Poly nc;
    AddScaled(nc, dc, c.kp);
    if (integral) AddScaled(nc, filter, Real(c.ki) * dt);
    if (derivative) AddScaled(nc, Multiply(Poly{1, -1}, integrator), Real(c.kd) * alpha / dt);

    // P = g K^n q^(n + N) / (1 - (1 - K) q)^n.
    Poly dp{1};
    Real np = p.gain;
    for (int i = 0; i < p.stages; ++i) {
        dp = Multiply(dp, Poly{1, -(1 - Real(p.k))});
        np *= p.k;
    }
    Poly a = Multiply(dc, dp);
    AddScaled(a, nc, np, static_cast<std::size_t>(p.stages) + p.deadTicks);
    while (a.size() > 1 && a.back() == 0) a.pop_back();
    return a;
}

bool Finite(Real x) noexcept { return x == x && x - x == 0; }

}  // namespace

std::vector<long double> CharacteristicPolynomial(const LoopSpec& loop) {
    const Poly a = Characteristic(loop);
    return std::vector<long double>(a.begin(), a.end());
}

bool LoopStable(const LoopSpec& loop) {
    const Poly a = Characteristic(loop);
    if (a.empty()) return false;
    // p(z) = z^d A(1/z): the coefficient of z^j is a[d - j]. Its roots lie
    // inside radius r exactly when those of p(r z) lie inside the unit
    // circle; c[j] = a[d - j] r^j, leading (j = d) first scaled to 1.
    const std::size_t d = a.size() - 1;
    const Real r = 1 - Real(kStabilityMargin);
    Poly cf(d + 1);
    Real rj = 1;
    for (std::size_t j = 0; j <= d; ++j) {
        cf[j] = a[d - j] * rj;
        rj *= r;
    }
    for (std::size_t j = 0; j <= d; ++j) cf[j] /= cf[d];
    // Schur-Cohn: with k = p(0) / lead, p is stable exactly when |k| < 1
    // and (p - k p*) / z is, p* being p with its coefficients reversed.
    for (std::size_t m = d; m > 0; --m) {
        const Real k = cf[0];
        if (!Finite(k) || k >= 1 || k <= -1) return false;
        const Real lead = 1 - k * k;
        Poly next(m);
        for (std::size_t j = 0; j < m; ++j) next[j] = (cf[j + 1] - k * cf[m - 1 - j]) / lead;
        cf.swap(next);
    }
    return true;
}

}  // namespace corvelan::analysis
