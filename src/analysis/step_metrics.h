#pragma once
// Step-response metrics of the loop, one segment per change of the requested
// set point, computed tick by tick as the run goes. Qt-free.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace corvelan::analysis {

// One segment: from the first tick that saw a request to the next request or
// the end of the run. Times in ms of run time, integrals over seconds.
struct SegmentMetrics {
    std::uint64_t k0 = 0;  // first tick that saw the request
    double tMs = 0;        // T = (k0 - 1) x LoopInterval
    double from = 0, to = 0;
    // Empty while undefined, and always when |to - from| < 1 (percent).
    std::optional<double> riseMs, peakMs, overshootPct, settlingMs;
    double iae = 0, ise = 0, itae = 0;  // of SpVal - InVal, the loop's own error
    std::uint64_t ticks = 0;            // ticks observed in the segment
};

// Single thread; the caller guards it. Nothing here allocates.
class StepAnalyzer {
public:
    // Closed segments kept, newest last.
    static constexpr std::size_t kClosedCapacity = 8;
    // First ticks of a segment kept for replay when a later request merges
    // into it: 500 ms at 1 ms ticks, the window's merge time at its finest tick.
    static constexpr std::size_t kReplayTicks = 512;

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
    // After tick k, with its SpVal and InVal. O(1).
    void Observe(std::uint64_t k, double spVal, double inVal) noexcept;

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
        double sp, in;
    };
    // What the next tick needs: the first crossings, the running peak, the
    // start of the current stay in the band, and the three sums.
    struct Running {
        std::uint64_t ticks = 0;
        bool has10 = false, has90 = false, hasPeak = false, inBand = false;
        std::uint64_t k10 = 0, k90 = 0, kPeak = 0, kInBandSince = 0;
        double maxY = 0;
        double iae = 0, ise = 0, itae = 0;
    };

    double TimeMs(std::uint64_t k) const noexcept { return static_cast<double>(k) * intervalMs_; }
    void SetTarget(double to) noexcept;
    void Accumulate(std::uint64_t k, double sp, double in) noexcept;
    void Close() noexcept;

    double intervalMs_;
    double deltaT_;  // s
    double mergeMs_;

    bool open_ = false;
    std::uint64_t k0_ = 0;
    double tMs_ = 0, from_ = 0, to_ = 0;
    double delta_ = 0, band_ = 0;
    bool stepped_ = false;  // |delta| >= 1: the step fields are defined
    Running run_;
    double lastInVal_ = 0;

    std::array<Sample, kReplayTicks> replay_{};
    std::size_t replayCount_ = 0;
    bool replayFull_ = false;  // a tick went unkept: the segment can no longer merge

    std::array<SegmentMetrics, kClosedCapacity> closed_{};
    std::size_t closedCount_ = 0;
    std::uint64_t closedTotal_ = 0;
};

}  // namespace corvelan::analysis
