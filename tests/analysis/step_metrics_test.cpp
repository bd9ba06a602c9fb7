#include "analysis/step_metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace corvelan::analysis {
namespace {

struct Tick {
    double sp, in;
};

void ExpectSame(const SegmentMetrics& a, const SegmentMetrics& b) {
    EXPECT_EQ(a.k0, b.k0);
    EXPECT_EQ(a.tMs, b.tMs);
    EXPECT_EQ(a.from, b.from);
    EXPECT_EQ(a.to, b.to);
    EXPECT_EQ(a.riseMs, b.riseMs);
    EXPECT_EQ(a.peakMs, b.peakMs);
    EXPECT_EQ(a.overshootPct, b.overshootPct);
    EXPECT_EQ(a.settlingMs, b.settlingMs);
    EXPECT_EQ(a.iae, b.iae);
    EXPECT_EQ(a.ise, b.ise);
    EXPECT_EQ(a.itae, b.itae);
    EXPECT_EQ(a.ticks, b.ticks);
}

void ExpectNearOpt(const std::optional<double>& got, const std::optional<double>& want, const char* what) {
    ASSERT_EQ(got.has_value(), want.has_value()) << what;
    if (want) {
        EXPECT_NEAR(*got, *want, 1e-9) << what;
    }
}

// Worked by hand. Ticks of 10 ms, DeltaT 0.01 s; four ticks rest at `from`,
// the request comes before tick 5 (T = 40 ms), so tick j of the segment is
// at t - T = 10 j ms.
TEST(StepAnalyzer, HandWorkedSegments) {
    // The edge rows below rely on these being exact in binary: the band of a
    // step of 50, and y at 5 and 45 of it.
    ASSERT_EQ(0.02 * 50.0, 1.0);
    ASSERT_EQ(5.0 / 50.0, 0.1);
    ASSERT_EQ(45.0 / 50.0, 0.9);
    constexpr auto none = std::nullopt;
    struct Case {
        const char* name;
        double from, to;
        std::vector<Tick> ticks;
        std::optional<double> rise, peak, overshoot, settling;
        double iae, ise, itae;
    };
    const Case cases[] = {
        // Each tick halves the gap; band 2 is entered at 98.4375 (j 6).
        {"first-order rise", 0, 100,
         {{100, 50}, {100, 75}, {100, 87.5}, {100, 93.75}, {100, 96.875}, {100, 98.4375}, {100, 99.21875}},
         30, 70, 0, 60, 0.9921875, 33.331298828125, 0.019296875},
        // Peak 55 of 50 (j 3); band 1 is left last at j 4.
        {"overshoot", 0, 50,
         {{50, 20}, {50, 46}, {50, 55}, {50, 52}, {50, 49.5}, {50, 50.5}, {50, 50}},
         10, 30, 10, 50, 0.42, 9.455, 0.00665},
        {"ends outside the band", 0, 100, {{100, 60}, {100, 95}, {100, 105}, {100, 96}},
         10, 30, 5, none, 0.54, 16.66, 0.0081},
        // Band 1: 49 and 51 lie on its edge and count as inside. In at j 2,
        // out at j 3, in again from j 4: settled from j 4, not from j 2.
        {"leaves the band and comes back", 0, 50,
         {{50, 30}, {50, 49}, {50, 51.5}, {50, 50.5}, {50, 51}, {50, 50}},
         10, 30, 3, 40, 0.24, 4.045, 0.00335},
        {"in the band, out again at the last tick", 0, 50, {{50, 49.5}, {50, 50}, {50, 52}},
         0, 30, 4, none, 0.025, 0.0425, 0.00065},
        // y is exactly 0.1 at j 1 and 0.9 at j 3; the peak 51 is held at j 4
        // and j 5 and counts from its first tick; 51 is on the band's edge.
        {"10 % and 90 % reached exactly, a peak held", 0, 50,
         {{50, 5}, {50, 20}, {50, 45}, {50, 51}, {50, 51}, {50, 50}},
         20, 40, 2, 40, 0.82, 29.52, 0.0129},
        {"never reaches 90 %", 0, 100, {{100, 10}, {100, 30}, {100, 50}},
         none, 30, 0, none, 2.1, 155, 0.038},
        // y = (in - 80) / -60: 1/3, 2/3, 0.917, 0.983, 0.992; band 1.2.
        {"step down", 80, 20, {{20, 60}, {20, 40}, {20, 25}, {20, 21}, {20, 20.5}},
         20, 50, 0, 40, 0.665, 20.2625, 0.01015},
        {"step of exactly 1 is a step", 50, 49, {{49, 49}}, 0, 10, 0, 10, 0, 0, 0},
        {"step under 1 %: integrals only", 50, 50.5, {{50.5, 50.2}, {50.5, 50.4}, {50.5, 50.5}},
         none, none, none, none, 0.004, 0.001, 0.00005},
        // The limiter has moved the set point to 5, the plant to 3.
        {"one tick", 0, 50, {{5, 3}}, none, 10, 0, none, 0.02, 0.04, 0.0002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepAnalyzer a(10, 0.01);
        for (std::uint64_t k = 1; k <= 4; ++k) a.Observe(k, c.from, c.from, 0);
        EXPECT_FALSE(a.HasSegment());
        a.Request(5, c.to);
        std::uint64_t k = 5;
        for (const Tick& t : c.ticks) a.Observe(k++, t.sp, t.in, 0);
        a.Request(k, c.from);  // closes the segment
        ASSERT_EQ(a.Closed().size(), 1u);
        const SegmentMetrics m = a.Closed().back();
        EXPECT_EQ(m.k0, 5u);
        EXPECT_EQ(m.tMs, 40);
        EXPECT_EQ(m.from, c.from);
        EXPECT_EQ(m.to, c.to);
        EXPECT_EQ(m.ticks, c.ticks.size());
        ExpectNearOpt(m.riseMs, c.rise, "rise");
        ExpectNearOpt(m.peakMs, c.peak, "peak");
        ExpectNearOpt(m.overshootPct, c.overshoot, "overshoot");
        ExpectNearOpt(m.settlingMs, c.settling, "settling");
        EXPECT_NEAR(m.iae, c.iae, 1e-12 * (1 + c.iae));
        EXPECT_NEAR(m.ise, c.ise, 1e-12 * (1 + c.ise));
        EXPECT_NEAR(m.itae, c.itae, 1e-12 * (1 + c.itae));
        // The next segment starts from the level the last tick left.
        EXPECT_EQ(a.Current().from, c.ticks.back().in);
    }
}

TEST(StepAnalyzer, CurrentFollowsTheOpenSegment) {
    StepAnalyzer a(10, 0.01);
    a.Request(1, 100);
    EXPECT_TRUE(a.HasSegment());
    const SegmentMetrics before = a.Current();
    EXPECT_EQ(before.tMs, 0);
    EXPECT_EQ(before.from, 0) << "no tick yet: from is 0";
    EXPECT_FALSE(before.peakMs || before.riseMs || before.settlingMs || before.overshootPct);
    a.Observe(1, 10, 20, 0);
    EXPECT_EQ(a.Current().peakMs, 10.0);
    EXPECT_FALSE(a.Current().settlingMs);
    a.Observe(2, 10, 99, 0);
    EXPECT_EQ(a.Current().settlingMs, 20.0);
    EXPECT_EQ(a.Current().riseMs, 10.0);
    a.Reset();
    EXPECT_FALSE(a.HasSegment());
    EXPECT_TRUE(a.Closed().empty());
    a.Request(1, 40);
    EXPECT_EQ(a.Current().from, 0) << "a new run starts from 0";
}

// A trace with a rise, an overshoot and a slow settle.
Tick TraceAt(std::uint64_t k) {
    const double j = static_cast<double>(k);
    return {60.0 - 50.0 * std::pow(0.93, j), 60.0 - 50.0 * std::pow(0.95, j) * std::cos(j / 7.0)};
}

TEST(StepAnalyzer, MergedRequestsMeasureAsOneSegmentWithTheLastTarget) {
    struct Case {
        std::uint32_t intervalMs;
        std::uint64_t second;  // tick of the second request; the first is at tick 3
        bool merges;
    };
    const Case cases[] = {
        {10, 8, true},      // 50 ms after the start
        {10, 52, true},     // 490 ms
        {10, 53, false},    // 500 ms: not closer than 500
        {1, 502, true},     // 499 ms at the finest tick: 499 ticks replayed
        {1, 503, false},
        {255, 4, true},     // 255 ms
        {255, 5, false},    // 510 ms
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.intervalMs) + " ms, second request at tick " + std::to_string(c.second));
        const std::uint64_t end = c.second + 700;
        StepAnalyzer merged(c.intervalMs, c.intervalMs / 1000.0, 500);
        StepAnalyzer once(c.intervalMs, c.intervalMs / 1000.0, 500);
        for (std::uint64_t k = 1; k <= end; ++k) {
            if (k == 3) {
                merged.Request(3, 40);
                once.Request(3, 80);
            }
            if (k == c.second) merged.Request(k, 80);
            const Tick t = TraceAt(k);
            merged.Observe(k, t.sp, t.in, 0);
            once.Observe(k, t.sp, t.in, 0);
        }
        if (c.merges) {
            EXPECT_EQ(merged.ClosedTotal(), 0u);
            ExpectSame(merged.Current(), once.Current());
        } else {
            EXPECT_EQ(merged.ClosedTotal(), 1u);
            EXPECT_EQ(merged.Current().k0, c.second);
            EXPECT_EQ(merged.Closed().back().to, 40);
            EXPECT_EQ(merged.Current().from, TraceAt(c.second - 1).in);
        }
    }
}

TEST(StepAnalyzer, RequestsAtOneTickMakeOneSegment) {
    StepAnalyzer a(10, 0.01);  // no merge time
    a.Observe(1, 0, 7, 0);
    a.Request(2, 30);
    a.Request(2, 70);
    a.Observe(2, 1, 8, 0);
    a.Request(3, 20);  // the next tick: a new segment
    EXPECT_EQ(a.ClosedTotal(), 1u);
    EXPECT_EQ(a.Closed().back().to, 70);
    EXPECT_EQ(a.Closed().back().from, 7);
    EXPECT_EQ(a.Current().from, 8);
}

TEST(StepAnalyzer, KeepsTheNewestClosedSegments) {
    StepAnalyzer a(10, 0.01);
    for (std::uint64_t i = 1; i <= 11; ++i) {
        a.Request(i, static_cast<double>(i));
        a.Observe(i, 0, 0, 0);
    }
    EXPECT_EQ(a.ClosedTotal(), 10u);
    ASSERT_EQ(a.Closed().size(), StepAnalyzer::kClosedCapacity);
    EXPECT_EQ(a.Closed().front().k0, 3u);
    EXPECT_EQ(a.Closed().back().k0, 10u);
    EXPECT_EQ(a.Current().k0, 11u);
}

// Worked by hand: three ticks at rest with the output at 20, a load before
// tick 4 (T = 30 ms), six ticks of the disturbance, then a step before tick
// 10 that closes the load segment.
TEST(StepAnalyzer, LoadSegmentDeviationRecoveryAndEffort) {
    StepAnalyzer a(10, 0.01);
    a.Reset(50);
    for (std::uint64_t k = 1; k <= 3; ++k) a.Observe(k, 50, 50, 20);
    a.Load(4, 50);
    struct Row {
        double in, out;
    } rows[] = {{50, 20}, {47, 23}, {46.5, 26}, {48, 27}, {49.5, 26.5}, {50.5, 26}};
    std::uint64_t k = 4;
    for (const Row& r : rows) a.Observe(k++, 50, r.in, r.out);
    a.Request(10, 60);
    a.Observe(10, 50.5, 50.2, 40);
    a.Observe(11, 51, 50.4, 38);

    ASSERT_EQ(a.ClosedTotal(), 1u);
    const SegmentMetrics load = a.Closed().back();
    EXPECT_EQ(load.kind, SegmentKind::Load);
    EXPECT_EQ(load.tMs, 30);
    EXPECT_EQ(load.from, 50);
    EXPECT_EQ(load.to, 50);
    EXPECT_FALSE(load.riseMs || load.peakMs || load.overshootPct || load.settlingMs);
    ExpectNearOpt(load.maxDev, 3.5, "max_dev");
    // Within 1 from tick 8 (also at tick 4, but tick 5 left the band).
    ExpectNearOpt(load.recoveryMs, 50.0, "recovery_ms");
    EXPECT_NEAR(load.tv, 0 + 3 + 3 + 1 + 0.5 + 0.5, 1e-12);
    EXPECT_EQ(load.maxDu, 3);
    EXPECT_NEAR(load.iae, (0 + 3 + 3.5 + 2 + 0.5 + 0.5) * 0.01, 1e-12);

    const SegmentMetrics step = a.Current();
    EXPECT_EQ(step.kind, SegmentKind::Step);
    EXPECT_EQ(step.from, 50.5);
    EXPECT_FALSE(step.maxDev || step.recoveryMs);
    EXPECT_EQ(step.tv, 14 + 2) << "the first move is from the output of the tick before";
    EXPECT_EQ(step.maxDu, 14);
}

TEST(StepAnalyzer, LoadSegmentNeverBackInTheBandHasNoRecovery) {
    StepAnalyzer a(10, 0.01);
    a.Reset(30);
    a.Load(1, 30);
    a.Observe(1, 30, 30.5, 0);
    a.Observe(2, 30, 28.9, 0);
    const SegmentMetrics m = a.Current();
    ExpectNearOpt(m.maxDev, 1.1, "max_dev");
    EXPECT_FALSE(m.recoveryMs);
}

TEST(StepAnalyzer, StepAndLoadOnOneTickMakeOneStepSegment) {
    for (bool loadFirst : {true, false}) {
        StepAnalyzer a(10, 0.01, 500);
        a.Reset(0);
        a.Observe(1, 0, 7, 0);
        if (loadFirst) a.Load(2, 0);
        a.Request(2, 40);
        if (!loadFirst) a.Load(2, 40);
        a.Observe(2, 4, 8, 0);
        const SegmentMetrics m = a.Current();
        EXPECT_EQ(m.kind, SegmentKind::Step) << loadFirst;
        EXPECT_EQ(m.from, 7) << loadFirst;
        EXPECT_EQ(m.to, 40) << loadFirst;
        EXPECT_EQ(a.ClosedTotal(), 0u) << loadFirst;
    }
}

TEST(StepAnalyzer, LoadsNeverMergeWithinTheMergeTime) {
    // The window merges requests typed within 500 ms into one step; a load in
    // between still starts its own segment, and a request after it a new one.
    StepAnalyzer a(10, 0.01, 500);
    a.Request(1, 40);
    a.Observe(1, 4, 0, 0);
    a.Load(5, 40);
    a.Observe(5, 10, 2, 0);
    a.Request(8, 60);
    a.Observe(8, 14, 3, 0);
    ASSERT_EQ(a.ClosedTotal(), 2u);
    EXPECT_EQ(a.Closed()[0].kind, SegmentKind::Step);
    EXPECT_EQ(a.Closed()[1].kind, SegmentKind::Load);
    EXPECT_EQ(a.Current().kind, SegmentKind::Step);
    EXPECT_EQ(a.Current().k0, 8u);
}

// With measurement noise the bands are judged on the mean of the 51 ticks
// (0.5 s at 10 ms) centred on each tick, and are never narrower than the
// noise. Worked by hand: one segment from tick 1 (T = 0), so a tick centred
// at c gives 10 c ms; the analyzer is told the noise it must see through.
TEST(StepAnalyzer, NoisyBandsAreJudgedOnTheCentredMean) {
    constexpr auto none = std::nullopt;
    struct Case {
        const char* name;
        std::uint32_t intervalMs;
        bool load;  // a load segment at 50 (recovery); else a step 0 -> to (settling)
        double to;
        double (*pv)(std::uint64_t k);
        double (*noise)(std::uint64_t k);
        std::uint64_t ticks;
        std::optional<double> figure;  // settling or recovery, ms
    };
    // A step to 50 reached at tick 100, with two lone ticks 3 above it.
    const auto spiked = [](std::uint64_t k) { return k < 100 ? 0.0 : (k == 300 || k == 600) ? 53.0 : 50.0; };
    const auto none0 = [](std::uint64_t) { return 0.0; };
    const auto half = [](std::uint64_t) { return 0.5; };
    const Case cases[] = {
        {"without noise each tick counts: in after the last lone tick", 10, false, 50, spiked, none0, 800, 6010},
        // The mean is within 1 of 50 once at most one tick of 0 is in it:
        // from c - 25 = 99. A lone tick of 53 moves it by 3 / 51.
        {"lone ticks out do not end the stay", 10, false, 50, spiked, half, 800, 1240},
        // 30 ticks 2 above: the mean is out while 26 of them are in it, the
        // last time centred on 429 (404..454 holds 404..429).
        {"a stay out of 0.3 s does end it", 10, false, 50,
         [](std::uint64_t k) { return k < 100 ? 0.0 : (k >= 400 && k < 430) ? 52.0 : 50.0; }, half, 800, 4300},
        {"a new noise level starts a new mean; the stay stands", 10, false, 50, spiked,
         [](std::uint64_t k) { return k < 400 ? 0.5 : 0.25; }, 800, 1240},
        {"noise gone: each tick by itself again", 10, false, 50, spiked,
         [](std::uint64_t k) { return k < 400 ? 0.5 : 0.0; }, 800, 6010},
        // Band 0.4 of a step of 20, widened to the noise, 1: 0.7 off is in
        // once 47 ticks of 20.7 are in the mean (c - 74 >= 47).
        {"the band is never narrower than the noise", 10, false, 20,
         [](std::uint64_t k) { return k < 100 ? 0.0 : 20.7; }, [](std::uint64_t) { return 1.0; }, 400, 1210},
        {"without noise 0.7 off stays out of the 2 % band", 10, false, 20,
         [](std::uint64_t k) { return k < 100 ? 0.0 : 20.7; }, none0, 400, none},
        // The first mean is centred on tick 26, and spans 0.5 s at any tick.
        {"at once in the band: the first mean's centre", 10, false, 50, [](std::uint64_t) { return 50.0; }, half,
         200, 260},
        {"at once, 1 ms ticks", 1, false, 50, [](std::uint64_t) { return 50.0; }, half, 2000, 251},
        {"at once, 255 ms ticks: no two ticks fit, each by itself", 255, false, 50,
         [](std::uint64_t) { return 50.0; }, half, 20, 255},
        {"too short for one mean", 10, false, 50, [](std::uint64_t) { return 50.0; }, half, 50, none},
        // sp - pv is 4 to tick 99, then 0 with one tick of 3: the mean is
        // within 1 once at most 12 ticks of 4 are in it (125 - c <= 12).
        {"recovery", 10, true, 50,
         [](std::uint64_t k) { return k < 100 ? 46.0 : k == 300 ? 47.0 : 50.0; }, half, 800, 1130},
        {"recovery without noise", 10, true, 50,
         [](std::uint64_t k) { return k < 100 ? 46.0 : k == 300 ? 47.0 : 50.0; }, none0, 800, 3010},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepAnalyzer a(c.intervalMs, c.intervalMs / 1000.0);
        if (c.load) {
            a.Reset(50);
            a.Load(1, 50);
        } else {
            a.Request(1, c.to);
        }
        for (std::uint64_t k = 1; k <= c.ticks; ++k) a.Observe(k, c.load ? 50 : c.to, c.pv(k), 0, c.noise(k));
        const SegmentMetrics m = a.Current();
        EXPECT_EQ(c.load ? m.recoveryMs : m.settlingMs, c.figure);
        EXPECT_FALSE(c.load ? m.settlingMs : m.recoveryMs);
    }
}

// The ticks a merged request measures again keep the noise they were seen
// with: the first mean is still centred on tick 26, not judged tick by tick.
TEST(StepAnalyzer, MergedRequestsReplayTheNoise) {
    StepAnalyzer merged(10, 0.01, 500);
    StepAnalyzer once(10, 0.01, 500);
    merged.Request(1, 40);
    once.Request(1, 50);
    for (std::uint64_t k = 1; k <= 200; ++k) {
        if (k == 5) merged.Request(5, 50);
        merged.Observe(k, 50, 50, 0, 0.5);
        once.Observe(k, 50, 50, 0, 0.5);
    }
    ASSERT_EQ(merged.ClosedTotal(), 0u);
    EXPECT_EQ(once.Current().settlingMs, 260);
    ExpectSame(merged.Current(), once.Current());
}

}  // namespace
}  // namespace corvelan::analysis
