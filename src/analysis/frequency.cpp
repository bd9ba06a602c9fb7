#include "frequency.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvelan::analysis {
namespace {

using Complex = std::complex<double>;
constexpr double Pi = std::numbers::pi;

// z^-1 on the unit circle; at the Nyquist frequency exactly -1, so that L
// there is real, as it is in truth.
Complex ZInverse(double w, double deltaT) noexcept {
    const double th = w * deltaT;
    if (th >= Pi) return {-1, 0};
    return {std::cos(th), -std::sin(th)};
}

Complex Loop(const LoopSpec& loop, double w) noexcept {
    return ControllerResponse(loop.controller, w, loop.deltaT) * PlantResponse(loop.plant, w, loop.deltaT);
}

// Log-spaced from well below the slowest corner of the loop to pi / DeltaT,
// with the step capped so that the dead time and the stages' own delays turn
// the phase at most pi/16 between neighbours.
std::vector<double> Grid(const LoopSpec& loop) {
    const double wMax = Pi / loop.deltaT;
    double slowest = std::min(wMax, -std::log1p(-std::min(loop.plant.k, 0.999999)) / loop.deltaT);
    const ControllerSpec& c = loop.controller;
    if (c.ki != 0) {
        slowest = std::min(slowest, std::fabs(c.ki * loop.plant.gain));
        if (c.kp != 0) slowest = std::min(slowest, std::fabs(c.ki / c.kp));
    }
    const double wMin = std::max(1e-3 * slowest, 1e-9 * wMax);
    constexpr double PerDecade = 200;
    const double ratio = std::pow(10.0, 1 / PerDecade);
    const double maxStep =
        Pi / 16 / ((static_cast<double>(loop.plant.deadTicks) + loop.plant.stages + 2) * loop.deltaT);
    std::vector<double> w;
    for (double x = wMin; x < wMax; x = std::min(x * ratio, x + maxStep)) w.push_back(x);
    w.push_back(wMax);
    return w;
}

// A root of f between a and b, where f changes sign; the bracket is halved
// until it no longer shrinks.
template <class F>
double Bisect(F f, double a, double b) {
    double fa = f(a);
    for (int i = 0; i < 200; ++i) {
        const double m = 0.5 * (a + b);
        if (m <= a || m >= b) break;
        const double fm = f(m);
        if ((fm < 0) == (fa < 0)) {
            a = m;
            fa = fm;
        } else {
            b = m;
        }
    }
    return 0.5 * (a + b);
}

// The largest f on [a, b], golden-section search.
template <class F>
double GoldenMax(F f, double a, double b) {
    const double r = (std::sqrt(5.0) - 1) / 2;
    double c = b - r * (b - a), d = a + r * (b - a);
    double fc = f(c), fd = f(d);
    for (int i = 0; i < 100 && b - a > 1e-13 * b; ++i) {
        if (fc > fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - r * (b - a);
            fc = f(c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + r * (b - a);
            fd = f(d);
        }
    }
    return fc > fd ? c : d;
}

double ArgDeg(Complex v) noexcept {
    const double deg = std::arg(v) * 180 / Pi;
    return deg <= -180 ? deg + 360 : deg;
}

// The lowest crossing of the negative real axis on the grid, refined.
template <class F>
std::optional<double> NegativeRealCrossing(F f, const std::vector<double>& w, const std::vector<Complex>& v) {
    for (std::size_t i = 0; i + 1 < v.size(); ++i) {
        const double a = v[i].imag(), b = v[i + 1].imag();
        if (a == 0 && i > 0 && v[i].real() < 0) return w[i];
        if ((a < 0 && b > 0) || (a > 0 && b < 0)) {
            const double x = Bisect([&](double s) { return f(s).imag(); }, w[i], w[i + 1]);
            if (f(x).real() < 0) return x;
        }
    }
    // At pi / DeltaT L is real.
    if (v.back().real() < 0) return w.back();
    return std::nullopt;
}

}  // namespace

bool ValidLoop(const LoopSpec& loop) noexcept {
    const PlantSpec& p = loop.plant;
    const ControllerSpec& c = loop.controller;
    return std::isfinite(p.gain) && p.k > 0 && p.k <= 1 && p.stages >= 1 && p.stages <= 4 &&
           std::isfinite(c.kp) && std::isfinite(c.ki) && std::isfinite(c.kd) && std::isfinite(c.tfMs) &&
           c.tfMs >= 0 && std::isfinite(loop.deltaT) && loop.deltaT > 0;
}

PlantSpec PlantFromModel(const FopdtModel& model, double deltaT, double intervalMs) noexcept {
    PlantSpec p;
    p.gain = model.gain;
    p.k = -std::expm1(-deltaT * 1000 / model.tMs);
    p.stages = 1;
    p.deadTicks = static_cast<std::uint32_t>(std::nearbyint(model.lMs / intervalMs));
    return p;
}

std::complex<double> PlantResponse(const PlantSpec& plant, double w, double deltaT) noexcept {
    const Complex zi = ZInverse(w, deltaT);
    const Complex stage = plant.k * zi / (1.0 - (1 - plant.k) * zi);
    Complex p = plant.gain;
    for (int i = 0; i < plant.stages; ++i) p *= stage;
    // z^-N: the angle taken whole rather than as a power of z^-1, for accuracy.
    const double th = std::min(w * deltaT, Pi) * static_cast<double>(plant.deadTicks);
    return p * Complex(std::cos(th), -std::sin(th));
}

std::complex<double> ControllerResponse(const ControllerSpec& c, double w, double deltaT) noexcept {
    const Complex zi = ZInverse(w, deltaT);
    const double alpha = c.filter ? deltaT / (c.tfMs / 1000 + deltaT) : 1.0;
    const Complex f = alpha / (1.0 - (1 - alpha) * zi);
    return c.kp + c.ki * deltaT / (1.0 - zi) + c.kd * f * (1.0 - zi) / deltaT;
}

std::complex<double> LoopResponse(const LoopSpec& loop, double w) noexcept { return Loop(loop, w); }

Margins ComputeMargins(const LoopSpec& loop) {
    Margins m;
    if (!ValidLoop(loop)) return m;
    const std::vector<double> w = Grid(loop);
    std::vector<Complex> v(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) v[i] = Loop(loop, w[i]);
    const auto f = [&](double x) { return Loop(loop, x); };

    m.w180 = NegativeRealCrossing(f, w, v);
    if (m.w180) m.gainMargin = 1 / std::abs(f(*m.w180));

    // The phase followed continuously from the lowest frequency, as the Bode
    // plot draws it: a loop whose phase at wc is past -180 degrees then has a
    // negative margin, where the principal value alone could read as a safe
    // loop one or more turns later.
    double phase = ArgDeg(v[0]);
    for (std::size_t i = 0; i + 1 < v.size(); ++i) {
        if (std::abs(v[i]) > 1 && std::abs(v[i + 1]) <= 1) {
            m.wc = Bisect([&](double x) { return std::abs(f(x)) - 1; }, w[i], w[i + 1]);
            double step = ArgDeg(f(*m.wc)) - ArgDeg(v[i]);
            step -= 360 * std::round(step / 360);
            m.phaseMarginDeg = 180 + phase + step;
            break;
        }
        double step = ArgDeg(v[i + 1]) - ArgDeg(v[i]);
        step -= 360 * std::round(step / 360);
        phase += step;
    }

    // |S| on the grid, then every local peak near the highest one refined:
    // with a long dead time the peaks come close to each other.
    const auto s = [&](double x) { return 1 / std::abs(1.0 + f(x)); };
    std::vector<double> sv(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) sv[i] = 1 / std::abs(1.0 + v[i]);
    const double gridMax = *std::max_element(sv.begin(), sv.end());
    for (std::size_t i = 0; i < w.size(); ++i) {
        const bool peak = (i == 0 || sv[i] >= sv[i - 1]) && (i + 1 == w.size() || sv[i] >= sv[i + 1]);
        if (!peak || sv[i] < 0.9 * gridMax) continue;
        double x = w[i], value = sv[i];
        if (w.size() > 1) {
            const double refined = GoldenMax(s, w[i == 0 ? 0 : i - 1], w[std::min(i + 1, w.size() - 1)]);
            if (s(refined) > value) {
                x = refined;
                value = s(refined);
            }
        }
        if (value > m.ms) {
            m.ms = value;
            m.wMs = x;
        }
    }
    return m;
}

std::optional<UltimatePoint> PlantUltimate(const PlantSpec& plant, double deltaT) {
    LoopSpec loop;
    loop.plant = plant;
    loop.controller.kp = 1;
    loop.deltaT = deltaT;
    if (!ValidLoop(loop) || plant.gain == 0) return std::nullopt;
    const std::vector<double> w = Grid(loop);
    std::vector<Complex> v(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) v[i] = Loop(loop, w[i]);
    const std::optional<double> w180 =
        NegativeRealCrossing([&](double x) { return Loop(loop, x); }, w, v);
    if (!w180) return std::nullopt;
    return UltimatePoint{1 / std::abs(Loop(loop, *w180)), 2 * Pi / *w180 * 1000};
}

std::vector<BodePoint> Bode(const LoopSpec& loop) {
    std::vector<BodePoint> out;
    if (!ValidLoop(loop)) return out;
    const std::vector<double> w = Grid(loop);
    out.reserve(w.size());
    double phase = 0, last = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const Complex v = Loop(loop, w[i]);
        const double deg = ArgDeg(v);
        if (i == 0) {
            phase = deg;
        } else {
            double step = deg - last;
            step -= 360 * std::round(step / 360);
            phase += step;
        }
        last = deg;
        out.push_back({w[i], 20 * std::log10(std::abs(v)), phase});
    }
    return out;
}

std::vector<NyquistPoint> Nyquist(const LoopSpec& loop) {
    std::vector<NyquistPoint> out;
    if (!ValidLoop(loop)) return out;
    for (const double x : Grid(loop)) {
        const Complex v = Loop(loop, x);
        out.push_back({x, v.real(), v.imag()});
    }
    return out;
}

}  // namespace corvelan::analysis
