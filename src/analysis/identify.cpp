#include "identify.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvelan::analysis {
namespace {

// Deviations from the first sample: the record starts at a steady state, and
// before it the output held its first value.
struct Record {
    std::vector<double> du, dy;
    std::size_t stepTick = 0;  // first tick whose output differs from the first
};

double DuAt(const Record& r, std::ptrdiff_t j) noexcept { return j >= 0 ? r.du[static_cast<std::size_t>(j)] : 0.0; }

// One-step (equation-error) least squares for every d: cheap, and exact on
// the plant's single stage, so it gives the search below its starting d.
std::size_t EquationErrorDelay(const Record& r, std::size_t dMax) {
    const std::size_t m = r.dy.size();
    double s11 = 0, t1 = 0, tt = 0;
    for (std::size_t k = 1; k < m; ++k) {
        s11 += r.dy[k - 1] * r.dy[k - 1];
        t1 += r.dy[k - 1] * r.dy[k];
        tt += r.dy[k] * r.dy[k];
    }
    std::size_t best = 0;
    double bestRes = std::numeric_limits<double>::infinity();
    for (std::size_t d = 0; d <= dMax; ++d) {
        double s12 = 0, s22 = 0, t2 = 0;
        for (std::size_t k = d + 1; k < m; ++k) {
            const double q = r.du[k - 1 - d];
            s12 += r.dy[k - 1] * q;
            s22 += q * q;
            t2 += q * r.dy[k];
        }
        const double det = s11 * s22 - s12 * s12;
        if (!(det > 0)) continue;
        const double a = (t1 * s22 - t2 * s12) / det;
        const double b = (s11 * t2 - s12 * t1) / det;
        const double res = tt - a * t1 - b * t2;
        if (res < bestRes) {
            bestRes = res;
            best = d;
        }
    }
    return best;
}

struct OutputFit {
    double cost = std::numeric_limits<double>::infinity();  // sum of squared residuals
    double gain = 0;
    double tau = 0;  // ticks
};

// A ladder of equal unit-gain lags of pole a, stepped one tick: each stage
// heads for the level the one before held the tick before, as the plant's
// do; returns the last stage's level.
struct UnitLadder {
    double a = 0;
    int stages = 1;
    double x = 0;                 // the last stage
    double inner[3] = {0, 0, 0};  // the stages before the last, first first

    double Step(double in) noexcept {
        if (stages > 1) {
            const double last = inner[stages - 2];
            for (int i = stages - 2; i > 0; --i) inner[i] = a * inner[i] + (1 - a) * inner[i - 1];
            inner[0] = a * inner[0] + (1 - a) * in;
            in = last;
        }
        x = a * x + (1 - a) * in;
        return x;
    }
};

// Squared residual of the best gain for pole a and delay d: the unit-gain
// response x is simulated, and g = <x, dy> / <x, x>.
// With more than one stage, x runs through that many equal lags in turn,
// each from the one before's level of the tick before, as the plant's do.
OutputFit FitGain(const Record& r, std::size_t d, double tau, int stages = 1) noexcept {
    const double a = std::exp(-1 / tau);
    double sxy = 0, sxx = 0, syy = 0;
    UnitLadder ladder{a, stages};
    const std::size_t m = r.dy.size();
    for (std::size_t k = 1; k < m; ++k) {
        const double x = ladder.Step(DuAt(r, static_cast<std::ptrdiff_t>(k) - 1 - static_cast<std::ptrdiff_t>(d)));
        sxy += x * r.dy[k];
        sxx += x * x;
        syy += r.dy[k] * r.dy[k];
    }
    OutputFit f;
    f.tau = tau;
    if (!(sxx > 0)) return f;
    f.gain = sxy / sxx;
    f.cost = std::max(0.0, syy - f.gain * sxy);
    return f;
}

// The best time constant for delay d: a coarse scan of log tau, then a
// golden-section search in the cells around the scan's best.
OutputFit FitDelay(const Record& r, std::size_t d, int stages = 1) noexcept {
    constexpr double LogLo = -3, LogHi = 14;  // tau from 0.05 to 1.2e6 ticks
    constexpr int Cells = 48;
    const double cell = (LogHi - LogLo) / Cells;
    OutputFit best;
    int bestI = 0;
    for (int i = 0; i <= Cells; ++i) {
        const OutputFit f = FitGain(r, d, std::exp(LogLo + i * cell), stages);
        if (f.cost < best.cost) {
            best = f;
            bestI = i;
        }
    }
    double lo = LogLo + std::max(0, bestI - 1) * cell;
    double hi = LogLo + std::min(Cells, bestI + 1) * cell;
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    double c = hi - ratio * (hi - lo), e = lo + ratio * (hi - lo);
    OutputFit fc = FitGain(r, d, std::exp(c), stages), fe = FitGain(r, d, std::exp(e), stages);
    for (int i = 0; i < 60; ++i) {
        if (fc.cost < fe.cost) {
            hi = e;
            e = c;
            fe = fc;
            c = hi - ratio * (hi - lo);
            fc = FitGain(r, d, std::exp(c), stages);
        } else {
            lo = c;
            c = e;
            fc = fe;
            e = lo + ratio * (hi - lo);
            fe = FitGain(r, d, std::exp(e), stages);
        }
    }
    for (const OutputFit& f : {fc, fe}) {
        if (f.cost < best.cost) best = f;
    }
    return best;
}

// The fit of one count of stages: for each delay d the best time constant,
// and the d of the least residual.
struct DelayFit {
    OutputFit best;
    std::size_t d = 0;
};

DelayFit FitRecord(const Record& r, std::size_t dMax, int stages) noexcept {
    // The residual over d falls to one minimum: walk from the one-step fit's
    // d while it keeps falling, a few ticks past the last improvement.
    constexpr std::size_t Patience = 4;
    const std::size_t start = EquationErrorDelay(r, dMax);
    DelayFit fit{FitDelay(r, start, stages), start};
    for (const int dir : {-1, 1}) {
        std::size_t misses = 0;
        for (std::size_t d = start; misses < Patience;) {
            if (dir < 0 ? d == 0 : d == dMax) break;
            d = dir < 0 ? d - 1 : d + 1;
            const OutputFit f = FitDelay(r, d, stages);
            if (f.cost < fit.best.cost) {
                fit = {f, d};
                misses = 0;
            } else {
                ++misses;
            }
        }
    }
    return fit;
}

// A delay must leave the model at least two ticks of response.
std::size_t MaxDelay(const Record& r, double intervalMs) noexcept {
    const std::size_t m = r.dy.size();
    const std::size_t lineTicks = static_cast<std::size_t>(MaxIdentifyDeadMs / intervalMs);
    return m >= r.stepTick + 3 ? std::min(lineTicks, m - 3 - r.stepTick) : 0;
}

// Ticks the record must run after the step for the fit to be trusted: the
// dead time and three time constants for one stage; a ladder settles about
// one more per stage.
double NeededTicks(const DelayFit& f, int stages) noexcept {
    return static_cast<double>(f.d) + (stages + 2) * f.best.tau;
}

bool LongEnough(const Record& r, const DelayFit& f, int stages) noexcept {
    return static_cast<double>(r.dy.size() - 1 - r.stepTick) >= NeededTicks(f, stages);
}

// The time constant the search stopped at its top end: the record shows too
// little of the response to bound it.
bool AtSearchEnd(const OutputFit& f) noexcept { return f.tau > std::exp(13.5); }

// The record as it would go on for ticks after the step: the output held at
// its last value, pv the ladder's response to it.
Record Extended(const Record& r, const DelayFit& ladder, int stages, std::size_t ticks) {
    Record e;
    e.stepTick = r.stepTick;
    const std::size_t m = r.stepTick + 1 + ticks;
    e.du.resize(m);
    for (std::size_t k = 0; k < m; ++k) e.du[k] = r.du[std::min(k, r.du.size() - 1)];
    e.dy.assign(m, 0.0);
    const double a = std::exp(-1 / ladder.best.tau);
    UnitLadder lags{a, stages};
    for (std::size_t k = 1; k < m; ++k) {
        e.dy[k] = ladder.best.gain *
                  lags.Step(DuAt(e, static_cast<std::ptrdiff_t>(k) - 1 - static_cast<std::ptrdiff_t>(ladder.d)));
    }
    return e;
}

// How long after the step a record must run for a fit of `stages` to be
// trusted, when this one was too short. The fit's own time constant is an
// extrapolation past the record's end, and on the early, S-shaped part of a
// response far too long (a first-order fit of four slow stages asked for
// ten hours where three minutes do). The ladder that follows the record best
// predicts the rest of the response; the shortest continuation on which the
// asked fit passes is the answer, to 0.1 %. Where even the ladder cannot bound
// the response, twice the record is the only honest step.
double EstimateNeededTicks(const Record& r, const DelayFit& asked, int stages, double intervalMs) {
    const std::size_t dMax = MaxDelay(r, intervalMs);
    int ladderStages = 1;
    DelayFit ladder = FitRecord(r, dMax, 1);
    for (int n = 2; n <= 4; ++n) {
        const DelayFit f = FitRecord(r, dMax, n);
        if (f.best.cost < 0.99 * 0.99 * ladder.best.cost) {
            ladder = f;
            ladderStages = n;
        }
    }
    const std::size_t recorded = r.dy.size() - 1 - r.stepTick;
    const double fallback = 2.0 * static_cast<double>(recorded);
    if (AtSearchEnd(ladder.best) || !(ladder.best.gain != 0)) {
        return AtSearchEnd(asked.best) ? fallback : NeededTicks(asked, stages);
    }
    const auto passes = [&](std::size_t ticks) {
        const Record e = Extended(r, ladder, ladderStages, ticks);
        return LongEnough(e, FitRecord(e, MaxDelay(e, intervalMs), stages), stages);
    };
    // The asked fit passes on its own model's need at the latest; bounded
    // (87 min of ticks, past any record the programs take) so that a runaway
    // estimate neither allocates nor fits without end.
    constexpr std::size_t MaxTicks = std::size_t{1} << 19;
    std::size_t lo = recorded, hi = std::max<std::size_t>(recorded + 1, 2 * recorded);
    while (!passes(hi)) {
        lo = hi;
        if (hi >= MaxTicks) return AtSearchEnd(asked.best) ? fallback : NeededTicks(asked, stages);
        hi = std::min(MaxTicks, 2 * hi);
    }
    while (hi - lo > std::max<std::size_t>(1, hi / 1000)) {
        const std::size_t mid = lo + (hi - lo) / 2;
        (passes(mid) ? hi : lo) = mid;
    }
    return static_cast<double>(hi);
}

IdentifyResult Identify(std::span<const double> u, std::span<const double> y, double deltaT, double intervalMs,
                        int stages, bool estimateNeed) {
    IdentifyResult result;
    const auto finite = [](double v) { return std::isfinite(v); };
    if (u.size() != y.size() || u.size() < 3 || !(deltaT > 0) || !std::isfinite(deltaT) || !(intervalMs > 0) ||
        !std::isfinite(intervalMs) || !std::all_of(u.begin(), u.end(), finite) ||
        !std::all_of(y.begin(), y.end(), finite)) {
        result.error = IdentifyError::BadRecord;
        return result;
    }
    const std::size_t m = u.size();
    Record r;
    r.du.resize(m);
    r.dy.resize(m);
    double moved = 0;
    for (std::size_t k = 0; k < m; ++k) {
        r.du[k] = u[k] - u[0];
        r.dy[k] = y[k] - y[0];
        moved = std::max(moved, std::fabs(r.dy[k]));
    }
    const double step = r.du[m - 1];
    if (step == 0) {
        result.error = IdentifyError::NoStep;
        return result;
    }
    while (r.du[r.stepTick] == 0) ++r.stepTick;
    result.afterStepMs = static_cast<double>(m - 1 - r.stepTick) * intervalMs;
    if (moved < 0.01 * std::fabs(step)) {
        // Within the longest dead time the record may simply end too soon.
        result.error = result.afterStepMs <= MaxIdentifyDeadMs ? IdentifyError::NoResponseYet
                                                                : IdentifyError::NoResponse;
        return result;
    }

    const DelayFit best = FitRecord(r, MaxDelay(r, intervalMs), stages);
    StepFit& fit = result.fit;
    fit.deadTicks = static_cast<std::uint32_t>(best.d);
    fit.model.gain = best.best.gain;
    fit.model.tMs = best.best.tau * deltaT * 1000;
    fit.model.lMs = static_cast<double>(best.d) * intervalMs;
    fit.rmse = std::sqrt(best.best.cost / static_cast<double>(m - r.stepTick));
    fit.stages = stages;
    if (!LongEnough(r, best, stages)) {
        result.error = IdentifyError::TooShort;
        const double needed = estimateNeed ? EstimateNeededTicks(r, best, stages, intervalMs) : NeededTicks(best, stages);
        result.neededMs = std::ceil(needed) * intervalMs;
    }
    return result;
}

}  // namespace

IdentifyResult IdentifyStep(std::span<const double> u, std::span<const double> y, double deltaT,
                            double intervalMs) {
    return IdentifyStep(u, y, deltaT, intervalMs, 1);
}

IdentifyResult IdentifyStep(std::span<const double> u, std::span<const double> y, double deltaT, double intervalMs,
                            int stages) {
    if (stages != 0) return Identify(u, y, deltaT, intervalMs, stages, true);
    // The count whose fit leaves the least residual; a count more must
    // better the fewer by a hundredth to win, so noise alone adds none.
    IdentifyResult best = Identify(u, y, deltaT, intervalMs, 1, false);
    if (best.error != IdentifyError::None && best.error != IdentifyError::TooShort) return best;
    for (int n = 2; n <= 4; ++n) {
        IdentifyResult next = Identify(u, y, deltaT, intervalMs, n, false);
        if (next.fit.rmse < 0.99 * best.fit.rmse) best = next;
    }
    // The winner's need, estimated once.
    if (best.error == IdentifyError::TooShort) best = Identify(u, y, deltaT, intervalMs, best.fit.stages, true);
    return best;
}

std::vector<double> ModelResponse(const StepFit& fit, std::span<const double> u, double y0, double deltaT) {
    std::vector<double> out(u.size());
    if (u.empty()) return out;
    const double a = std::exp(-deltaT * 1000 / fit.model.tMs);
    const double b = fit.model.gain * (1 - a);
    double x = 0;
    double inner[3] = {0, 0, 0};
    const int stages = std::clamp(fit.stages, 1, 4);
    out[0] = y0;
    for (std::size_t k = 1; k < u.size(); ++k) {
        const std::size_t back = 1 + fit.deadTicks;
        double du = k >= back ? u[k - back] - u[0] : 0.0;
        if (stages > 1) {
            const double last = inner[stages - 2];
            for (int i = stages - 2; i > 0; --i) inner[i] = a * inner[i] + (1 - a) * inner[i - 1];
            inner[0] = a * inner[0] + (1 - a) * du;
            du = last;
        }
        x = a * x + b * du;
        out[k] = y0 + x;
    }
    return out;
}

}  // namespace corvelan::analysis
