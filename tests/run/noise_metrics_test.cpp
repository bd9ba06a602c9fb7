// Settling and recovery of the real loop under measurement noise: the run
// player measures a seeded run stepped by hand, as the simulator does, and the
// window's live metrics watch the same ticks. The figures must not grow with
// the run's length, and must stay near the noise-free run's.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/step_metrics.h"
#include "control/loop.h"
#include "control/pid.h"
#include "control/tuning.h"
#include "core/clock.h"
#include "core/random.h"
#include "run/livemetrics.h"
#include "run/player.h"
#include "run/schedule.h"
#include "run/stepping.h"

namespace corvelan::run {
namespace {

struct LoopCase {
    const char* name;
    int stages;
    double kp;
    std::uint32_t tiMs, tdMs, filterMs;
    double to;  // the step from rest at the run's start, %
    std::uint64_t seed;
};

struct Measured {
    std::vector<analysis::SegmentMetrics> segments;  // the player's
    LiveStepMetrics::Snapshot live;                   // the window's, at the end
};

// A seeded run from rest: a step to c.to before the first tick and, with
// load, a load of -20 % from 10 s on. Every segment, measured.
Measured MeasuredRun(const LoopCase& c, double measNoise, std::uint64_t seconds, bool load) {
    RandomSeed(c.seed);
    ManualClock clock;
    const ClockSource source = clock.Source();
    ControlLoop loop(&source);
    loop.Setup(1);
    loop.CreatePlant();
    loop.CreateSetpointLimiter();
    loop.Plant()->SetStages(c.stages);
    loop.Plant()->SetMeasNoise(measNoise);
    const DerivedGains g = DeriveGains(c.kp, c.tiMs, c.tdMs);
    loop.ApplyTuning(c.kp, g.Ki, g.Kd, c.tiMs, c.tdMs);
    PidOptions options;
    options.FilterMs = c.filterMs;
    loop.SetControllerOptions(options);

    Schedule schedule{{0, RunEntry::Kind::Setpoint, c.to}};
    if (load) schedule.push_back({1000, RunEntry::Kind::Load, -20});
    const std::uint64_t ticks = seconds * 1000 / loop.HRTimer.Interval;
    LiveStepMetrics live(loop.HRTimer.Interval, loop.DeltaT);
    RunPlayer player(&live);
    loop.SetTickObserver(&player);
    player.Arm(schedule, ticks, loop, true);
    StepRun(loop, clock, ticks, [](std::uint64_t) { return true; });
    player.Disarm();
    loop.SetTickObserver(nullptr);
    return Measured{player.TakeSegments(), live.Read()};
}

// The window's figures of the run's last two segments are the player's.
void ExpectLiveAgrees(const Measured& m) {
    ASSERT_TRUE(m.live.hasSegment);
    const analysis::SegmentMetrics& last = m.live.current;
    EXPECT_EQ(last.k0, m.segments.back().k0);
    EXPECT_EQ(last.settlingMs, m.segments.back().settlingMs);
    EXPECT_EQ(last.recoveryMs, m.segments.back().recoveryMs);
    if (m.segments.size() > 1) {
        ASSERT_EQ(m.live.lastCount, 1u);
        EXPECT_EQ(m.live.last[0].settlingMs, m.segments[0].settlingMs);
    }
}

TEST(NoisyMeasurement, SettlingAndRecoveryStayPutAndNearTheNoiseFreeRun) {
    const LoopCase cases[] = {
        {"PI, one stage", 1, 2, 800, 0, 0, 50, 1},
        {"PID with its derivative filtered, one stage", 1, 8, 400, 100, 100, 50, 2},
        {"PID with its derivative filtered, two stages", 2, 2, 1500, 300, 100, 60, 3},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clean = MeasuredRun(c, 0, 20, true).segments;
        ASSERT_EQ(clean.size(), 2u);
        ASSERT_TRUE(clean[0].settlingMs.has_value());
        ASSERT_TRUE(clean[1].recoveryMs.has_value());
        const double settling = *clean[0].settlingMs, recovery = *clean[1].recoveryMs;
        for (double noise : {0.25, 0.5, 1.0}) {
            SCOPED_TRACE("noise " + std::to_string(noise));
            // The step's segment runs to the end: 20 s, then 40 s.
            const Measured stepShortRun = MeasuredRun(c, noise, 20, false);
            const auto stepShort = stepShortRun.segments, stepLong = MeasuredRun(c, noise, 40, false).segments;
            // The load's: 10 s, then 30 s.
            const Measured loadShortRun = MeasuredRun(c, noise, 20, true);
            const auto loadShort = loadShortRun.segments, loadLong = MeasuredRun(c, noise, 40, true).segments;
            ASSERT_EQ(stepShort.size(), 1u);
            ASSERT_EQ(stepLong.size(), 1u);
            ASSERT_EQ(loadShort.size(), 2u);
            ASSERT_EQ(loadLong.size(), 2u);
            EXPECT_EQ(stepLong[0].settlingMs, stepShort[0].settlingMs);
            EXPECT_EQ(loadLong[1].recoveryMs, loadShort[1].recoveryMs);
            ASSERT_TRUE(stepShort[0].settlingMs.has_value());
            ASSERT_TRUE(loadShort[1].recoveryMs.has_value());
            EXPECT_NEAR(*stepShort[0].settlingMs, settling, 0.1 * settling);
            EXPECT_NEAR(*loadShort[1].recoveryMs, recovery, 0.1 * recovery);
            ExpectLiveAgrees(stepShortRun);
            ExpectLiveAgrees(loadShortRun);
        }
    }
}

}  // namespace
}  // namespace corvelan::run
