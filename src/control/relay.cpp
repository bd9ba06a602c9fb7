#include "relay.h"

#include <algorithm>
#include <cmath>
#include <numbers>


namespace corvelan {
namespace {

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

// Half a cycle as the switches saw it, levels relative to the bias: the level
// at the switch that began it, the extreme after that switch, the level at the
// switch that ended it, its length in ticks and the sum of the level over its
// ticks (the ending switch's excluded). A down half begins with a down-switch.
struct HalfCycle {
    bool down;
    double from, extreme, to, ticks, sum;
};

// The cycle of a unit-gain lag stepped as the loop steps the plant,
// y' = a y + (1 - a) v with a = e^(-interval/tau), where v is the relay's
// output of N ticks before: +up or -down around the bias. Two relations per
// half cycle fix a and N:
// - Summing the steps: over a down half the plant still gets +up for N ticks
//   and then -down, so  to - from = (1 - a) (N up - (ticks - N) down - sum);
//   over an up half  to - from = (1 - a) ((ticks - N) up - N down - sum).
// - After the dead time the level heads for the new output from the extreme:
//   to + down = (extreme + down) a^(ticks - N) after a down-switch, and
//   up - to = (up - extreme) a^(ticks - N) after an up-switch.
// The second gives a for a given N, and with that a the first gives N back.
// The given N less the one given back rises with N (the falls' log ratios,
// times the swing, outweigh the steps between switch levels that lie within
// the output's range), so the root is found by bisection. The extremes enter
// only through their distance from the new output, which the dead band and
// the noise barely move.
bool IdentifyLagWithDeadTime(const HalfCycle* halves, int count, double up, double down, double intervalMs,
                             double& tauMs, double& delayMs) noexcept {
    double fall = 0, ticks = 0, shortest = INFINITY;
    for (int i = 0; i < count; ++i) {
        const HalfCycle& c = halves[i];
        double q;
        if (!(c.down ? LogRatio(c.extreme + down, c.to + down, q) : LogRatio(up - c.extreme, up - c.to, q))) {
            return false;
        }
        fall += q;
        ticks += c.ticks;
        shortest = std::fmin(shortest, c.ticks);
    }
    if (!(fall > 0)) return false;
    // Time constant in ticks for a delay of n ticks.
    const auto tauTicks = [&](double n) { return (ticks - count * n) / fall; };
    const auto excess = [&](double n) {
        const double gain = -std::expm1(-1 / tauTicks(n));  // 1 - a
        double sum = 0;
        for (int i = 0; i < count; ++i) {
            const HalfCycle& c = halves[i];
            sum += c.down ? (c.to - c.from) / gain + c.ticks * down + c.sum
                          : (c.from - c.to) / gain + c.ticks * up - c.sum;
        }
        return n - sum / (count * (up + down));
    };
    double lo = 0, hi = shortest;
    if (!(excess(hi) > 0)) return false;
    double n = 0;  // noise can push a delay near zero just below it
    if (excess(lo) < 0) {
        for (int i = 0; i < 200; ++i) {
            const double mid = (lo + hi) / 2;
            if (mid <= lo || mid >= hi) break;
            (excess(mid) < 0 ? lo : hi) = mid;
        }
        n = (lo + hi) / 2;
    }
    tauMs = tauTicks(n) * intervalMs;
    delayMs = n * intervalMs;
    return std::isfinite(tauMs) && tauMs > 0 && std::isfinite(delayMs);
}

}  // namespace

std::optional<RelayRefusal> RelayStartRefusal(double d, double h, double setPoint) noexcept {
    using Kind = RelayRefusal::Kind;
    if (!(d > h)) return RelayRefusal{Kind::SwingWithinBand, d, h, setPoint};
    // With d > h the clamp is all that can keep the output from either edge
    // of the band.
    if (!(Clamp100(setPoint - d) < setPoint - h)) return RelayRefusal{Kind::CannotGoBelow, d, h, setPoint};
    if (!(Clamp100(setPoint + d) > setPoint + h)) return RelayRefusal{Kind::CannotGoAbove, d, h, setPoint};
    return std::nullopt;
}

std::optional<RelayRefusal> RelayReachRefusal(double gain, double load, double d, double h,
                                              double setPoint) noexcept {
    using Kind = RelayRefusal::Kind;
    // The level heads for gain x (output + load), and no stage leaves 0..100.
    if (!(gain * (100 + load) > setPoint + h)) return RelayRefusal{Kind::LevelNeverAbove, d, h, setPoint};
    if (!(gain * load < setPoint - h)) return RelayRefusal{Kind::LevelNeverBelow, d, h, setPoint};
    if (!(std::fabs(gain) * d > h)) return RelayRefusal{Kind::GainWithinBand, d, h, setPoint, gain};
    return std::nullopt;
}

void RelayExperiment::Start(double d, double h, double bias, std::uint32_t intervalMs) noexcept {
    d_ = startD_ = d;
    h_ = h;
    bias_ = bias;
    high_ = Clamp100(bias + d);
    low_ = Clamp100(bias - d);
    intervalMs_ = intervalMs;
    ticks_ = 0;
    giveUpTicks_ = static_cast<std::uint64_t>(std::ceil(GiveUpMs / intervalMs_));
    outputHigh_ = true;
    downSwitches_ = 0;
    lastDownTick_ = 0;
    halfStart_ = longestHalf_ = 0;
    switchCount_ = 0;
    prevPeriodMs_ = prevAmplitude_ = 0;
    prev2PeriodMs_ = prev2Amplitude_ = 0;
    overRange_ = 0;
    shrinkArmed_ = true;
    snap_ = RelaySnapshot{};
    snap_.State = RelayState::Running;
    snap_.Bias = startBias_ = bias;
}

void RelayExperiment::Cancel() noexcept {
    if (!IsRunning()) return;
    snap_.State = RelayState::Idle;
    snap_.Outcome = RelayOutcome::Cancelled;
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
        longestHalf_ = std::max(longestHalf_, ticks_ - halfStart_);
        halfStart_ = ticks_;
        if (switchCount_ == 5) {
            for (int i = 0; i < 4; ++i) switches_[i] = switches_[i + 1];
            --switchCount_;
        }
        switches_[switchCount_++] = Switch{ticks_, y, y, 0};
        if (!outputHigh_) {
            lastDownTick_ = ticks_;
            if (++downSwitches_ >= 2) CompleteCycle();
        }
    }
    // This tick's level belongs to the half cycle it began or continues.
    if (switchCount_ > 0) switches_[switchCount_ - 1].sum += y;
    recY_[ticks_ % RecordTicks] = pv;
    if (IsRunning() && Stuck(sp, pv)) MoveCentre(sp);
    // Past an end of the level's range for two ticks running: the swing
    // drives the plant beyond it.
    // Once for each time the level leaves its range: it takes a while to
    // come back after the swing shrinks.
    overRange_ = pv > 100 || pv < 0 ? overRange_ + 1 : 0;
    if (overRange_ == 0) shrinkArmed_ = true;
    if (IsRunning() && overRange_ >= 2 && shrinkArmed_ && d_ > 2 * h_) {
        shrinkArmed_ = false;
        ShrinkSwing();
    }
    const double out = outputHigh_ ? high_ : low_;
    recU_[ticks_ % RecordTicks] = out;
    if (IsRunning() && ticks_ >= giveUpTicks_ && !WaitForCycles()) GiveUp(sp);
    return out;
}

bool RelayExperiment::Stuck(double sp, double pv) const noexcept {
    // A window at least a half cycle long, so that a cycle's turn, flat at
    // its extreme, never looks like a level at rest.
    const std::uint64_t window = std::max<std::uint64_t>(
        static_cast<std::uint64_t>(std::ceil(StuckWindowMs / intervalMs_)), longestHalf_);
    const std::uint64_t lasted = ticks_ - halfStart_;
    const double limit = longestHalf_ > 0 ? StuckFactor * static_cast<double>(longestHalf_) : FirstHalfMs / intervalMs_;
    // The dead time may hold the level flat after a switch: the window starts
    // after the longest the line gives.
    const auto dead = static_cast<std::uint64_t>(std::ceil(MaxDeadMs / intervalMs_));
    if (lasted <= window + dead || static_cast<double>(lasted) < limit || window > RecordTicks) return false;
    // At rest: the means of the window's thirds agree within a share of the
    // distance left to the edge (means, so that noise does not hide a rest).
    const std::uint64_t third = window / 3;
    double means[3];
    for (std::uint64_t t = 0; t < 3; ++t) {
        double sum = 0;
        for (std::uint64_t k = 0; k < third; ++k) sum += recY_[(ticks_ - t * third - k) % RecordTicks];
        means[t] = sum / static_cast<double>(third);
    }
    const double left = outputHigh_ ? sp + h_ - pv : pv - (sp - h_);
    const double spread = std::fmax(std::fmax(means[0], means[1]), means[2]) -
                          std::fmin(std::fmin(means[0], means[1]), means[2]);
    return spread < StuckProgress * left;
}

void RelayExperiment::MoveCentre(double sp) noexcept {
    // An edge beyond the level's range is the set point's doing, not the
    // centre's: the 60 s tell it.
    const double edge = outputHigh_ ? sp + h_ : sp - h_;
    if (!(edge > 0 && edge < 100)) return;
    if (outputHigh_ ? high_ >= 100 : low_ <= 0) {
        // Around the centre it started from, the set point may still come
        // back within reach; the 60 s decide.
        if (bias_ == startBias_) return;
        snap_.State = RelayState::GaveUp;
        snap_.Outcome = RelayOutcome::LevelShort;
        snap_.ShortEdge = outputHigh_ ? sp + h_ : sp - h_;
        snap_.ShortOutput = outputHigh_ ? high_ : low_;
        return;
    }
    // The level at rest is the plant's gain times this output: the centre
    // goes to the output that holds the set point, and the swing shrinks by a
    // gain above 1 so that the level swings as on a plant without one (and
    // stays off the ends of its range, where the plant is no longer linear).
    // Without a figure to go by, the centre moves by d.
    const double out = outputHigh_ ? high_ : low_;
    const double rest = recY_[ticks_ % RecordTicks];
    const double gain = out > 0 && rest > 0 ? rest / out : 0;
    if (gain > 0 && std::isfinite(gain)) {
        bias_ = std::clamp(sp / gain, 0.0, 100.0);
        if (gain > 1) d_ = std::fmin(d_, std::fmax(d_ / gain, 2 * h_));
        // An even swing: one clipped at an end of the output's range drives
        // the level harder one way, and on a fast plant the cycle on the
        // ticks then never repeats.
        const double room = std::fmin(bias_, 100 - bias_);
        if (room < d_ && room >= 2 * h_) d_ = room;
    } else {
        bias_ = std::clamp(outputHigh_ ? bias_ + d_ : bias_ - d_, 0.0, 100.0);
    }
    Restart();
}

bool RelayExperiment::DrivesPastTheRange(std::uint64_t from, std::uint64_t to) noexcept {
    // Over a whole cycle the level's mean is the gain times the output's. A
    // swing whose high output would hold the level past 100 % (or low one
    // below 0) clips the plant's stages, inner ones too, where pv does not
    // show it: the cycle is no longer the linear plant's.
    if (to <= from || to - from > RecordTicks) return false;
    double y = 0, u = 0;
    for (std::uint64_t k = from; k < to; ++k) {
        y += recY_[k % RecordTicks];
        u += recU_[k % RecordTicks];
    }
    const double gain = u > 0 ? y / u : 0;
    if (!(gain > 1 && std::isfinite(gain))) return false;
    const double margin = 2;  // %, the level kept off its ends
    const double fits = std::fmin((100 - margin) / gain - bias_, bias_ - margin / gain);
    if (gain * high_ <= 100 && gain * low_ >= 0) return false;
    if (!(fits >= 2 * h_) || !(fits < d_)) return false;
    d_ = fits;
    Restart();
    return true;
}

bool RelayExperiment::WaitForCycles() noexcept {
    // Only a relay that moved its centre or shrank its swing runs past its
    // first 60 s: with a cycle done around the new ones, it waits for three
    // as long as the longest run allows.
    if (bias_ == startBias_ && d_ == startD_) return false;
    const auto spell = static_cast<std::uint64_t>(std::ceil(GiveUpMs / intervalMs_));
    const auto most = MaxRunFactor * spell;
    if (snap_.Cycles == 0) {
        // Switching, but no cycle yet around the new centre: half a spell more.
        if (switchCount_ == 0 || giveUpTicks_ >= most) return false;
        giveUpTicks_ = std::min(most, giveUpTicks_ + spell / 2);
        return true;
    }
    const double lastDownMs = static_cast<double>(lastDownTick_) * intervalMs_;
    const double neededMs = lastDownMs + (MinCycles - snap_.Cycles) * snap_.PeriodMs * 1.2;
    const auto needed = static_cast<std::uint64_t>(std::ceil(neededMs / intervalMs_));
    if (needed <= giveUpTicks_ || needed > most) return false;
    giveUpTicks_ = needed;
    return true;
}

void RelayExperiment::ShrinkSwing() noexcept {
    // The level overshoots its range only when the output drives it beyond,
    // a gain above 1: there the plant is clipped and no longer linear.
    d_ = std::fmax(d_ / 2, 2 * h_);
    Restart();
}

void RelayExperiment::Restart() noexcept {
    // The cycle starts over around the new centre or swing: the switches and
    // cycles counted so far were made around the old one, and the new ones
    // get their own 60 s (three times that in all at most).
    // A swing within the band never switches, wherever its centre: no more time helps it.
    const auto spell = static_cast<std::uint64_t>(std::ceil(GiveUpMs / intervalMs_));
    if (d_ > h_) giveUpTicks_ = std::min(std::max(giveUpTicks_, ticks_ + spell), MaxRunFactor * spell);
    high_ = Clamp100(bias_ + d_);
    low_ = Clamp100(bias_ - d_);
    snap_.Bias = bias_;
    switchCount_ = 0;
    downSwitches_ = 0;
    halfStart_ = ticks_;
    snap_.Cycles = 0;
    snap_.PeriodMs = snap_.Amplitude = 0;
    prevPeriodMs_ = prevAmplitude_ = 0;
    prev2PeriodMs_ = prev2Amplitude_ = 0;
}

void RelayExperiment::Harmonics(std::uint64_t from, std::uint64_t to, int cycles) noexcept {
    // The window holds whole cycles, so the cycle's m-th harmonic is the
    // window's bin cycles x m. Each bin's phasor turns by a fixed step per tick.
    const double ticks = static_cast<double>(to - from);
    snap_.Theta = 2 * std::numbers::pi * cycles / ticks;
    for (int m = 0; m <= RelaySnapshot::Harmonics; ++m) {
        const std::complex<double> turn = std::polar(1.0, -m * snap_.Theta);
        std::complex<double> phasor = 1, u = 0, y = 0;
        for (std::uint64_t k = from; k < to; ++k) {
            u += recU_[k % RecordTicks] * phasor;
            y += recY_[k % RecordTicks] * phasor;
            phasor *= turn;
        }
        snap_.U[m] = u;
        snap_.Y[m] = y;
    }
}

void RelayExperiment::GiveUp(double sp) noexcept {
    snap_.State = RelayState::GaveUp;
    snap_.RunMs = static_cast<double>(ticks_) * intervalMs_;
    if (!(d_ > h_)) {
        snap_.Outcome = RelayOutcome::SwingWithinBand;
    } else if ((snap_.Bias == startBias_ && !(low_ < sp - h_ && high_ > sp + h_)) || !(sp - h_ > 0 && sp + h_ < 100)) {
        // The set point moved where this swing cannot follow; d and h are not to blame.
        snap_.Outcome = RelayOutcome::OutOfReach;
    } else if ((outputHigh_ ? high_ >= 100 : low_ <= 0) && Stuck(sp, recY_[ticks_ % RecordTicks])) {
        snap_.Outcome = RelayOutcome::LevelShort;
        snap_.ShortEdge = outputHigh_ ? sp + h_ : sp - h_;
        snap_.ShortOutput = outputHigh_ ? high_ : low_;
    } else if (downSwitches_ == 0 && bias_ == startBias_) {
        // (After a move of the centre the count starts over: the cycles
        // around the new one are what ran out of time.)
        snap_.Outcome = RelayOutcome::NoSwitch;
        // A level still on its way after 60 s: the plant is slow from where
        // the experiment began, and more d or less h is not the cure.
        const std::uint64_t back = static_cast<std::uint64_t>(std::ceil(StuckWindowMs / intervalMs_));
        const double now = recY_[ticks_ % RecordTicks];
        const double before = recY_[(ticks_ - std::min(back, ticks_ - 1)) % RecordTicks];
        snap_.LastLevel = now;
        snap_.LevelMoving = std::fabs(now - before) > std::fmax(h_, 0.1);
    } else if (snap_.Cycles < MinCycles) {
        // The cycle under way has lasted at least this long; the ones still
        // missing are taken to last as long as the longer of it and the last.
        const double lastDownMs = static_cast<double>(lastDownTick_) * intervalMs_;
        const double runningMs = static_cast<double>(ticks_) * intervalMs_ - lastDownMs;
        snap_.NeededMs = lastDownMs + (MinCycles - snap_.Cycles) * std::fmax(snap_.PeriodMs, runningMs);
        snap_.NeededAtLeast = snap_.Cycles == 0;
        snap_.Outcome = RelayOutcome::TooSlow;
    } else {
        snap_.Outcome = RelayOutcome::Unsteady;
    }
}

void RelayExperiment::CompleteCycle() noexcept {
    const Switch& a = switches_[switchCount_ - 3];
    const Switch& b = switches_[switchCount_ - 2];
    const Switch& c = switches_[switchCount_ - 1];
    prev2PeriodMs_ = prevPeriodMs_;
    prev2Amplitude_ = prevAmplitude_;
    prevPeriodMs_ = snap_.PeriodMs;
    prevAmplitude_ = snap_.Amplitude;
    snap_.PeriodMs = static_cast<double>(c.tick - a.tick) * intervalMs_;
    snap_.Amplitude = (a.extreme - b.extreme) / 2;
    ++snap_.Cycles;
    if (snap_.Cycles < MinCycles) return;
    if (DrivesPastTheRange(a.tick, c.tick)) return;
    if (Agree(snap_.PeriodMs, prevPeriodMs_) && Agree(snap_.Amplitude, prevAmplitude_)) {
        Finish(false);
    } else if (snap_.Cycles > MinCycles && std::fabs(snap_.PeriodMs - prevPeriodMs_) <= intervalMs_ &&
               Agree(snap_.Amplitude, prevAmplitude_) && Agree(snap_.PeriodMs, prev2PeriodMs_) &&
               Agree(snap_.Amplitude, prev2Amplitude_)) {
        // A short cycle on the ticks may alternate between two lengths a tick
        // apart; every other cycle then repeats, and the last two are one
        // whole period of the pair.
        Finish(true);
    }
}

void RelayExperiment::Finish(bool pair) noexcept {
    const double up = high_ - bias_;
    const double down = bias_ - low_;
    const double d = (up + down) / 2;
    const double a = snap_.Amplitude;
    // An amplitude within the hysteresis leaves no correction for it to make.
    snap_.KuDf = a > h_ ? 4 * d / (std::numbers::pi * std::sqrt(a * a - h_ * h_))
                 : a > 0 ? 4 * d / (std::numbers::pi * a)
                         : 0.0;

    // The last cycle, the nearest to the settled one; a pair of alternating
    // cycles repeats only as a pair.
    if (pair) {
        Harmonics(switches_[0].tick, switches_[4].tick, 2);
    } else {
        Harmonics(switches_[2].tick, switches_[4].tick, 1);
    }
    // The last two cycles: five switches, down-up-down-up-down.
    HalfCycle halves[4];
    for (int i = 0; i < 4; ++i) {
        const Switch& from = switches_[i];
        const Switch& to = switches_[i + 1];
        halves[i] = HalfCycle{i % 2 == 0, from.level, from.extreme, to.level,
                              static_cast<double>(to.tick - from.tick), from.sum};
    }
    // The plant has no offset, so over whole cycles the level's sum is g
    // times the output's, less what the level gained over them divided by
    // the lag's 1 - a. That needs the lag, and the lag's fit needs g: a few
    // rounds settle both.
    double pvSum = 0, outSum = 0;
    for (const HalfCycle& c : halves) {
        pvSum += c.sum + bias_ * c.ticks;
        outSum += (c.down ? low_ : high_) * c.ticks;
    }
    const double drift = halves[3].to - halves[0].from;
    // With a gain g the lag sees g times the relay's output: around the bias
    // that is a swing of g high - bias up and bias - g low down.
    const auto fit = [&](double g, double& tauMs, double& delayMs) {
        return IdentifyLagWithDeadTime(halves, 4, g * high_ - bias_, bias_ - g * low_, intervalMs_, tauMs, delayMs);
    };
    double gain = pvSum / outSum;
    double tau = 0, delay = 0, ku = 0, pu = 0;
    for (int round = 0; round < 3 && std::isfinite(gain) && gain > 0 && fit(gain, tau, delay); ++round) {
        gain = (pvSum + drift / -std::expm1(-intervalMs_ / tau)) / outSum;
    }
    if (!(std::isfinite(gain) && gain > 0) || std::fabs(gain - 1) <= GainUnitBand) gain = 1;
    if (fit(gain, tau, delay) && SampledLoopUltimate(tau, delay, intervalMs_, ku, pu)) {
        snap_.Ku = ku / gain;
        snap_.PuMs = pu;
        snap_.TauMs = tau;
        snap_.DelayMs = delay;
        snap_.Gain = gain;
        snap_.Outcome = RelayOutcome::Done;
    } else {
        snap_.Ku = snap_.KuDf;
        snap_.PuMs = snap_.PeriodMs;
        snap_.Outcome = RelayOutcome::DoneWithoutModel;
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
