#include "stability.h"

#include <cmath>


namespace corvelan::analysis {
namespace {

// Double-double arithmetic (an unevaluated sum hi + lo, about 106 bits):
// the stand-in for quadruple precision where the compiler has none (Apple's
// arm64). Sums and products are exact through TwoSum and fma.
struct DoubleDouble {
    double hi = 0, lo = 0;

    DoubleDouble() = default;
    DoubleDouble(double x) : hi(x) {}  // NOLINT: a number converts as a double would
    DoubleDouble(int x) : hi(x) {}     // NOLINT
    explicit DoubleDouble(long double x) : hi(static_cast<double>(x)), lo(static_cast<double>(x - hi)) {}
    explicit operator long double() const { return static_cast<long double>(hi) + lo; }

    static DoubleDouble Normal(double s, double e) {
        const double hi = s + e;
        return {hi, e - (hi - s), 0};
    }
    static DoubleDouble Sum(const DoubleDouble& a, const DoubleDouble& b) {
        const double s = a.hi + b.hi;
        const double bb = s - a.hi;
        const double e = (a.hi - (s - bb)) + (b.hi - bb);
        return Normal(s, e + a.lo + b.lo);
    }
    friend DoubleDouble operator+(const DoubleDouble& a, const DoubleDouble& b) { return Sum(a, b); }
    friend DoubleDouble operator-(const DoubleDouble& a) { return {-a.hi, -a.lo, 0}; }
    friend DoubleDouble operator-(const DoubleDouble& a, const DoubleDouble& b) { return Sum(a, -b); }
    friend DoubleDouble operator*(const DoubleDouble& a, const DoubleDouble& b) {
        const double p = a.hi * b.hi;
        const double e = std::fma(a.hi, b.hi, -p);
        return Normal(p, e + (a.hi * b.lo + a.lo * b.hi));
    }
    friend DoubleDouble operator/(const DoubleDouble& a, const DoubleDouble& b) {
        const double q1 = a.hi / b.hi;
        const DoubleDouble r = a - b * q1;
        const double q2 = r.hi / b.hi;
        const DoubleDouble r2 = r - b * q2;
        return Normal(q1, q2) + DoubleDouble(r2.hi / b.hi);
    }
    DoubleDouble& operator+=(const DoubleDouble& b) { return *this = *this + b; }
    DoubleDouble& operator*=(const DoubleDouble& b) { return *this = *this * b; }
    DoubleDouble& operator/=(const DoubleDouble& b) { return *this = *this / b; }
    friend bool operator==(const DoubleDouble& a, const DoubleDouble& b) { return a.hi == b.hi && a.lo == b.lo; }
    friend bool operator<(const DoubleDouble& a, const DoubleDouble& b) {
        return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo);
    }
    friend bool operator>=(const DoubleDouble& a, const DoubleDouble& b) { return b < a || a == b; }
    friend bool operator<=(const DoubleDouble& a, const DoubleDouble& b) { return a < b || a == b; }

private:
    DoubleDouble(double h, double l, int) : hi(h), lo(l) {}
};

template <typename Real>
using Poly = std::vector<Real>;  // ascending powers of q

template <typename Real>
Poly<Real> Multiply(const Poly<Real>& a, const Poly<Real>& b) {
    Poly<Real> out(a.size() + b.size() - 1, Real(0));
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < b.size(); ++j) out[i + j] += a[i] * b[j];
    }
    return out;
}

template <typename Real>
void AddScaled(Poly<Real>& to, const Poly<Real>& p, Real scale, std::size_t shift = 0) {
    if (to.size() < p.size() + shift) to.resize(p.size() + shift, Real(0));
    for (std::size_t i = 0; i < p.size(); ++i) to[i + shift] += scale * p[i];
}

template <typename Real>
Poly<Real> Characteristic(const LoopSpec& loop) {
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
    const Poly<Real> integrator = integral ? Poly<Real>{1, -1} : Poly<Real>{1};
    const Poly<Real> filter = derivative && !(alpha == Real(1)) ? Poly<Real>{1, -(1 - alpha)} : Poly<Real>{1};
    const Poly<Real> dc = Multiply(integrator, filter);
    Poly<Real> nc;
    AddScaled(nc, dc, Real(c.kp));
    if (integral) AddScaled(nc, filter, Real(c.ki) * dt);
    if (derivative) AddScaled(nc, Multiply(Poly<Real>{1, -1}, integrator), Real(c.kd) * alpha / dt);

    // P = g K^n q^(n + N) / (1 - (1 - K) q)^n.
    Poly<Real> dp{1};
    Real np = Real(p.gain);
    for (int i = 0; i < p.stages; ++i) {
        dp = Multiply(dp, Poly<Real>{1, -(1 - Real(p.k))});
        np *= Real(p.k);
    }
    Poly<Real> a = Multiply(dc, dp);
    AddScaled(a, nc, np, static_cast<std::size_t>(p.stages) + p.deadTicks);
    while (a.size() > 1 && a.back() == Real(0)) a.pop_back();
    return a;
}

template <typename Real>
bool Finite(Real x) noexcept {
    const Real zero = x - x;
    return x == x && zero == Real(0);
}

template <typename Real>
bool StableIn(const LoopSpec& loop) {
    const Poly<Real> a = Characteristic<Real>(loop);
    if (a.empty()) return false;
    // p(z) = z^d A(1/z): the coefficient of z^j is a[d - j]. Its roots lie
    // inside radius r exactly when those of p(r z) lie inside the unit
    // circle; c[j] = a[d - j] r^j, leading (j = d) first scaled to 1.
    const std::size_t d = a.size() - 1;
    const Real r = 1 - Real(kStabilityMargin);
    Poly<Real> cf(d + 1);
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
        if (!Finite(k) || k >= Real(1) || k <= Real(-1)) return false;
        const Real lead = 1 - k * k;
        Poly<Real> next(m);
        for (std::size_t j = 0; j < m; ++j) next[j] = (cf[j + 1] - k * cf[m - 1 - j]) / lead;
        cf.swap(next);
    }
    return true;
}

}  // namespace

// Quadruple precision: a plant of slow equal stages puts a cluster of
// poles near 1 - K, and a cluster of n roots moves by the n-th root of a
// change in the coefficients; long double alone misjudged loops whose
// poles were 1e-5 inside the circle.
#if defined(__SIZEOF_FLOAT128__)
__extension__ typedef __float128 Quad;
#else
using Quad = DoubleDouble;
#endif

std::vector<long double> CharacteristicPolynomial(const LoopSpec& loop) {
    const Poly<Quad> a = Characteristic<Quad>(loop);
    std::vector<long double> out;
    for (const Quad& x : a) out.push_back(static_cast<long double>(x));
    return out;
}

bool LoopStable(const LoopSpec& loop) { return StableIn<Quad>(loop); }

bool LoopStableDoubleDouble(const LoopSpec& loop) { return StableIn<DoubleDouble>(loop); }

}  // namespace corvelan::analysis
