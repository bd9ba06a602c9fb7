#include "control/pid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "control/loop.h"
#include "loop_harness.h"

namespace corvelan {
namespace {

constexpr double Dt = 0.01;  // s, the 100 Hz tick

// Ticks through PidStep, each fed the memory and the output the last one left.
struct Ticker {
    explicit Ticker(const PidGains& g) : gains(g) {}
    PidGains gains;
    PidOptions options;
    PidMemory memory;
    double lastOut = 0;
    double dt = Dt;
    PidStepResult Tick(double sp, double pv) {
        const PidStepResult r = PidStep(gains, options, memory, sp, pv, lastOut, dt);
        memory = r.Memory;
        lastOut = r.Out;
        return r;
    }
};

TEST(PidLaw, DerivativeOnTheMeasurementHasNoKick) {
    // Kp 2, Ki 0, Kd 0.1 (D limited to +-1000), at rest at pv 20; the set
    // point steps to 60 while pv starts to move.
    struct Row {
        double sp, pv;
        double dError, outError;  // derivative on the error
        double dPv, outPv;        // on the measurement: -(pv - previous pv) / 0.01
    };
    const Row rows[] = {
        {20, 20, 0, 0, 0, 0},
        // e = 39.5 after 0: 3950 limited to 1000, the kick that fills the output.
        {60, 20.5, 1000, 100, -50, 79 - 5},
        {60, 21.25, -75, 77.5 - 7.5, -75, 77.5 - 7.5},
        {60, 21.75, -50, 76.5 - 5, -50, 76.5 - 5},
    };
    Ticker onError({2, 0, 0.1});
    Ticker onPv({2, 0, 0.1});
    onPv.options.DOn = DerivativeOn::Measurement;
    onError.memory.PvBak = onPv.memory.PvBak = 20;
    for (const Row& r : rows) {
        const PidStepResult e = onError.Tick(r.sp, r.pv);
        const PidStepResult m = onPv.Tick(r.sp, r.pv);
        EXPECT_DOUBLE_EQ(e.ErrDer, r.dError) << r.sp << " " << r.pv;
        EXPECT_DOUBLE_EQ(e.Out, r.outError) << r.sp << " " << r.pv;
        EXPECT_DOUBLE_EQ(m.ErrDer, r.dPv) << r.sp << " " << r.pv;
        EXPECT_DOUBLE_EQ(m.Out, r.outPv) << r.sp << " " << r.pv;
        EXPECT_EQ(m.Memory.PvBak, r.pv);
        EXPECT_EQ(e.ErrPro, m.ErrPro) << "only the D term differs";
    }
}

TEST(PidLaw, FilterFirstTicksOfAStep) {
    // Tf 40 ms at 10 ms ticks: each tick moves DFilt 0.01 / (0.04 + 0.01) =
    // 0.2 of the way to the raw derivative. The error steps 0 -> 10 and
    // stays: raw 1000, then 0. With Kd 1 the limit holds D at 100 while DFilt
    // keeps its own course.
    struct Row {
        double dFilt, dKdSmall, outKdSmall, dKd1;
    };
    const Row rows[] = {
        {200, 200, 10, 100},  // 0.2 x 1000
        {160, 160, 8, 100},   // 200 + 0.2 x (0 - 200)
        {128, 128, 6.4, 100},
    };
    Ticker small({0, 0, 0.05});
    Ticker large({0, 0, 1});
    small.options.FilterMs = large.options.FilterMs = 40;
    for (const Row& r : rows) {
        const PidStepResult s = small.Tick(10, 0);
        const PidStepResult l = large.Tick(10, 0);
        EXPECT_DOUBLE_EQ(s.Memory.DFilt, r.dFilt);
        EXPECT_DOUBLE_EQ(s.ErrDer, r.dKdSmall);
        EXPECT_DOUBLE_EQ(s.Out, r.outKdSmall);
        EXPECT_DOUBLE_EQ(l.Memory.DFilt, r.dFilt);
        EXPECT_DOUBLE_EQ(l.ErrDer, r.dKd1);
    }
}

TEST(PidLaw, SetPointWeightScalesOnlyTheProportionalKick) {
    // Kp 2, Ki 1 at rest at pv 20, then sp 20 -> 60: ep = b sp - pv, while the
    // integral takes the whole error (0.4 after the step) for every b.
    struct Row {
        double b, epBefore, epAfter, outAfter;
    };
    const Row rows[] = {
        {1, 0, 40, 80 + 0.4},
        {0.5, -10, 10, 20 + 0.4},
        {0, -20, -20, 0},  // u = -40 + 0.4 drives the plant with 0
    };
    for (const Row& r : rows) {
        Ticker t({2, 1, 0});
        t.options.SpWeight = r.b;
        const PidStepResult before = t.Tick(20, 20);
        const PidStepResult after = t.Tick(60, 20);
        EXPECT_EQ(before.ErrPro, r.epBefore) << "b " << r.b;
        EXPECT_EQ(after.ErrPro, r.epAfter) << "b " << r.b;
        EXPECT_EQ(2 * (after.ErrPro - before.ErrPro), 80 * r.b) << "the P kick is b x Kp x 40";
        EXPECT_DOUBLE_EQ(after.Memory.ErrInt, 0.4) << "b " << r.b;
        EXPECT_DOUBLE_EQ(after.Out, r.outAfter) << "b " << r.b;
    }
}

TEST(PidLaw, ConditionalIntegrationHoldsWhileSaturatedAndPushing) {
    // Kp 2, Ki 10, Kd 0.1, one tick from the given integral and previous error.
    struct Row {
        const char* what;
        double errInt, errCurBak, sp, pv;
        double intConditional, uConditional, intNone, out;
        bool saturated;
    };
    const Row rows[] = {
        // e 60, D 0: uc = 120 + 56 = 176 and e > 0: I stays, u = 120 + 50.
        {"high, pushing up", 5, 60, 80, 20, 5, 100, 5.6, 100, true},
        // e -1, D 400: uc = -2 + 89.9 + 40 = 127.9 but the error changed sign.
        {"high, error turned", 9, -5, 50, 51, 8.99, 100, 8.99, 100, true},
        // e -10, D 0: uc = -20 - 1 = -21 and e < 0: I stays, u = -20.
        {"low, pushing down", 0, -10, 20, 30, 0, -20, -0.1, 0, true},
        // e 1, D -200: uc = 2 - 29.9 - 20 = -47.9 but the error is positive.
        {"low, error turned", -3, 3, 30, 29, -2.99, -47.9, -2.99, 0, true},
        {"inside", 2, 5, 50, 45, 2.05, 30.5, 2.05, 30.5, false},
    };
    for (const Row& r : rows) {
        const PidMemory memory{r.errInt, r.errCurBak, 0, 0, false};
        PidOptions conditional;
        conditional.Windup = AntiWindup::Conditional;
        const PidStepResult c = PidStep({2, 10, 0.1}, conditional, memory, r.sp, r.pv, 0, Dt);
        const PidStepResult n = PidStep({2, 10, 0.1}, PidOptions{}, memory, r.sp, r.pv, 0, Dt);
        EXPECT_DOUBLE_EQ(c.Memory.ErrInt, r.intConditional) << r.what;
        EXPECT_DOUBLE_EQ(c.U, r.uConditional) << r.what;
        EXPECT_DOUBLE_EQ(c.Out, r.out) << r.what;
        EXPECT_EQ(c.Saturated, r.saturated) << r.what;
        EXPECT_DOUBLE_EQ(n.Memory.ErrInt, r.intNone) << r.what;
        EXPECT_DOUBLE_EQ(n.Out, r.out) << r.what;
    }
}

TEST(PidLaw, BackCalculationPullsTheIntegralBack) {
    // One tick from ErrCurBak 0: I := Ic + 0.01 (out - uc) / (Ki Tt).
    struct Row {
        const char* what;
        PidGains gains;
        std::uint32_t trackingMs;
        double errInt, sp, pv;
        double intAfter, out;
    };
    const Row rows[] = {
        // Ic 5.6, uc = 120 + 56 = 176, out 100: 5.6 + 0.01 x (-76) / (10 x 0.1).
        {"Tt 100 ms", {2, 10, 0}, 100, 5, 80, 20, 4.84, 100},
        // Tt = Kp / Ki = 0.2 s: half the pull.
        {"Tt = Kp / Ki", {2, 10, 0}, 0, 5, 80, 20, 5.22, 100},
        // Ic -0.1, uc = -20 - 1 = -21, out 0: -0.1 + 0.01 x 21 / 1.
        {"below 0", {2, 10, 0}, 100, 0, 20, 30, 0.11, 0},
        {"inside", {2, 10, 0}, 100, 2, 50, 45, 2.05, 30.5},
        {"Ki 0", {2, 0, 0}, 100, 5, 80, 20, 5.6, 100},
        // D 6000 limited to 1000: uc = 56 + 100 = 156, but Tt = 0 / 10 = 0.
        {"Kp 0 and Tt = Kp / Ki", {0, 10, 0.1}, 0, 5, 80, 20, 5.6, 100},
    };
    for (const Row& r : rows) {
        PidOptions o;
        o.Windup = AntiWindup::BackCalculation;
        o.TrackingMs = r.trackingMs;
        const PidStepResult s = PidStep(r.gains, o, PidMemory{r.errInt, 0, 0, 0, false}, r.sp, r.pv, 0, Dt);
        EXPECT_DOUBLE_EQ(s.Memory.ErrInt, r.intAfter) << r.what;
        EXPECT_DOUBLE_EQ(s.Out, r.out) << r.what;
    }
}

TEST(PidLaw, BumplessStartContinuesTheManualOutput) {
    // Kp 2, Kd 0.1; the last manual output 37, e = 50 - 45 = 5, DFilt 7 left
    // from before.
    struct Row {
        const char* what;
        bool bumpless, fromManual;
        double ki;
        double errInt, errCurBak, dFilt, out;
    };
    const Row rows[] = {
        // I = (37 - 2 x 5) / 10 = 2.7, + 0.05; D 0: out = 10 + 27.5, one
        // tick's integral away from 37.
        {"start", true, true, 10, 2.75, 5, 0, 37.5},
        // Nothing can hold the output without an integral: I := 0.
        {"start, Ki 0", true, true, 0, 0.05, 5, 0, 10},
        // The plain law: D = 5 / 0.01 = 500, out = 10 + 0.5 + 50.
        {"not from manual", true, false, 10, 0.05, 5, 7, 60.5},
        {"bumpless off", false, true, 10, 0.05, 5, 7, 60.5},
    };
    for (const Row& r : rows) {
        PidOptions o;
        o.Bumpless = r.bumpless;
        const PidStepResult s = PidStep({2, r.ki, 0.1}, o, PidMemory{0, 0, 0, 7, r.fromManual}, 50, 45, 37, Dt);
        EXPECT_DOUBLE_EQ(s.Memory.ErrInt, r.errInt) << r.what;
        EXPECT_EQ(s.Memory.ErrCurBak, r.errCurBak) << r.what;
        EXPECT_EQ(s.Memory.DFilt, r.dFilt) << r.what;
        EXPECT_DOUBLE_EQ(s.Out, r.out) << r.what;
        EXPECT_FALSE(s.Memory.FromManual) << r.what;
    }
}

// With a set-point weight the P term acts on b sp - pv, not on the error:
// the integral that continues the manual output must take that term, or the
// output jumps at the switch by Kp (1 - b) sp.
TEST(PidLaw, BumplessStartWithASetPointWeightBelowOne) {
    // Kp 2, Ki 10, Kd 0.1; sp 50, pv 45, the last manual output 37.
    struct Row {
        double b;
        double errInt, out;
    };
    const Row rows[] = {
        // P = 2 x (25 - 45) = -40; I = (37 + 40) / 10 = 7.7, + 0.05; D 0:
        // out = -40 + 77.5 = 37.5, one tick's integral away from 37.
        {0.5, 7.75, 37.5},
        // b 0.7: P = 2 x (35 - 45) = -20, I = 5.7 + 0.05, out = 37.5.
        {0.7, 5.75, 37.5},
        // b 0.9: P = 2 x (45 - 45) = 0, I = 3.7 + 0.05, out = 37.5.
        {0.9, 3.75, 37.5},
    };
    for (const Row& r : rows) {
        PidOptions o;
        o.Bumpless = true;
        o.SpWeight = r.b;
        const PidStepResult s = PidStep({2, 10, 0.1}, o, PidMemory{0, 0, 0, 7, true}, 50, 45, 37, Dt);
        EXPECT_DOUBLE_EQ(s.Memory.ErrInt, r.errInt) << r.b;
        EXPECT_DOUBLE_EQ(s.Out, r.out) << r.b;
        EXPECT_DOUBLE_EQ(s.ErrPro, r.b * 50 - 45) << r.b;
    }
}

TEST(PidLaw, LimitsAreStrictOnBothSides) {
    // A 4 Hz loop (the slowest the timer allows): with dt = 0.25 a quarter of
    // an error is exact, and so is the raw derivative. With Ki or Kd 7 the
    // term is exactly 100 one ulp below 100 / 7, so a limit that also acted
    // at 100 would move the value by that ulp.
    constexpr double dt = 0.25;
    constexpr double atLimit = 14.285714285714285;
    constexpr double limited = 14.285714285714286;  // 100 / 7
    ASSERT_EQ(7 * atLimit, 100.0);
    ASSERT_EQ(7 * -atLimit, -100.0);
    ASSERT_EQ(100 / 7.0, limited);
    ASSERT_NE(atLimit, limited);
    ASSERT_EQ((0 - -atLimit / 4) / dt, atLimit);
    ASSERT_EQ((0 - atLimit / 4) / dt, -atLimit);

    struct Row {
        const char* what;
        bool integral;  // else the derivative
        double input;   // I before the tick (e = 0), or the raw derivative
        double expected;
    };
    const Row rows[] = {
        {"integral, upper, inside", true, 14, 14},
        {"integral, upper, at", true, atLimit, atLimit},
        {"integral, upper, beyond", true, 15, limited},
        {"integral, lower, inside", true, -14, -14},
        {"integral, lower, at", true, -atLimit, -atLimit},
        {"integral, lower, beyond", true, -15, -limited},
        {"derivative, upper, inside", false, 14, 14},
        {"derivative, upper, at", false, atLimit, atLimit},
        {"derivative, upper, beyond", false, 15, limited},
        {"derivative, lower, inside", false, -14, -14},
        {"derivative, lower, at", false, -atLimit, -atLimit},
        {"derivative, lower, beyond", false, -15, -limited},
    };
    for (const Row& r : rows) {
        // sp = pv, so e = 0: the integral does not move and the derivative is
        // (0 - ErrCurBak) / dt.
        const PidGains gains = r.integral ? PidGains{0, 7, 0} : PidGains{0, 0, 7};
        const PidMemory memory = r.integral ? PidMemory{r.input, 0, 0, 0, false}
                                            : PidMemory{0, -r.input / 4, 0, 0, false};
        const PidStepResult s = PidStep(gains, PidOptions{}, memory, 50, 50, 0, dt);
        EXPECT_EQ(r.integral ? s.Memory.ErrInt : s.ErrDer, r.expected) << r.what;
        EXPECT_EQ(r.integral ? s.ErrDer : s.Memory.ErrInt, 0.0) << r.what;
    }
}

TEST(PidOptionsTest, RangesAreChecked) {
    struct Row {
        PidOptions options;
        bool valid;
    };
    PidOptions longest;
    longest.FilterMs = longest.TrackingMs = MaxPidTimeMs;
    longest.SpWeight = 0;
    PidOptions filter, tracking, negative, above, nan, badEnum;
    filter.FilterMs = MaxPidTimeMs + 1;
    tracking.TrackingMs = MaxPidTimeMs + 1;
    negative.SpWeight = -0.01;
    above.SpWeight = 1.01;
    nan.SpWeight = std::numeric_limits<double>::quiet_NaN();
    badEnum.Windup = static_cast<AntiWindup>(3);
    const Row rows[] = {{PidOptions{}, true}, {longest, true}, {filter, false},   {tracking, false},
                        {negative, false},    {above, false},  {nan, false},      {badEnum, false}};
    test::SteppedLoop stepped;
    ControlLoop& loop = stepped.loop;
    PidOptions set;
    set.Bumpless = true;
    ASSERT_TRUE(loop.SetControllerOptions(set));
    for (const Row& r : rows) {
        EXPECT_EQ(ValidPidOptions(r.options), r.valid);
        EXPECT_EQ(loop.SetControllerOptions(r.options), r.valid);
        if (r.valid) set = r.options;
        EXPECT_EQ(loop.ReadControllerOptions(), set) << "a refused set changes nothing";
    }
}

}  // namespace
}  // namespace corvelan
