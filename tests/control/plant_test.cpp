// The plant through the loop: stages, gain, load and measurement noise, in
// manual mode with the set-point limiter open (K 1), so the output is the
// set point from the first tick.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "control/plant.h"
#include "loop_harness.h"
#include "texts/relaytexts.h"

namespace corvelan::test {
namespace {

class ManualPlant : public SteppedLoop {
public:
    ManualPlant() {
        loop.SetAuto(false);
        loop.SetpointLimiter()->SetK(1.0);
    }
    void SetPoint(double v) { loop.SetpointLimiter()->SetLevel(v); }
    // pv of each of the next n ticks.
    std::vector<double> Run(int n) {
        std::vector<double> pv;
        for (int i = 0; i < n; ++i) {
            Tick();
            pv.push_back(loop.ReadDisplay().InVal);
        }
        return pv;
    }
};

TEST(PlantStages, ManualStepMovesStageIFirstOnTickIPlusOne) {
    // K 0.5 and a 10 % step, worked by hand: tick 1 hands the plant 10; stage
    // 1 halves its gap from tick 2 on, and each stage heads for the level the
    // stage before it held before the tick.
    struct Case {
        int stages;
        std::vector<double> pv;  // ticks 1 to 5
    } cases[] = {
        {1, {0, 5, 7.5, 8.75, 9.375}},
        {2, {0, 0, 2.5, 5, 6.875}},
        {3, {0, 0, 0, 1.25, 3.125}},
        {4, {0, 0, 0, 0, 0.625}},
    };
    for (const Case& c : cases) {
        ManualPlant p;
        ASSERT_TRUE(p.loop.Plant()->SetStages(c.stages));
        p.loop.Plant()->SetK(0.5);
        p.SetPoint(10);
        p.Begin();
        EXPECT_EQ(p.Run(5), c.pv) << c.stages << " stages";
    }
}

TEST(PlantStages, DeadBandKeepsAStageStillWhileItsStepIsTooSmall) {
    // K 0.01 and a 0.001 % step: stage 1 moves from tick 2, but stage 2's step
    // 0.01 x (stage 1) stays under 1e-6 until stage 1 passes 1e-4, which it
    // does on tick 12 (0.001 x (1 - 0.99^11)); stage 2 moves on tick 13.
    ManualPlant p;
    ASSERT_TRUE(p.loop.Plant()->SetStages(2));
    p.SetPoint(0.001);
    p.Begin();
    const std::vector<double> pv = p.Run(13);
    for (int k = 1; k <= 12; ++k) EXPECT_EQ(pv[static_cast<std::size_t>(k - 1)], 0.0) << "tick " << k;
    EXPECT_GT(pv[12], 0.0);
    EXPECT_GT(p.loop.Plant()->GetStageLevel(0), 1e-4);
}

TEST(PlantGain, ManualStepSettlesAtGainTimesTheStep) {
    for (double g : {0.1, 0.5, 2.0, 4.0, 10.0}) {
        ManualPlant p;
        ASSERT_TRUE(p.loop.Plant()->SetGain(g));
        p.loop.Plant()->SetK(0.05);
        p.SetPoint(10);
        p.Begin();
        p.Run(3000);
        // The dead band stops a stage within LevelEpsilon / K of its target;
        // a target over 100 is not clamped, the stage's own level is.
        EXPECT_NEAR(p.loop.Plant()->GetLevel(), std::min(10 * g, 100 + 0.05 * (10 * g - 100)), 1e-4) << "g " << g;
        EXPECT_EQ(p.loop.Plant()->GetRequestedLevel(), g * 10) << "g " << g;
    }
}

TEST(PlantLoad, EntersAfterTheDeadTimeLine) {
    // A load set before tick 5 is in the input tick 5 hands over, so stage 1
    // first moves on tick 6 whatever the dead time; the gain scales it.
    struct Case {
        std::uint32_t deadMs;
        double gain;
    } cases[] = {{0, 1.0}, {200, 1.0}, {1000, 2.0}};
    for (const Case& c : cases) {
        ManualPlant p;
        ASSERT_TRUE(p.loop.SetDeadTimeMs(c.deadMs));
        ASSERT_TRUE(p.loop.Plant()->SetGain(c.gain));
        p.loop.Plant()->SetK(0.5);
        p.Begin();
        p.Run(4);
        ASSERT_TRUE(p.loop.Plant()->SetLoad(10));
        const std::vector<double> pv = p.Run(2);
        EXPECT_EQ(pv[0], 0.0) << c.deadMs << " ms";
        EXPECT_EQ(pv[1], 0.5 * c.gain * 10) << c.deadMs << " ms";
    }
}

TEST(PlantDeadTime, LineRefillsWithTheInputBeforeGainAndLoad) {
    // Gain 2 and load 5 on a steady 10: the plant's request is 30; a new dead
    // time refills the line with 10, so the request stays 30 (not 2 x 30 + 5).
    ManualPlant p;
    ASSERT_TRUE(p.loop.Plant()->SetGain(2));
    ASSERT_TRUE(p.loop.Plant()->SetLoad(5));
    p.SetPoint(10);
    p.Begin();
    p.Run(3);
    ASSERT_EQ(p.loop.Plant()->GetRequestedLevel(), 30.0);
    ASSERT_TRUE(p.loop.SetDeadTimeMs(300));
    p.SetPoint(20);
    for (int k = 0; k < 30; ++k) {
        p.Tick();
        ASSERT_EQ(p.loop.Plant()->GetRequestedLevel(), 30.0) << "tick " << k + 1 << " of the new line";
    }
    p.Tick();
    EXPECT_EQ(p.loop.Plant()->GetRequestedLevel(), 50.0);
}

TEST(PlantMeasurementNoise, GaussianOnPvOnlyWithTheRequestedDeviation) {
    for (double sigma : {0.5, 2.0, 5.0}) {
        ManualPlant p;
        p.loop.Plant()->SetK(1.0);
        p.SetPoint(50);
        p.Begin();
        p.Run(2);
        ASSERT_TRUE(p.loop.Plant()->SetMeasNoise(sigma));
        constexpr int n = 20000;
        double sum = 0, sumSq = 0;
        for (int k = 0; k < n; ++k) {
            p.Tick();
            const double pv = p.loop.ReadDisplay().InVal;
            sum += pv;
            sumSq += pv * pv;
            ASSERT_EQ(p.loop.Plant()->GetLevel(), 50.0) << "the plant's own level";
        }
        const double mean = sum / n;
        const double sd = std::sqrt((sumSq - n * mean * mean) / (n - 1));
        EXPECT_NEAR(sd, sigma, 0.05 * sigma) << "sigma " << sigma;
        EXPECT_NEAR(mean, 50.0, 4 * sigma / std::sqrt(n)) << "sigma " << sigma;
    }
}

TEST(PlantSettings, RefuseValuesOutOfRangeAndKeepTheOldOnes) {
    TPlant plant;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int n : {0, 5, -1}) EXPECT_FALSE(plant.SetStages(n)) << n;
    for (double g : {0.09, 10.01, 0.0, -1.0, nan}) EXPECT_FALSE(plant.SetGain(g)) << g;
    for (double l : {-100.5, 100.5, nan}) EXPECT_FALSE(plant.SetLoad(l)) << l;
    for (double s : {-0.1, 5.01, nan}) EXPECT_FALSE(plant.SetMeasNoise(s)) << s;
    EXPECT_EQ(plant.GetStages(), 1);
    EXPECT_EQ(plant.GetGain(), 1.0);
    EXPECT_EQ(plant.GetLoad(), 0.0);
    EXPECT_EQ(plant.GetMeasNoise(), 0.0);
    EXPECT_TRUE(plant.SetStages(4) && plant.SetGain(0.1) && plant.SetGain(10) && plant.SetLoad(-100) &&
                plant.SetMeasNoise(5));
}

TEST(PlantStages, AddedStagesStartAtTheLevelOfTheStageBefore) {
    TPlant plant;
    plant.SetK(1.0);
    plant.SetInput(40);
    plant.Step();
    ASSERT_TRUE(plant.SetStages(3));
    EXPECT_EQ(plant.GetStageLevel(1), 40.0);
    EXPECT_EQ(plant.GetLevel(), 40.0);
    ASSERT_TRUE(plant.SetStages(1));
    ASSERT_TRUE(plant.SetStages(2));
    EXPECT_EQ(plant.GetLevel(), 40.0);
}

}  // namespace
}  // namespace corvelan::test

namespace corvelan::test {
namespace {

// The ladder's own ultimate gain and period: the smallest Kp whose P-only run
// neither grows nor decays (bisection), and the period of that oscillation.
void LadderUltimate(int stages, double k, double& ku, double& puMs) {
    const int ticks = static_cast<int>(60 / k) * 10;  // many periods of the slowest ladder
    double lo = 1, hi = 50;
    for (int i = 0; i < 18; ++i) {
        const double kp = std::sqrt(lo * hi);
        const std::vector<double> dev = POnlyDeviation(stages, k, 0, kp, ticks);
        const auto n = static_cast<std::size_t>(ticks);
        const bool grows = MaxAbs(dev, 0, n) > 1 || MaxAbs(dev, n * 4 / 5, n) > MaxAbs(dev, n / 10, n * 3 / 10);
        (grows ? hi : lo) = kp;
    }
    ku = std::sqrt(lo * hi);
    puMs = CrossingPeriodMs(POnlyDeviation(stages, k, 0, ku, ticks), static_cast<std::size_t>(ticks / 10));
}

// The relay's model is a first-order lag with dead time, which three equal
// lags are not; still its Ku and Pu come within 5 % of the ladder's own.
TEST(PlantStages, RelayMeetsTheThreeStageLaddersUltimatePoint) {
    for (double k : {0.01, 0.02, 0.05}) {
        double ku = 0, pu = 0;
        LadderUltimate(3, k, ku, pu);
        ASSERT_GT(pu, 0) << k;
        SteppedLoop b;
        b.loop.Plant()->SetStages(3);
        b.loop.Plant()->SetK(k);
        b.loop.SetpointLimiter()->SetLevel(50);
        ASSERT_TRUE(b.loop.StartRelay(20, 0.5));
        b.Begin();
        RelaySnapshot r = b.loop.ReadRelay();
        for (int i = 0; i < 7000 && r.State == RelayState::Running; ++i) {
            b.Tick();
            r = b.loop.ReadRelay();
        }
        ASSERT_EQ(r.State, RelayState::Done) << k << ": " << texts::RelayMessageText(r);
        std::printf("3 stages, K %g: true Ku %.4f Pu %.1f ms | relay Ku %.4f (%+.2f %%) Pu %.1f ms (%+.2f %%)\n", k, ku,
                    pu, r.Ku, (r.Ku / ku - 1) * 100, r.PuMs, (r.PuMs / pu - 1) * 100);
        EXPECT_NEAR(r.Ku, ku, 0.05 * ku) << k;
        EXPECT_NEAR(r.PuMs, pu, 0.05 * pu) << k;
    }
}

}  // namespace
}  // namespace corvelan::test
