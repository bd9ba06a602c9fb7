/*
 * Measures a control loop's response tick by tick, split into segments that begin at a set point
 * request or a load change. Observe feeds a tick to Accumulate, which keeps running sums and hands
 * the value to JudgeBand for settling or recovery. Request and Load close the open segment and
 * open the next, unless the change belongs to the open one. Ticks of the open segment are also
 * buffered, so that a merged request can be measured again from its start. Close stores what
 * Current reports.
 */
#include "step_metrics.h"

#include <algorithm>
#include <cmath>

namespace corvelan::analysis {

namespace {

// Whole ticks on each side of a mean that spans NoiseMeanMs, as many as the
// ring holds.
std::uint64_t MeanHalfTicks(std::uint32_t intervalMs) noexcept {
    // The window is 2 * half + 1 ticks, so this keeps it below kMeanTicks: the value leaving the
    // mean is still in the ring when JudgeBand subtracts it.
    constexpr std::uint64_t most = (StepAnalyzer::kMeanTicks - 2) / 2;
    if (intervalMs == 0) return most;
    // An interval longer than half the span gives 0, which turns the averaging off.
    return std::min<std::uint64_t>(static_cast<std::uint64_t>(NoiseMeanMs / 2) / intervalMs, most);
}

}  // namespace

StepAnalyzer::StepAnalyzer(std::uint32_t intervalMs, double deltaT, double mergeMs) noexcept
    : intervalMs_(intervalMs), deltaT_(deltaT), mergeMs_(mergeMs), meanHalf_(MeanHalfTicks(intervalMs)) {}

void StepAnalyzer::Reset(double startLevel) noexcept {
    open_ = false;
    run_ = Running{};
    lastInVal_ = startLevel;
    lastOuVal_ = 0;
    replayCount_ = 0;
    replayFull_ = false;
    closedCount_ = 0;
    closedTotal_ = 0;
}

// from_ must be set first. A step from 40 to 60 gives delta 20 and a band of 0.4; a change under 1
// gets no rise, peak or settling figures.
void StepAnalyzer::SetTarget(double to) noexcept {
    to_ = to;
    delta_ = to_ - from_;
    band_ = 0.02 * std::abs(delta_);
    stepped_ = std::abs(delta_) >= 1.0;
}

void StepAnalyzer::Restart() noexcept {
    run_ = Running{};
    run_.lastOut = startOuVal_;
}

// The start values are taken before Restart, which reads startOuVal_ so that the first output move
// counts from the level before the segment.
void StepAnalyzer::Open(std::uint64_t k0, SegmentKind kind, double from, double to) noexcept {
    open_ = true;
    kind_ = kind;
    k0_ = k0;
    tMs_ = (static_cast<double>(k0) - 1.0) * intervalMs_;
    startInVal_ = lastInVal_;
    startOuVal_ = lastOuVal_;
    from_ = from;
    SetTarget(to);
    Restart();
    replayCount_ = 0;
    replayFull_ = false;
}

// The merge time runs from the segment's first tick, not from the latest request, so a chain of
// requests cannot extend it.
void StepAnalyzer::Request(std::uint64_t k0, double to) noexcept {
    if (open_) {
        const bool merge = kind_ == SegmentKind::Step
                               ? k0 <= k0_ || (!replayFull_ && static_cast<double>(k0 - k0_) * intervalMs_ < mergeMs_)
                               : k0 <= k0_;  // a load on this very tick: the segment is a step's
        if (merge) {
            // One segment with the last request from k0 on: measure the kept
            // ticks again against the new target.
            if (kind_ == SegmentKind::Load) {
                kind_ = SegmentKind::Step;
                // A load segment had the set point as its from; a step starts at the measured
                // level.
                from_ = startInVal_;
            }
            SetTarget(to);
            Restart();
            // Replaying through Accumulate rather than Observe leaves the buffer and the last seen
            // values as they are.
            for (std::size_t i = 0; i < replayCount_; ++i) {
                Accumulate(replay_[i].k, replay_[i].sp, replay_[i].in, replay_[i].out, replay_[i].noise,
                           replay_[i].manual);
            }
            return;
        }
        Close();
    }
    Open(k0, SegmentKind::Step, lastInVal_, to);
}

void StepAnalyzer::Load(std::uint64_t k0, double setPoint) noexcept {
    if (open_) {
        if (k0 <= k0_) return;  // a segment began on this tick: it stays what it is
        Close();
    }
    // Equal ends make delta 0, so Accumulate skips the step figures for a load.
    Open(k0, SegmentKind::Load, setPoint, setPoint);
}

void StepAnalyzer::Observe(std::uint64_t k, double spVal, double inVal, double ouVal, double measNoise,
                           bool manual) noexcept {
    if (open_) {
        if (k >= k0_) {
            if (replayCount_ < replay_.size()) {
                replay_[replayCount_++] = Sample{k, spVal, inVal, ouVal, measNoise, manual};
            } else {
                // From here the buffer no longer holds the whole segment, so a later request opens
                // a new one.
                replayFull_ = true;
            }
            Accumulate(k, spVal, inVal, ouVal, measNoise, manual);
        } else if (run_.ticks == 0) {
            // A tick before the segment's first, seen late: from is the level
            // after tick k0 - 1, and the first move is from its output.
            startInVal_ = inVal;
            startOuVal_ = ouVal;
            run_.lastOut = ouVal;
            if (kind_ == SegmentKind::Step) {
                from_ = inVal;
                SetTarget(to_);
            }
        }
    }
    // Kept with no segment open too, as the next Open starts from these.
    lastInVal_ = inVal;
    lastOuVal_ = ouVal;
}

void StepAnalyzer::Accumulate(std::uint64_t k, double sp, double in, double out, double noise,
                              bool manual) noexcept {
    Running& r = run_;
    r.manual = r.manual || manual;
    const double tk = TimeMs(k);
    const double e = sp - in;
    const double ae = std::abs(e);
    r.iae += ae * deltaT_;
    r.ise += e * e * deltaT_;
    r.itae += (tk - tMs_) / 1000.0 * ae * deltaT_;
    ++r.ticks;
    const double du = std::abs(out - r.lastOut);
    r.tv += du;
    r.maxDu = std::max(r.maxDu, du);
    r.lastOut = out;
    if (kind_ == SegmentKind::Load) {
        r.maxDev = std::max(r.maxDev, ae);
        JudgeBand(k, e, 0.0, RecoveryBand, noise);
    }
    if (!stepped_) return;

    // Dividing by the signed delta serves falling steps too: from 60 to 40, a value of 58 gives
    // 0.1.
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
    JudgeBand(k, in, to_, band_, noise);
}

// With meanHalf_ 2 the mean spans 5 ticks: at tick 10 it covers 6 to 10 and judges tick 8. Until
// the window is full there is no verdict, and inBand stays as it was.
void StepAnalyzer::JudgeBand(std::uint64_t k, double v, double target, double band, double noise) noexcept {
    Running& r = run_;
    if (noise != r.noise) {
        // A new noise level: a new mean, and the stay so far stands.
        r.noise = noise;
        r.meanCount = 0;
        r.meanSum = 0;
    }
    std::uint64_t kJudged = k;
    if (noise > 0) {
        band = std::max(band, noise);
        if (meanHalf_ > 0) {
            const std::uint64_t n = 2 * meanHalf_ + 1;
            meanRing_[r.meanCount % kMeanTicks] = v;
            r.meanSum += v;
            ++r.meanCount;
            if (r.meanCount > n) r.meanSum -= meanRing_[(r.meanCount - 1 - n) % kMeanTicks];
            if (r.meanCount < n) return;
            v = r.meanSum / static_cast<double>(n);
            kJudged = k - meanHalf_;
        }
    }
    // In from the first tick after the last one outside the band.
    if (std::abs(v - target) > band) {
        r.inBand = false;
    } else if (!r.inBand) {
        r.inBand = true;
        r.kInBandSince = kJudged;
    }
}

SegmentMetrics StepAnalyzer::Current() const noexcept {
    SegmentMetrics m;
    if (!open_) return m;
    const Running& r = run_;
    m.k0 = k0_;
    m.tMs = tMs_;
    m.kind = kind_;
    m.tv = r.tv;
    m.maxDu = r.maxDu;
    m.manual = r.manual;
    if (kind_ == SegmentKind::Load && r.ticks != 0) {
        m.maxDev = r.maxDev;
        if (r.inBand) m.recoveryMs = TimeMs(r.kInBandSince) - tMs_;
    }
    m.from = from_;
    m.to = to_;
    m.iae = r.iae;
    m.ise = r.ise;
    m.itae = r.itae;
    m.ticks = r.ticks;
    if (stepped_ && r.hasPeak) {
        // k90 implies k10, since a tick reaching 0.9 passes the 0.1 test first.
        if (r.has90) m.riseMs = TimeMs(r.k90) - TimeMs(r.k10);
        m.peakMs = TimeMs(r.kPeak) - tMs_;
        // A peak of 1.08 is 8 % overshoot; one short of the target gives 0.
        m.overshootPct = std::max(0.0, (r.maxY - 1.0) * 100.0);
        if (r.inBand) m.settlingMs = TimeMs(r.kInBandSince) - tMs_;
    }
    return m;
}

void StepAnalyzer::Close() noexcept {
    // When full, the oldest segment is dropped, while closedTotal_ goes on counting.
    if (closedCount_ == closed_.size()) {
        std::move(closed_.begin() + 1, closed_.end(), closed_.begin());
        --closedCount_;
    }
    // Current returns an empty result once open_ is false, so it is read first.
    closed_[closedCount_++] = Current();
    ++closedTotal_;
    open_ = false;
}

}  // namespace corvelan::analysis
