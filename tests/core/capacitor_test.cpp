/*
 * Exercises a first-order lag element: each Update moves the level by K times its distance to the
 * request until it rests in a small dead band, and noise or automatic discharge can shift it
 * further. A requested level shows only after the next Update, so the tests set, step and then
 * read. The last tests check MeasureThau, which reports a time for the current K without
 * disturbing the element.
 */
#include "core/capacitor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/looprate.h"
#include "core/random.h"

namespace corvelan {
namespace {

class CapacitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoopFreq = 100;
        RandomSeed(7);
    }
    TCapac c;
};

TEST_F(CapacitorTest, NewElementRestsAtZero) {
    EXPECT_EQ(c.GetLevel(), 0.0);
    EXPECT_EQ(c.GetK(), 0.01);
    EXPECT_EQ(c.GetNoise(), 0.0);
    c.Update();
    EXPECT_EQ(c.GetLevel(), 0.0);
}

TEST_F(CapacitorTest, ChargesExponentiallyTowardsRequest) {
    c.SetLevel(100);
    EXPECT_EQ(c.GetLevel(), 0.0) << "a write shows only through Update";
    c.Update();
    // 0 + 0.01 x (100 - 0) = 1. After n steps the level is 100 x (1 - 0.99^n), which gives 86.47
    // at 199 and 86.60 at 200.
    EXPECT_DOUBLE_EQ(c.GetLevel(), 1.0);
    for (int i = 2; i <= 199; ++i) c.Update();
    EXPECT_NEAR(c.GetLevel(), 86.47, 0.005);
    c.Update();
    EXPECT_NEAR(c.GetLevel(), 86.60, 0.005);
    for (int i = 0; i < 5000; ++i) {
        c.Update();
        ASSERT_LE(c.GetLevel(), 100.0);
    }
    // It stalls in the dead band: within 0.0001 of the request, short of it.
    EXPECT_LT(c.GetLevel(), 100.0);
    EXPECT_GE(c.GetLevel(), 100.0 - 0.0001 - 1e-12);
}

TEST_F(CapacitorTest, FallingLevelRestsShortOfZeroWithoutSnapping) {
    c.SetK(1.0);
    c.SetLevel(50);
    c.Update();
    c.SetK(0.01);
    c.SetLevel(0);
    // About 1306 steps bring 50 x 0.99^n down to the 0.0001 dead band, so 5000 leave the level at
    // rest.
    for (int i = 0; i < 5000; ++i) c.Update();
    EXPECT_GT(c.GetLevel(), 0.0);
    EXPECT_LE(c.GetLevel(), 0.0001 + 1e-12);
}

TEST_F(CapacitorTest, UnitGainLandsExactly) {
    c.SetK(1.0);
    c.SetLevel(100);
    c.Update();
    EXPECT_EQ(c.GetLevel(), 100.0);
    c.SetK(1.0);
    c.SetLevel(50);
    TCapac d;
    d.SetK(1.0);
    d.SetLevel(50);
    d.Update();
    d.SetLevel(0);
    d.Update();
    EXPECT_EQ(d.GetLevel(), 0.0);
}

TEST_F(CapacitorTest, NoiseStepIsBoundedAndClamped) {
    c.SetK(1.0);
    c.SetLevel(50);
    c.Update();
    c.SetNoise(10);
    double prev = c.GetLevel();
    for (int i = 0; i < 2000; ++i) {
        c.Update();
        // With K 1 the lag pulls back to 50 unless the noise lands in the dead band.
        ASSERT_LE(std::abs(c.GetLevel() - prev), 0.05 + 1e-12);
        prev = c.GetLevel();
    }
    for (double end : {0.0, 100.0}) {
        TCapac e;
        e.SetK(1.0);
        e.SetLevel(end);
        e.Update();
        e.SetNoise(10);
        for (int i = 0; i < 2000; ++i) {
            e.Update();
            ASSERT_GE(e.GetLevel(), 0.0);
            ASSERT_LE(e.GetLevel(), 100.0);
        }
    }
}

TEST_F(CapacitorTest, AutoDischargeLowersLevelAndRequestUnclamped) {
    c.SetAutoDischarge(true);
    c.Update();
    // Each Update takes 0.005 from both values and, unlike noise, may carry them below 0; the
    // second step makes the request -0.01.
    EXPECT_DOUBLE_EQ(c.GetLevel(), -0.005);
    EXPECT_DOUBLE_EQ(c.GetRequestedLevel(), -0.005);
    // The hand-back is the request as the step left it, discharge included.
    double requested = 99;
    EXPECT_EQ(c.UpdateAndGetLevel(requested), c.GetLevel());
    EXPECT_DOUBLE_EQ(requested, -0.01);
    EXPECT_EQ(requested, c.GetRequestedLevel());
}

TEST(CapacitorMeasureThau, MatchesTable) {
    struct Row {
        double k;
        std::uint32_t ms;
    };
    // The times are multiples of 5: K 1 arrives in one step and gives 5, while K 0.01 gives 1000,
    // the 200 steps after which the charge test reads 86.60. Counting whole steps makes close K
    // values share a time, as 0.049 and 0.05 do.
    const Row rows[] = {{0.001, 10010}, {0.002, 5005}, {0.005, 2000}, {0.01, 1000}, {0.02, 500},
                        {0.049, 200},   {0.05, 200},   {0.065, 150},  {0.1, 100},   {1.0, 5}};
    for (const Row& r : rows) {
        TCapac c;
        c.SetK(r.k);
        EXPECT_EQ(c.MeasureThau(), r.ms) << "K " << r.k;
    }
}

TEST(CapacitorMeasureThau, SameCountsForKReachedBySteps) {
    // The operator reaches every K from 0.01 by adding or subtracting 0.001.
    TCapac exact, stepped;
    // Repeated addition gathers rounding error, so k may differ in its last bits from the value
    // computed directly; the step count must not tip over by one because of it.
    double k = 0.01;
    for (int i = 0; i < 9; ++i) {
        k = -1 * 0.001 + k;
        stepped.SetK(k);
        exact.SetK(0.01 - 0.001 * (i + 1));
        EXPECT_EQ(stepped.MeasureThau(), exact.MeasureThau()) << k;
    }
    k = 0.01;
    for (int i = 0; i < 55; ++i) {
        k = 1 * 0.001 + k;
        stepped.SetK(k);
        exact.SetK(0.011 + 0.001 * i);
        EXPECT_EQ(stepped.MeasureThau(), exact.MeasureThau()) << k;
    }
}

TEST(CapacitorMeasureThau, LeavesElementUnchangedAndStopsOnStall) {
    TCapac c;
    c.SetLevel(30);
    c.SetNoise(2);
    c.Update();
    const double level = c.GetLevel();
    EXPECT_EQ(c.MeasureThau(), 1000u);
    EXPECT_EQ(c.GetLevel(), level);
    EXPECT_EQ(c.GetRequestedLevel(), 30.0);
    EXPECT_EQ(c.GetNoise(), 2.0);
    // With K 0 the level never moves, and with 1e-8 a step covers a hundred-millionth of the gap;
    // both must end the measurement with 0.
    c.SetK(0.0);
    EXPECT_EQ(c.MeasureThau(), 0u);
    c.SetK(1e-8);
    EXPECT_EQ(c.MeasureThau(), 0u);
}

}  // namespace
}  // namespace corvelan
