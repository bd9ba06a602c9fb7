#pragma once
// Response metrics of the loop, one segment per change of the requested set
// point (a step) and per change of the plant's load, computed tick by tick as
// the run goes. Qt-free.
//
// Settling and recovery are the time from which the response stays in a band
// to the segment's end. Measurement noise would step a lone tick out of a
// narrow band now and then, and the figure would grow with the run's length;
// so with noise on pv each tick is judged by the mean (of pv, or of sp - pv)
// over the NoiseMeanMs centred on it, against a band never narrower than the
// noise's standard deviation (the mean's own noise is a seventh of it at
// 10 ms ticks). Without noise each tick is judged by itself.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace corvelan::analysis {

enum class SegmentKind : std::uint8_t { Step, Load };

// One segment: from the first tick that saw a request (or a new load) to the
// next segment or the end of the run. Times in ms of run time, integrals
// over seconds.
struct SegmentMetrics {
    std::uint64_t k0 = 0;  // first tick that saw the request or the load
    double tMs = 0;        // T = (k0 - 1) x LoopInterval
    SegmentKind kind = SegmentKind::Step;
    double from = 0, to = 0;  // a load segment: both the set point in force
    // Empty while undefined, and always when |to - from| < 1 (percent), so
    // always for a load segment. settlingMs: the time after T from which pv
    // stays within 2 % of |to - from| of to (through the noise, see above).
    std::optional<double> riseMs, peakMs, overshootPct, settlingMs;
    double iae = 0, ise = 0, itae = 0;  // of SpVal - InVal, the loop's own error
    // A load segment's: the largest |SpVal - InVal|, and the time after T
    // from which it stays within RecoveryBand to the segment's end (empty if
    // it is outside on the last tick judged; through the noise, see above).
    // Empty for a step segment.
    std::optional<double> maxDev, recoveryMs;
    // A tick of the segment ran in manual mode: rise, peak, overshoot and
    // settling measure a controller's work on pv and mean nothing there (a
    // window shows "manual" instead); the figures are kept as computed.
    bool manual = false;
    // The output's total variation and its largest move in one tick, over
    // the segment's ticks; the first move is from the tick before.
    double tv = 0, maxDu = 0;
    std::uint64_t ticks = 0;  // ticks observed in the segment
};

// |sp - pv| a load segment must come back within, percentage points.
inline constexpr double RecoveryBand = 1.0;
// With measurement noise, the span of the mean that judges the settling and
// recovery bands: half a second averages the noise well and blurs a loop's
// response little.
inline constexpr double NoiseMeanMs = 500.0;

// Single thread; the caller guards it. Nothing here allocates.
class StepAnalyzer {
public:
    // Closed segments kept, newest last.
    static constexpr std::size_t kClosedCapacity = 8;
    // First ticks of a segment kept for replay when a later request merges
    // into it: 500 ms at 1 ms ticks, the window's merge time at its finest tick.
    static constexpr std::size_t kReplayTicks = 512;
    // Ticks the noise's mean can span, and one more: NoiseMeanMs at 1 ms ticks.
    static constexpr std::size_t kMeanTicks = 512;

    // mergeMs: a request closer than this to the open segment's start merges
    // into it (the window: 500; the simulator: 0).
    StepAnalyzer(std::uint32_t intervalMs, double deltaT, double mergeMs = 0) noexcept;

    // A new run: no segment, no closed segments; the first segment's from is
    // startLevel, the plant's level before the run's first tick.
    void Reset(double startLevel = 0) noexcept;
    // A new requested level, before tick k0 is observed. Requests at the same
    // tick, or within mergeMs of the open segment's start, make one segment:
    // it keeps its k0, T and from, takes the last to, and is measured as if
    // that to had been requested at k0.
    void Request(std::uint64_t k0, double to) noexcept;
    // A new load on the plant, before tick k0 is observed, with the set point
    // in force (the last request). It always starts a segment of its own,
    // except on the tick a request started one: that stays a step.
    void Load(std::uint64_t k0, double setPoint) noexcept;
    // After tick k, with its SpVal, InVal and OuVal, and the standard
    // deviation of the measurement noise in InVal (%). O(1).
    // manual: the controller was in manual mode on tick k.
    void Observe(std::uint64_t k, double spVal, double inVal, double ouVal, double measNoise = 0,
                 bool manual = false) noexcept;

    bool HasSegment() const noexcept { return open_; }
    // The open segment as of the last observed tick; all empty without one.
    SegmentMetrics Current() const noexcept;
    // The last closed segments (at most kClosedCapacity), newest last.
    std::span<const SegmentMetrics> Closed() const noexcept { return {closed_.data(), closedCount_}; }
    // Segments closed since the last Reset, also those no longer kept.
    std::uint64_t ClosedTotal() const noexcept { return closedTotal_; }

private:
    struct Sample {
        std::uint64_t k;
        double sp, in, out, noise;
        bool manual;
    };
    // What the next tick needs: the first crossings, the running peak, the
    // start of the current stay in the band (settling's for a step, recovery's
    // for a load), and the three sums.
    struct Running {
        std::uint64_t ticks = 0;
        bool has10 = false, has90 = false, hasPeak = false, inBand = false;
        std::uint64_t k10 = 0, k90 = 0, kPeak = 0, kInBandSince = 0;
        double maxY = 0;
        double iae = 0, ise = 0, itae = 0;
        double maxDev = 0;
        double lastOut = 0;  // the output of the tick before
        double tv = 0, maxDu = 0;
        // The ticks since the noise last changed, whose mean judges the band:
        // the noise, how many (the last ones in meanRing_) and their sum.
        double noise = 0;
        bool manual = false;  // a tick in manual mode
        std::uint64_t meanCount = 0;
        double meanSum = 0;
    };

    double TimeMs(std::uint64_t k) const noexcept { return static_cast<double>(k) * intervalMs_; }
    void SetTarget(double to) noexcept;
    void Accumulate(std::uint64_t k, double sp, double in, double out, double noise, bool manual) noexcept;
    // Tick k's value v against the band around target: the stay goes on, ends
    // or begins (at the tick the mean is centred on, with noise).
    void JudgeBand(std::uint64_t k, double v, double target, double band, double noise) noexcept;
    void Open(std::uint64_t k0, SegmentKind kind, double from, double to) noexcept;
    void Restart() noexcept;
    void Close() noexcept;

    double intervalMs_;
    double deltaT_;  // s
    double mergeMs_;
    std::uint64_t meanHalf_;  // ticks on each side of the noise's mean's centre

    bool open_ = false;
    SegmentKind kind_ = SegmentKind::Step;
    std::uint64_t k0_ = 0;
    double tMs_ = 0, from_ = 0, to_ = 0;
    double delta_ = 0, band_ = 0;
    bool stepped_ = false;  // |delta| >= 1: the step fields are defined
    Running run_;
    double lastInVal_ = 0;
    double lastOuVal_ = 0;  // the last observed output (0 before a run's first tick)
    double startInVal_ = 0;  // the level before the open segment's first tick
    double startOuVal_ = 0;  // the output of the tick before the open segment

    std::array<double, kMeanTicks> meanRing_{};
    std::array<Sample, kReplayTicks> replay_{};
    std::size_t replayCount_ = 0;
    bool replayFull_ = false;  // a tick went unkept: the segment can no longer merge

    std::array<SegmentMetrics, kClosedCapacity> closed_{};
    std::size_t closedCount_ = 0;
    std::uint64_t closedTotal_ = 0;
};

}  // namespace corvelan::analysis
