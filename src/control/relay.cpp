#include "relay.h"

#include <cmath>
#include <numbers>

namespace corvelan {
namespace {

constexpr const char* DoneText = "Ensayo de relé terminado: ciclo estable.";
constexpr const char* DoneWithoutModelText =
    "Ciclo estable, pero sin modelo identificable: Ku y Pu por función descriptiva.";
constexpr const char* TooFewCyclesText = "El relé no completó tres ciclos en 60 s: aumente d o reduzca h.";
constexpr const char* UnsteadyText = "El ciclo del relé no se estabilizó en 60 s: reduzca el ruido o aumente h.";

double Clamp100(double x) noexcept { return x > 100 ? 100 : x < 0 ? 0 : x; }

bool Agree(double a, double b) noexcept {
    return std::fabs(a - b) <= RelayExperiment::Agreement * std::fmax(std::fabs(a), std::fabs(b));
}

// ln(num / den) when both are positive; false otherwise.
bool LogRatio(double num, double den, double& out) noexcept {
    if (!(num > 0) || !(den > 0)) return false;
    out = std::log(num / den);
    return std::isfinite(out);
}

// One full cycle as the switches saw it, levels relative to the bias: the
// down-switch s1 and the peak a1 after it, the up-switch s2 and the trough a2
// after it, the next down-switch s3.
struct Cycle {
    double periodMs, s1, a1, s2, a2, s3;
};

// The exact relay cycle of a unit-gain lag y' = (u(t - L) - y) / tau, driven
// by a relay whose outputs are +up and -down around the bias. After each
// switch the level keeps heading for the old output for L, then for the new
// one, so (the switches fall on ticks and L on whole ticks here, which makes
// the sampled extremes the true ones)
//   a1 = up - (up - s1) e^(-L/tau)        s2 = -down + (a1 + down) e^(-D1/tau)
//   a2 = -down + (down + s2) e^(-L/tau)   s3 = up - (up - a2) e^(-D2/tau)
// with the period L + D1 + L + D2. Solved for tau and L over the cycles given.
bool IdentifyLagWithDeadTime(const Cycle* cycles, int count, double up, double down, double& tauMs,
                             double& delayMs) noexcept {
    double period = 0, delayShare = 0, fallShare = 0;
    for (int i = 0; i < count; ++i) {
        const Cycle& c = cycles[i];
        double r1, q1, r2, q2;
        if (!LogRatio(up - c.s1, up - c.a1, r1) || !LogRatio(c.a1 + down, c.s2 + down, q1) ||
            !LogRatio(down + c.s2, down + c.a2, r2) || !LogRatio(up - c.a2, up - c.s3, q2)) {
            return false;
        }
        period += c.periodMs;
        delayShare += r1 + r2;  // each is L / tau
        fallShare += q1 + q2;
    }
    tauMs = period / (delayShare + fallShare);
    if (!std::isfinite(tauMs) || !(tauMs > 0)) return false;
    // Noise can push a delay near zero just below it.
    delayMs = std::fmax(0.0, tauMs * delayShare / (2.0 * count));
    return std::isfinite(delayMs);
}

}  // namespace

void RelayExperiment::Start(double d, double h, double bias, std::uint32_t intervalMs) noexcept {
    d_ = d;
    h_ = h;
    bias_ = bias;
    high_ = Clamp100(bias + d);
    low_ = Clamp100(bias - d);
    intervalMs_ = intervalMs;
    ticks_ = 0;
    giveUpTicks_ = static_cast<std::uint64_t>(std::ceil(GiveUpMs / intervalMs_));
    outputHigh_ = true;
    downSwitches_ = 0;
    switchCount_ = 0;
    prevPeriodMs_ = prevAmplitude_ = 0;
    snap_ = RelaySnapshot{};
    snap_.State = RelayState::Running;
}

void RelayExperiment::Cancel() noexcept {
    if (!IsRunning()) return;
    snap_.State = RelayState::Idle;
    snap_.Message = RelayCancelledText;
}

double RelayExperiment::Step(double sp, double pv) noexcept {
    ++ticks_;
    const double e = sp - pv;
    const double y = pv - bias_;
    if (switchCount_ > 0) {
        // After a down-switch the level still rises for the dead time: follow
        // the peak; after an up-switch, the trough.
        double& extreme = switches_[switchCount_ - 1].extreme;
        if (outputHigh_) {
            if (y < extreme) extreme = y;
        } else if (y > extreme) {
            extreme = y;
        }
    }
    if (outputHigh_ ? e < -h_ : e > h_) {
        outputHigh_ = !outputHigh_;
        if (switchCount_ == 5) {
            for (int i = 0; i < 4; ++i) switches_[i] = switches_[i + 1];
            --switchCount_;
        }
        switches_[switchCount_++] = Switch{ticks_, y, y};
        if (!outputHigh_ && ++downSwitches_ >= 2) CompleteCycle();
    }
    if (IsRunning() && ticks_ >= giveUpTicks_) {
        snap_.State = RelayState::GaveUp;
        snap_.Message = snap_.Cycles < MinCycles ? TooFewCyclesText : UnsteadyText;
    }
    return outputHigh_ ? high_ : low_;
}

void RelayExperiment::CompleteCycle() noexcept {
    const Switch& a = switches_[switchCount_ - 3];
    const Switch& b = switches_[switchCount_ - 2];
    const Switch& c = switches_[switchCount_ - 1];
    prevPeriodMs_ = snap_.PeriodMs;
    prevAmplitude_ = snap_.Amplitude;
    snap_.PeriodMs = static_cast<double>(c.tick - a.tick) * intervalMs_;
    snap_.Amplitude = (a.extreme - b.extreme) / 2;
    ++snap_.Cycles;
    if (snap_.Cycles >= MinCycles && Agree(snap_.PeriodMs, prevPeriodMs_) &&
        Agree(snap_.Amplitude, prevAmplitude_)) {
        Finish();
    }
}

void RelayExperiment::Finish() noexcept {
    const double up = high_ - bias_;
    const double down = bias_ - low_;
    const double d = (up + down) / 2;
    const double a = snap_.Amplitude;
    // An amplitude within the hysteresis leaves no correction for it to make.
    snap_.KuDf = a > h_ ? 4 * d / (std::numbers::pi * std::sqrt(a * a - h_ * h_))
                 : a > 0 ? 4 * d / (std::numbers::pi * a)
                         : 0.0;

    // The last two cycles: five switches, down-up-down-up-down.
    const Switch* s = switches_;
    const Cycle cycles[2] = {
        {static_cast<double>(s[2].tick - s[0].tick) * intervalMs_, s[0].level, s[0].extreme, s[1].level,
         s[1].extreme, s[2].level},
        {static_cast<double>(s[4].tick - s[2].tick) * intervalMs_, s[2].level, s[2].extreme, s[3].level,
         s[3].extreme, s[4].level},
    };
    double tau = 0, delay = 0, ku = 0, pu = 0;
    if (IdentifyLagWithDeadTime(cycles, 2, up, down, tau, delay) &&
        SampledLoopUltimate(tau, delay, intervalMs_, ku, pu)) {
        snap_.Ku = ku;
        snap_.PuMs = pu;
        snap_.TauMs = tau;
        snap_.DelayMs = delay;
        snap_.Message = DoneText;
    } else {
        snap_.Ku = snap_.KuDf;
        snap_.PuMs = snap_.PeriodMs;
        snap_.Message = DoneWithoutModelText;
    }
    snap_.State = RelayState::Done;
}

bool SampledLoopUltimate(double tauMs, double delayMs, double intervalMs, double& ku, double& puMs) noexcept {
    if (!(tauMs > 0) || !std::isfinite(tauMs) || !(intervalMs > 0) || !std::isfinite(intervalMs) ||
        !(delayMs >= 0) || !std::isfinite(delayMs)) {
        return false;
    }
    const double alpha = std::exp(-intervalMs / tauMs);
    const double ticks = delayMs / intervalMs;
    const double whole = std::floor(ticks);
    // A delay that is not a whole number of ticks splits each held output
    // between two plant steps (the modified z-transform of the held lag):
    //   P(z) = (b1 + b2 / z) / (z^whole (z - alpha)).
    const double held = std::pow(alpha, 1 - (ticks - whole));
    const double b1 = 1 - held;
    const double b2 = held - alpha;
    // The phase of P on the unit circle, unwrapped; every term falls with the
    // frequency, so the first crossing of -pi is found by bisection.
    auto phase = [&](double th) {
        const double s = std::sin(th), c = std::cos(th);
        return -std::atan2(b2 * s, b1 + b2 * c) - whole * th - std::atan2(s, c - alpha);
    };
    double lo = 0, hi = std::numbers::pi;
    for (int i = 0; i < 100 && lo < hi; ++i) {
        const double mid = (lo + hi) / 2;
        if (mid <= lo || mid >= hi) break;
        (phase(mid) > -std::numbers::pi ? lo : hi) = mid;
    }
    const double th = (lo + hi) / 2;
    const double s = std::sin(th), c = std::cos(th);
    const double gain = std::hypot(b1 + b2 * c, b2 * s) / std::hypot(c - alpha, s);
    if (!(gain > 0) || !(th > 0)) return false;
    ku = 1 / gain;
    puMs = 2 * std::numbers::pi * intervalMs / th;
    return std::isfinite(ku) && std::isfinite(puMs);
}

}  // namespace corvelan
