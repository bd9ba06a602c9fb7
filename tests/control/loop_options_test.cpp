// The controller's options in the running loop: when they act, what they
// reset, and what each kind of tick leaves for the next.
#include <gtest/gtest.h>

#include <mutex>

#include "control/loop.h"
#include "control/pid.h"
#include "loop_harness.h"

namespace corvelan {
namespace {

// The options in the running loop: a plant pinned at 30, the set-point
// limiter at K 1 so that a rising set point arrives in one tick.
class LoopOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop.SetpointLimiter()->SetK(1.0);
        stepped.PinPlant(30);
        stepped.Begin();
    }
    void Tick(double sp) {
        loop.SetpointLimiter()->SetLevel(sp);
        stepped.Tick();
    }
    void Use(const PidOptions& options) { ASSERT_TRUE(loop.SetControllerOptions(options)); }
    void SetMemory(double errInt, double errCurBak, double dFilt) {
        std::lock_guard g(loop.LoopLock);
        loop.ErrInt = errInt;
        loop.ErrCurBak = errCurBak;
        loop.DFilt = dFilt;
    }
    PidMemory Memory() {
        std::lock_guard g(loop.LoopLock);
        return PidMemory{loop.ErrInt, loop.ErrCurBak, loop.PvBak, loop.DFilt, loop.FromManual};
    }

    test::SteppedLoop stepped;
    ControlLoop& loop = stepped.loop;
};

TEST_F(LoopOptionsTest, BumplessManualToAutomaticHasNoStep) {
    // Kp 2, Ki 10, Kd 0.1; manual at 40, then automatic with e = 10.
    struct Case {
        bool bumpless;
        double first, second;  // the automatic ticks' outputs
    };
    const Case cases[] = {
        // I = (40 - 20) / 10 = 2, + 0.1; D 0: out = 20 + 21, then 20 + 22.
        {true, 41, 42},
        // From I 0 and ErrCurBak 0: D = 10 / 0.01 = 1000, u = 20 + 1 + 100;
        // then D 0 and u = 20 + 2.
        {false, 100, 22},
    };
    for (const Case& c : cases) {
        PidOptions o;
        o.Bumpless = c.bumpless;
        Use(o);
        loop.ApplyTuning(2, 10, 0.1, 200, 50);
        loop.SetAuto(false);
        Tick(40);
        ASSERT_EQ(loop.ReadDisplay().OuVal, 40.0);
        ASSERT_TRUE(Memory().FromManual);
        loop.SetAuto(true);
        Tick(40);
        EXPECT_DOUBLE_EQ(loop.ReadDisplay().OuVal, c.first) << "bumpless " << c.bumpless;
        EXPECT_FALSE(Memory().FromManual);
        Tick(40);
        EXPECT_DOUBLE_EQ(loop.ReadDisplay().OuVal, c.second) << "bumpless " << c.bumpless;
    }
}

TEST_F(LoopOptionsTest, BumplessApplyKeepsTheIntegralTerm) {
    // Kp 2, Ki 10 with e = 0 (sp = pv = 30): the output is the I term alone,
    // 10 x 3 = 30. "Aplicar" then sets Ki 4 (or 0).
    struct Case {
        bool bumpless;
        double newKi;
        double errInt, errCurBak, dFilt, out;  // after the apply and one tick
    };
    const Case cases[] = {
        {true, 4, 7.5, 0, 7, 30},  // 3 x 10 / 4: the term stays 4 x 7.5 = 30
        {true, 0, 0, 0, 7, 0},     // no integral term under Ki 0
        {false, 4, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        PidOptions o;
        o.Bumpless = c.bumpless;
        o.FilterMs = 40;  // so that DFilt is kept or cleared, never recomputed from 0
        Use(o);
        loop.ApplyTuning(2, 10, 0, 200, 0);
        SetMemory(3, 0, 7);  // I term 10 x 3 = 30
        loop.ApplyTuning(2, c.newKi, 0, 500, 0);
        const PidMemory m = Memory();
        EXPECT_EQ(m.ErrInt, c.errInt) << "bumpless " << c.bumpless << ", Ki " << c.newKi;
        EXPECT_EQ(m.ErrCurBak, c.errCurBak);
        EXPECT_EQ(m.DFilt, c.dFilt);
        Tick(30);
        EXPECT_DOUBLE_EQ(loop.ReadDisplay().OuVal, c.out) << "bumpless " << c.bumpless << ", Ki " << c.newKi;
    }
}

TEST_F(LoopOptionsTest, OptionsActAtTheNextTickAndResetNothing) {
    loop.ApplyTuning(2, 10, 0.1, 200, 50);
    Tick(40);
    Tick(40);
    const PidMemory before = Memory();
    ASSERT_NE(before.ErrInt, 0.0);
    PidOptions o;
    o.DOn = DerivativeOn::Measurement;
    o.FilterMs = 40;
    o.SpWeight = 0.5;
    o.Windup = AntiWindup::BackCalculation;
    o.Bumpless = true;
    Use(o);
    const PidMemory after = Memory();
    EXPECT_EQ(after.ErrInt, before.ErrInt);
    EXPECT_EQ(after.ErrCurBak, before.ErrCurBak);
    EXPECT_EQ(after.PvBak, before.PvBak);
    EXPECT_EQ(after.DFilt, before.DFilt);
    EXPECT_EQ(loop.ReadControllerOptions(), o);
    Tick(40);
    // e = 10, ep = 20 - 30 = -10; pv still 30: the derivative on the
    // measurement is 0 and so is DFilt.
    const DisplaySnapshot s = loop.ReadDisplay();
    EXPECT_EQ(s.ErrPro, -10.0);
    EXPECT_EQ(s.ErrDer, 0.0);
}

TEST_F(LoopOptionsTest, SaturatedWhileTheOutputIsClamped) {
    // P only, Kp 2 about pv 30.
    struct Row {
        bool automatic;
        double sp, out;
        bool saturated;
    };
    const Row rows[] = {
        {true, 30, 0, false},    // u exactly 0
        {true, 40, 20, false},
        {true, 80, 100, false},  // u exactly 100
        {true, 90, 100, true},   // u = 120
        {true, 20, 0, true},     // u = -20
        {false, 20, 20, false},  // manual: out is the set point
        {true, 90, 100, true},
    };
    loop.ApplyTuning(2, 0, 0, 0, 0);
    for (const Row& r : rows) {
        loop.SetAuto(r.automatic);
        Tick(r.sp);
        const DisplaySnapshot s = loop.ReadDisplay();
        EXPECT_EQ(s.OuVal, r.out) << r.sp;
        EXPECT_EQ(s.Saturated, r.saturated) << r.sp;
    }
    loop.HRTimer.IsStarted = false;
    loop.ClearOutputs();
    EXPECT_FALSE(loop.ReadDisplay().Saturated) << "the lamp goes out with the run";
}

TEST_F(LoopOptionsTest, EveryKindOfTickLeavesItsPvAndOnlyManualMarksAStart) {
    // Derivative on the measurement, Kd 0.1, plant pinned at 30. A manual
    // tick, then a relay's, each leaves its pv: the next automatic tick sees
    // no movement. A pv left over from an earlier tick would show as a
    // derivative of -(30 - 10) / 0.01.
    PidOptions o;
    o.DOn = DerivativeOn::Measurement;
    o.FilterMs = 40;
    Use(o);
    loop.ApplyTuning(0, 0, 0.1, 0, 1);
    loop.SetAuto(false);
    SetMemory(0, 0, 9);
    Tick(40);
    EXPECT_EQ(Memory().PvBak, 30.0);
    EXPECT_EQ(Memory().DFilt, 0.0) << "a manual tick clears the filter like ErrCurBak";
    EXPECT_TRUE(Memory().FromManual);
    loop.SetAuto(true);
    Tick(40);
    EXPECT_EQ(loop.ReadDisplay().ErrDer, 0.0);

    stepped.PinPlant(10);
    Tick(40);  // automatic: PvBak 10
    stepped.PinPlant(30);
    ASSERT_TRUE(loop.StartRelay(20, 0.5));
    Tick(40);
    Tick(40);
    EXPECT_EQ(Memory().PvBak, 30.0);
    EXPECT_FALSE(Memory().FromManual) << "a relay tick is no manual one";
    loop.CancelRelay();
    Tick(40);
    EXPECT_EQ(loop.ReadDisplay().ErrDer, 0.0);
}

}  // namespace
}  // namespace corvelan
