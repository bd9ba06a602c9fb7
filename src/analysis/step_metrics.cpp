#include "step_metrics.h"

#include <algorithm>
#include <cmath>

namespace corvelan::analysis {

StepAnalyzer::StepAnalyzer(std::uint32_t intervalMs, double deltaT, double mergeMs) noexcept
    : intervalMs_(intervalMs), deltaT_(deltaT), mergeMs_(mergeMs) {}

void StepAnalyzer::Reset(double startLevel) noexcept {
    open_ = false;
    run_ = Running{};
    lastInVal_ = startLevel;
    replayCount_ = 0;
    replayFull_ = false;
    closedCount_ = 0;
    closedTotal_ = 0;
}

void StepAnalyzer::SetTarget(double to) noexcept {
    to_ = to;
    delta_ = to_ - from_;
    band_ = 0.02 * std::abs(delta_);
    stepped_ = std::abs(delta_) >= 1.0;
}

void StepAnalyzer::Request(std::uint64_t k0, double to) noexcept {
    if (open_) {
        const bool merge =
            k0 <= k0_ || (!replayFull_ && static_cast<double>(k0 - k0_) * intervalMs_ < mergeMs_);
        if (merge) {
            // One segment with the last request from k0 on: measure the kept
            // ticks again against the new target.
            SetTarget(to);
            run_ = Running{};
            for (std::size_t i = 0; i < replayCount_; ++i) Accumulate(replay_[i].k, replay_[i].sp, replay_[i].in);
            return;
        }
        Close();
    }
    open_ = true;
    k0_ = k0;
    tMs_ = (static_cast<double>(k0) - 1.0) * intervalMs_;
    from_ = lastInVal_;
    SetTarget(to);
    run_ = Running{};
    replayCount_ = 0;
    replayFull_ = false;
}

void StepAnalyzer::Observe(std::uint64_t k, double spVal, double inVal) noexcept {
    if (open_) {
        if (k >= k0_) {
            if (replayCount_ < replay_.size()) {
                replay_[replayCount_++] = Sample{k, spVal, inVal};
            } else {
                replayFull_ = true;
            }
            Accumulate(k, spVal, inVal);
        } else if (run_.ticks == 0) {
            // A tick before the request's first, seen late: from is the level
            // after tick k0 - 1.
            from_ = inVal;
            SetTarget(to_);
        }
    }
    lastInVal_ = inVal;
}

void StepAnalyzer::Accumulate(std::uint64_t k, double sp, double in) noexcept {
    Running& r = run_;
    const double tk = TimeMs(k);
    const double e = sp - in;
    const double ae = std::abs(e);
    r.iae += ae * deltaT_;
    r.ise += e * e * deltaT_;
    r.itae += (tk - tMs_) / 1000.0 * ae * deltaT_;
    ++r.ticks;
    if (!stepped_) return;

    const double y = (in - from_) / delta_;
    if (!r.has10 && y >= 0.1) {
        r.has10 = true;
        r.k10 = k;
    }
    if (!r.has90 && y >= 0.9) {
        r.has90 = true;
        r.k90 = k;
    }
    if (!r.hasPeak || y > r.maxY) {  // the first tick of the largest y
        r.hasPeak = true;
        r.maxY = y;
        r.kPeak = k;
    }
    // Settled from the first tick after the last one outside the band.
    if (std::abs(in - to_) > band_) {
        r.inBand = false;
    } else if (!r.inBand) {
        r.inBand = true;
        r.kInBandSince = k;
    }
}

SegmentMetrics StepAnalyzer::Current() const noexcept {
    SegmentMetrics m;
    if (!open_) return m;
    const Running& r = run_;
    m.k0 = k0_;
    m.tMs = tMs_;
    m.from = from_;
    m.to = to_;
    m.iae = r.iae;
    m.ise = r.ise;
    m.itae = r.itae;
    m.ticks = r.ticks;
    if (stepped_ && r.hasPeak) {
        if (r.has90) m.riseMs = TimeMs(r.k90) - TimeMs(r.k10);
        m.peakMs = TimeMs(r.kPeak) - tMs_;
        m.overshootPct = std::max(0.0, (r.maxY - 1.0) * 100.0);
        if (r.inBand) m.settlingMs = TimeMs(r.kInBandSince) - tMs_;
    }
    return m;
}

void StepAnalyzer::Close() noexcept {
    if (closedCount_ == closed_.size()) {
        std::move(closed_.begin() + 1, closed_.end(), closed_.begin());
        --closedCount_;
    }
    closed_[closedCount_++] = Current();
    ++closedTotal_;
    open_ = false;
}

}  // namespace corvelan::analysis
