#include "control/loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/looprate.h"
#include "loop_harness.h"
#include "texts/relaytexts.h"

namespace corvelan {
namespace {

using test::SteppedLoop;
using test::TickDriver;

struct TrendRecorder final : TickSink {
    int last = 99;
    int count = 0;
    void PostLoopTick(int trend) noexcept override {
        last = trend;
        ++count;
    }
};

// A loop stepped by hand: set point and plant are pinned so the test chooses
// the error of every tick.
class LoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop.SetSink(&trends);
        loop.SetpointLimiter()->SetK(1.0);  // a rising set point reaches its request in one tick
        stepped.Begin();
    }

    void PinPlant(double pv) { stepped.PinPlant(pv); }
    void Tick(double sp) {
        loop.SetpointLimiter()->SetLevel(sp);
        stepped.Tick();
    }
    template <typename Action>
    void TickWithMidTick(double sp, Action action) {
        loop.SetpointLimiter()->SetLevel(sp);
        stepped.TickWithMidTick(action);
    }
    // Sets the controller's memory as a test case needs it; no tick runs.
    void SetMemory(double errInt, double errCurBak, double dFilt) {
        std::lock_guard g(loop.LoopLock);
        loop.ErrInt = errInt;
        loop.ErrCurBak = errCurBak;
        loop.DFilt = dFilt;
    }

    SteppedLoop stepped;
    ControlLoop& loop = stepped.loop;
    test::SteppingClock& clock = stepped.clock;
    TrendRecorder trends;
};

TEST_F(LoopTest, WorkedExampleOfTwoTicks) {
    loop.ApplyTuning(8, 20, 0.8, 400, 100);
    PinPlant(0);
    Tick(10);
    DisplaySnapshot s = loop.ReadDisplay();
    EXPECT_DOUBLE_EQ(s.ErrInt, 0.1);
    EXPECT_DOUBLE_EQ(s.Ki * s.ErrInt, 2.0);
    EXPECT_DOUBLE_EQ(s.ErrDer, 125.0);
    EXPECT_DOUBLE_EQ(s.Kd * s.ErrDer, 100.0);
    EXPECT_EQ(s.OuVal, 100.0);
    EXPECT_EQ(loop.Trend.lastU, 100.0);
    EXPECT_EQ(trends.last, 1);

    Tick(9.5);
    s = loop.ReadDisplay();
    EXPECT_NEAR(s.ErrInt, 0.195, 1e-15);
    EXPECT_NEAR(s.Ki * s.ErrInt, 3.9, 1e-13);
    EXPECT_NEAR(s.ErrDer, -50.0, 1e-9);
    EXPECT_NEAR(s.Kd * s.ErrDer, -40.0, 1e-9);
    EXPECT_NEAR(s.OuVal, 39.9, 1e-9);
    EXPECT_EQ(trends.last, -1);
    EXPECT_EQ(trends.count, 2);
    EXPECT_EQ(loop.Plant()->GetRequestedLevel(), s.OuVal) << "the output is handed to the plant";
}

TEST_F(LoopTest, NegativeTotalDrivesPlantWithZero) {
    loop.ApplyTuning(1, 0, 0, 0, 0);
    PinPlant(30);
    Tick(0);
    EXPECT_EQ(loop.ReadDisplay().OuVal, 0.0);
    EXPECT_EQ(loop.Trend.lastU, -30.0);
    EXPECT_EQ(trends.last, -1);
}

TEST_F(LoopTest, ZeroGainsLeaveTheirMemoryUnlimited) {
    loop.ApplyTuning(0, 0, 0, 0, 0);
    PinPlant(0);
    for (int i = 0; i < 30000; ++i) Tick(50);
    const DisplaySnapshot s = loop.ReadDisplay();
    EXPECT_NEAR(s.ErrInt, 30000 * 50 * 0.01, 1e-6);
    EXPECT_EQ(s.Ki * s.ErrInt, 0.0);
    Tick(100);
    EXPECT_NEAR(loop.ReadDisplay().ErrDer, 5000.0, 1e-9);
}

TEST_F(LoopTest, TrendBandIsStrict) {
    // P only with Kp 1 on a plant pinned at 0: u is the set point itself,
    // which the limiter (K 1) reaches exactly on a rise from 0.
    struct Row {
        double before, sp;  // the trend meter's u before the tick, and this tick's u
        bool exactlyOnTheBand;
        int trend;
    };
    const Row rows[] = {
        {0, 0.005, false, 0}, {0, 0.01, true, 0},  {0, 0.02, false, 1},    // rises
        {0.02, 0.015, false, 0}, {0.02, 0.01, true, 0}, {0.03, 0.01, false, -1},  // falls
    };
    loop.ApplyTuning(1, 0, 0, 0, 0);
    PinPlant(0);
    for (const Row& r : rows) {
        Tick(0);
        loop.Trend.lastU = r.before;
        Tick(r.sp);
        ASSERT_EQ(loop.ReadDisplay().SpVal, r.sp) << "the set point must be exact for the row to mean anything";
        ASSERT_EQ(loop.Trend.lastU, r.sp) << "u is the set point";
        if (r.exactlyOnTheBand) {
            ASSERT_TRUE(r.before + TrendBand == r.sp || r.before - TrendBand == r.sp)
                << "u must differ by exactly TrendBand in floating point";
        }
        EXPECT_EQ(trends.last, r.trend) << r.before << " -> " << r.sp;
    }
}

TEST_F(LoopTest, ManualModePassesSetPointThrough) {
    loop.ApplyTuning(8, 20, 0.8, 400, 100);
    PinPlant(0);
    Tick(10);
    const std::uint32_t perBefore = loop.Period.sinceMs;
    const double totalBefore = loop.Trend.lastU;
    loop.SetAuto(false);
    for (int i = 0; i < 5; ++i) {
        Tick(42);
        const DisplaySnapshot s = loop.ReadDisplay();
        EXPECT_EQ(s.OuVal, s.SpVal);
        EXPECT_EQ(s.ErrPro, 0.0);
        EXPECT_EQ(s.ErrInt, 0.0);
        EXPECT_EQ(s.ErrDer, 0.0);
        EXPECT_EQ(trends.last, 0);
    }
    EXPECT_EQ(loop.Period.sinceMs, perBefore);
    EXPECT_EQ(loop.Trend.lastU, totalBefore);
    EXPECT_EQ(loop.ErrCurBak, 0.0);

    // Back to automatic: the first derivative is e / DeltaT, limited.
    loop.SetAuto(true);
    Tick(42);
    EXPECT_DOUBLE_EQ(loop.ReadDisplay().ErrDer, 100 / 0.8) << "42 / 0.01 limited to 100 / Kd";
}

TEST_F(LoopTest, PeriodOfASquareWaveError) {
    loop.ApplyTuning(0, 0, 0, 0, 0);
    PinPlant(50);
    // The error changes sign every 0.6 s: a rising crossing every 1.2 s.
    for (int k = 0; k < 1200; ++k) {
        Tick(k % 120 < 60 ? 51 : 49);
        if (k == 0) {
            EXPECT_EQ(loop.ReadDisplay().PeriodMs, 10u) << "the first crossing stores the count so far";
        }
        if (k >= 120) {
            ASSERT_EQ(loop.ReadDisplay().PeriodMs, 1200u) << k;
        }
    }
}

TEST_F(LoopTest, OneSecondStatistics) {
    loop.ApplyTuning(1, 0, 0, 0, 0);
    PinPlant(0);
    for (int k = 1; k < 100; ++k) {
        Tick(1);
        ASSERT_EQ(loop.ReadRate().UsedCycle, 0u);
    }
    Tick(1);  // t = 1000 ms closes the first window: 99 ticks, each timed at 1 us
    RateSnapshot r = loop.ReadRate();
    EXPECT_EQ(r.UsedCycle, 99u);
    EXPECT_DOUBLE_EQ(r.UsedTime, 1.0);
    for (int k = 0; k < 100; ++k) Tick(1);
    r = loop.ReadRate();
    EXPECT_EQ(r.UsedCycle, 100u) << "the closing tick counts in the next window";
    EXPECT_DOUBLE_EQ(r.UsedTime, 0.99) << "but its duration is added nowhere";
}

TEST_F(LoopTest, LateFirstTickClosesAnEmptyWindowWithoutFault) {
    loop.ApplyTuning(1, 0, 0, 0, 0);
    PinPlant(0);
    clock.ms += 5000;
    Tick(1);
    EXPECT_EQ(loop.ReadRate().UsedCycle, 0u);
    EXPECT_EQ(loop.ReadRate().UsedTime, 0.0);
}

TEST_F(LoopTest, StatisticsSurviveTheTickCountWrap) {
    clock.ms = 0xFFFFFF00u;
    loop.ResetRateStatistics();
    loop.ApplyTuning(1, 0, 0, 0, 0);
    PinPlant(0);
    for (int k = 0; k < 100; ++k) Tick(1);
    EXPECT_EQ(loop.ReadRate().UsedCycle, 99u);
}

TEST_F(LoopTest, EntryTestDoesNothing) {
    loop.ApplyTuning(8, 20, 0.8, 400, 100);
    PinPlant(0);
    const std::int64_t counter = clock.ns;
    loop.Running = false;
    Tick(10);
    loop.Running = true;
    loop.HRTimer.IsStarted = false;
    Tick(10);
    EXPECT_EQ(trends.count, 0);
    EXPECT_EQ(clock.ns, counter) << "the stopwatch is left untouched";
    EXPECT_EQ(loop.ReadDisplay().SpVal, 0.0);
    EXPECT_EQ(loop.SetpointLimiter()->GetLevel(), 0.0) << "no element stepped";
}

TEST_F(LoopTest, ApplyDuringATickKeepsWhatTheApplyWrote) {
    // Kp 2, Ki 10, Kd 0.1, Tf 40 ms on a plant pinned at 30; before the tick
    // ErrInt 3, ErrCurBak 10, DFilt 50, and the tick sees e = 12.
    struct Case {
        bool bumpless;
        double errInt, errCurBak, dFilt;  // after the tick
    };
    const Case cases[] = {
        // Cleared by the apply; the tick's own integral and derivative memory
        // are dropped.
        {false, 0, 0, 0},
        // The apply rescales the integral it found, 3 x 10 / 5, and keeps the
        // derivative memory, so the tick's own ErrCurBak = e = 12 and
        // DFilt = 50 + 0.2 x ((12 - 10) / 0.01 - 50) = 80 stand.
        {true, 6, 12, 80},
    };
    PinPlant(30);
    for (const Case& c : cases) {
        PidOptions options;
        options.FilterMs = 40;
        options.Bumpless = c.bumpless;
        ASSERT_TRUE(loop.SetControllerOptions(options));
        loop.ApplyTuning(2, 10, 0.1, 200, 50);
        SetMemory(3, 10, 50);
        TickWithMidTick(42, [&] { loop.ApplyTuning(2, 5, 0.1, 400, 50); });
        std::lock_guard g(loop.LoopLock);
        EXPECT_EQ(loop.ErrInt, c.errInt) << "bumpless " << c.bumpless;
        EXPECT_EQ(loop.ErrCurBak, c.errCurBak) << "bumpless " << c.bumpless;
        EXPECT_DOUBLE_EQ(loop.DFilt, c.dFilt) << "bumpless " << c.bumpless;
        EXPECT_EQ(loop.Ki, 5.0);
    }
}

TEST_F(LoopTest, BumplessStartInterruptedByAnApplyIsMadeAgain) {
    // Manual at 40 on a plant pinned at 30, then automatic with bumpless
    // changes; an apply lands in the first automatic tick. That tick still
    // continues the manual output with the old gains: I = (40 - 2 x 10) / 10
    // = 2, out = 20 + 10 x (2 + 0.1) = 41. The next tick starts again from
    // out 41 with the new Ki 5: I = (41 - 20) / 5 = 4.2, out = 20 + 5 x 4.3 = 41.5.
    PidOptions options;
    options.Bumpless = true;
    ASSERT_TRUE(loop.SetControllerOptions(options));
    loop.ApplyTuning(2, 10, 0, 200, 0);
    PinPlant(30);
    loop.SetAuto(false);
    Tick(40);
    ASSERT_EQ(loop.ReadDisplay().OuVal, 40.0);
    loop.SetAuto(true);
    TickWithMidTick(40, [&] { loop.ApplyTuning(2, 5, 0, 400, 0); });
    EXPECT_DOUBLE_EQ(loop.ReadDisplay().OuVal, 41.0);
    Tick(40);
    EXPECT_DOUBLE_EQ(loop.ReadDisplay().OuVal, 41.5);
    EXPECT_DOUBLE_EQ(loop.ReadDisplay().ErrInt, 4.3);
}

TEST_F(LoopTest, RelayCancelDuringARelayTickStaysCancelled) {
    loop.ApplyTuning(8, 20, 0.8, 400, 100);
    PinPlant(50);
    ASSERT_TRUE(loop.StartRelay(20, 0.5));
    for (int i = 0; i < 3; ++i) Tick(50);
    SetMemory(2, 1, 7);  // what the PID left before the experiment
    TickWithMidTick(50, [&] { loop.CancelRelay(); });
    const RelaySnapshot r = loop.ReadRelay();
    EXPECT_EQ(r.State, RelayState::Idle) << "the relay tick must not publish over the cancel";
    EXPECT_EQ(r.Outcome, RelayOutcome::Cancelled);
    {
        std::lock_guard g(loop.LoopLock);
        EXPECT_EQ(loop.ErrInt, 0.0) << "nor write the PID's old memory back";
        EXPECT_EQ(loop.ErrCurBak, 0.0);
        EXPECT_EQ(loop.DFilt, 0.0);
    }
    // The next tick is the PID's, from cleared memory: e = 1 gives
    // I = 0.01 and D = 100, so out = 8 + 0.2 + 80.
    Tick(51);
    const DisplaySnapshot s = loop.ReadDisplay();
    EXPECT_DOUBLE_EQ(s.ErrInt, 0.01);
    EXPECT_DOUBLE_EQ(s.OuVal, 88.2);
    EXPECT_EQ(loop.ReadRelay().State, RelayState::Idle);
}

TEST_F(LoopTest, DeadTimeChangeDuringATickTakesEffectAtTheNext) {
    // Manual mode with the set point ramping 1, 2, 3, ...: the plant's
    // request names the tick whose output it is.
    loop.SetAuto(false);
    PinPlant(0);
    ASSERT_TRUE(loop.SetDeadTimeMs(0));
    for (int j = 1; j <= 3; ++j) Tick(j);
    TickWithMidTick(4, [&] { ASSERT_TRUE(loop.SetDeadTimeMs(30)); });
    EXPECT_EQ(loop.Plant()->GetRequestedLevel(), 4.0) << "this tick ran with the length it read";
    std::vector<double> plant;
    for (int j = 5; j <= 9; ++j) {
        Tick(j);
        plant.push_back(loop.Plant()->GetRequestedLevel());
    }
    EXPECT_EQ(plant, (std::vector<double>{4, 4, 4, 5, 6})) << "three ticks late, the line refilled with 4";
}

TEST_F(LoopTest, CommandsWhileTicksRunSmoke) {
    // Smoke for the sanitizers: the window's commands against ticks run
    // back to back on another thread. The mid-tick tests above pin down
    // where each command lands; here only the loose invariants are checked.
    // With all gains 0 and the error fixed at 10, every automatic tick adds
    // 0.1 to the integral and 10 ms to the period count (which no apply resets), so
    // it counts the ticks between a read before an apply and one after.
    loop.ApplyTuning(0, 0, 0, 0, 0);
    PinPlant(0);
    loop.SetpointLimiter()->SetLevel(10);
    int violations = 0;
    {
        TickDriver driver(loop);
        for (int i = 0; i < 2000; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::uint32_t perBefore;
            {
                std::lock_guard g(loop.LoopLock);
                perBefore = loop.Period.sinceMs;
            }
            PidOptions options;
            options.FilterMs = static_cast<std::uint32_t>(i % 3) * 20;
            options.DOn = i % 2 == 0 ? DerivativeOn::Error : DerivativeOn::Measurement;
            loop.SetControllerOptions(options);
            loop.ApplyTuning(0, 0, 0, 0, 0);
            std::lock_guard g(loop.LoopLock);
            const double ticksSince = (loop.Period.sinceMs - perBefore) / 10.0;
            // Only ticks that began after the apply may have added to it.
            if (loop.ErrInt > ticksSince * 0.1 + 1e-9) ++violations;
        }
    }
    EXPECT_EQ(violations, 0);
}

TEST_F(LoopTest, RelayAndDeadTimeCommandsWhileTicksRunSmoke) {
    // Smoke for the sanitizers, as above: a started experiment never reads
    // as idle, a cancelled one never as running.
    loop.ApplyTuning(8, 20, 0.8, 400, 100);
    loop.SetpointLimiter()->SetLevel(50);
    loop.Plant()->SetK(0.05);
    int violations = 0;
    {
        TickDriver driver(loop);
        for (int i = 0; i < 2000; ++i) {
            loop.SetDeadTimeMs(static_cast<std::uint32_t>(i % 7) * 730);
            loop.StartRelay(20, 0.5);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            if (loop.ReadRelay().State == RelayState::Idle) ++violations;
            loop.CancelRelay();
            const RelaySnapshot r = loop.ReadRelay();
            if (r.State == RelayState::Running) ++violations;
            const double out = loop.ReadDisplay().OuVal;
            if (!(out >= 0 && out <= 100)) ++violations;
        }
    }
    EXPECT_EQ(violations, 0);
}

TEST(DeadTime, TicksRoundToTheNearestWithTiesToEven) {
    struct Row {
        std::uint32_t ms, intervalMs, ticks;
    };
    const Row rows[] = {{0, 10, 0},  {4, 10, 0},    {5, 10, 0},     {6, 10, 1},      {10, 10, 1},
                        {15, 10, 2}, {25, 10, 2},   {26, 10, 3},    {200, 10, 20},   {5000, 10, 500},
                        {45, 15, 3}, {5000, 16, 312}, {5000, 255, 20}, {4999, 1, 500}, {7, 0, 0}};
    for (const Row& r : rows) EXPECT_EQ(DeadTimeTicks(r.ms, r.intervalMs), r.ticks) << r.ms << " / " << r.intervalMs;

    ControlLoop loop;
    EXPECT_TRUE(loop.SetDeadTimeMs(5000));
    EXPECT_FALSE(loop.SetDeadTimeMs(5001));
    EXPECT_EQ(loop.GetDeadTimeMs(), 5000u);
}

TEST_F(LoopTest, StepReachesThePlantExactlyTheDeadTimeLater) {
    struct Case {
        std::uint32_t deadTimeMs;
        bool automatic;  // P only with Kp 1 on a plant pinned at 0: the output is the set point too
        std::uint32_t ticks;
    };
    const Case cases[] = {{0, false, 0}, {10, false, 1}, {200, false, 20}, {200, true, 20}, {195, true, 20}};
    loop.ApplyTuning(1, 0, 0, 0, 0);
    for (const Case& c : cases) {
        loop.SetAuto(c.automatic);
        ASSERT_TRUE(loop.SetDeadTimeMs(c.deadTimeMs));
        PinPlant(0);
        loop.ResetRateStatistics();
        for (int i = 0; i < 30; ++i) Tick(0);
        for (std::uint32_t k = 0; k <= c.ticks + 5; ++k) {
            Tick(30);
            EXPECT_EQ(loop.ReadDisplay().OuVal, 30.0) << "the output itself is not delayed";
            EXPECT_EQ(loop.Plant()->GetRequestedLevel(), k >= c.ticks ? 30.0 : 0.0)
                << c.deadTimeMs << " ms, " << k << " ticks after the step";
        }
    }
}

TEST_F(LoopTest, LineRefillsWithThePlantsRequestOnEveryChangeAndRunStart) {
    // Manual mode with the set point ramping 1, 2, 3, ... one step a tick: the
    // plant's request names the tick whose output it is.
    loop.SetAuto(false);
    PinPlant(0);
    loop.SetDeadTimeMs(200);
    std::vector<double> plant;
    auto run = [&](int from, int to) {
        for (int j = from; j <= to; ++j) {
            Tick(j);
            plant.push_back(loop.Plant()->GetRequestedLevel());
        }
    };
    run(1, 30);  // 20 ticks: the line starts full of the request 0
    EXPECT_EQ(plant[19], 0.0);
    EXPECT_EQ(plant[20], 1.0);
    EXPECT_EQ(plant[29], 10.0);

    loop.SetDeadTimeMs(50);  // 5 ticks, refilled with the request 10
    run(31, 37);
    EXPECT_EQ(std::vector<double>(plant.begin() + 30, plant.end()),
              (std::vector<double>{10, 10, 10, 10, 10, 31, 32}));

    loop.SetDeadTimeMs(0);
    run(38, 38);
    EXPECT_EQ(plant.back(), 38.0) << "no delay from the next tick on";

    loop.SetDeadTimeMs(30);
    run(39, 42);
    EXPECT_EQ(std::vector<double>(plant.end() - 4, plant.end()), (std::vector<double>{38, 38, 38, 39}));

    // A new run starts the line afresh from the request the stop left.
    loop.Plant()->SetLevel(0);
    loop.ResetRateStatistics();
    run(43, 46);
    EXPECT_EQ(std::vector<double>(plant.end() - 4, plant.end()), (std::vector<double>{0, 0, 0, 43}));
}

struct TickLog final : TickObserver, TickSink {
    std::vector<TickRecord> records;
    std::vector<int> order;  // 1: observer, 2: sink
    void OnLoopTick(const TickRecord& r) noexcept override {
        records.push_back(r);
        order.push_back(1);
    }
    void PostLoopTick(int) noexcept override { order.push_back(2); }
};

TEST_F(LoopTest, ObserverSeesEveryTickBeforeTheSink) {
    TickLog log;
    log.records.reserve(16);
    loop.SetSink(&log);
    loop.SetTickObserver(&log);
    loop.SetpointLimiter()->SetK(0.1);  // the request and the set point differ
    loop.ApplyTuning(2, 0, 0, 0, 0);
    loop.SetDeadTimeMs(20);
    PinPlant(0);
    Tick(50);
    Tick(50);
    loop.Running = false;
    Tick(50);  // fails the entry test: not seen
    loop.Running = true;
    ASSERT_EQ(log.records.size(), 2u);
    EXPECT_EQ(log.order, (std::vector<int>{1, 2, 1, 2}));
    const DisplaySnapshot s = loop.ReadDisplay();
    const TickRecord& r = log.records[1];
    EXPECT_EQ(r.k, 2u);
    EXPECT_EQ(r.request, 50.0);
    EXPECT_EQ(r.sp, s.SpVal);
    EXPECT_EQ(r.sp, 9.5);
    EXPECT_EQ(r.pv, 0.0);
    EXPECT_EQ(r.out, s.OuVal) << "the controller's output, before the dead time";
    EXPECT_EQ(r.out, 19.0);
    EXPECT_EQ(loop.Plant()->GetRequestedLevel(), 0.0);

    loop.ResetRateStatistics();
    Tick(50);
    EXPECT_EQ(log.records.back().k, 1u) << "numbered from 1 in each run";
    loop.SetTickObserver(nullptr);
    Tick(50);
    EXPECT_EQ(log.records.size(), 3u);
    loop.SetSink(&trends);
}

TEST_F(LoopTest, RelaySwitchesOutsideTheHysteresisAroundTheStartingRequest) {
    loop.ApplyTuning(8, 20, 0.8, 400, 100);
    PinPlant(50);
    for (int i = 0; i < 3; ++i) Tick(52);  // some integral and a period count to leave alone
    const double integral = loop.ReadDisplay().ErrInt;
    const std::uint32_t per = loop.Period.sinceMs;
    ASSERT_NE(integral, 0.0);

    ASSERT_TRUE(loop.StartRelay(20, 0.5));
    EXPECT_EQ(loop.ReadRelay().State, RelayState::Running) << "shown at once";
    // The first relay tick takes the request 50 as the bias; later set points
    // only move the error (pv is pinned at 50).
    struct Step {
        double sp, out;
    };
    const Step steps[] = {{50, 70},   {52, 70},   {49.5, 70}, {49.4, 30}, {50.5, 30},
                          {50, 30},   {50.6, 70}, {49.3, 30}, {51, 70}};
    for (const Step& st : steps) {
        Tick(st.sp);
        const DisplaySnapshot s = loop.ReadDisplay();
        EXPECT_EQ(s.OuVal, st.out) << "sp " << st.sp;
        EXPECT_EQ(loop.Plant()->GetRequestedLevel(), st.out);
        EXPECT_EQ(s.ErrInt, integral);
        EXPECT_EQ(trends.last, 0);
    }
    EXPECT_EQ(loop.Period.sinceMs, per);
    EXPECT_EQ(loop.ReadRelay().Cycles, 1u) << "down, up, down: one full cycle";

    // A swing past the ends is clamped.
    ASSERT_TRUE(loop.StartRelay(60, 0.5));
    Tick(50);
    EXPECT_EQ(loop.ReadDisplay().OuVal, 100.0);
    Tick(49);
    EXPECT_EQ(loop.ReadDisplay().OuVal, 0.0);

    // Cancelled: at once, and the PID restarts as after "Aplicar".
    loop.CancelRelay();
    RelaySnapshot r = loop.ReadRelay();
    EXPECT_EQ(r.State, RelayState::Idle);
    EXPECT_EQ(texts::RelayMessageText(r), "Ensayo de relé cancelado.");
    EXPECT_EQ(loop.ReadDisplay().ErrInt, 0.0);
    Tick(51);
    const DisplaySnapshot s = loop.ReadDisplay();
    EXPECT_DOUBLE_EQ(s.ErrInt, 0.01);
    EXPECT_DOUBLE_EQ(s.OuVal, 8 + 20 * 0.01 + 0.8 * 100);
    loop.CancelRelay();
    EXPECT_EQ(texts::RelayMessageText(loop.ReadRelay()), "Ensayo de relé cancelado.");

    EXPECT_FALSE(loop.StartRelay(0, 0.5));
    EXPECT_FALSE(loop.StartRelay(100.5, 0.5));
    EXPECT_FALSE(loop.StartRelay(20, -0.1));
    EXPECT_FALSE(loop.StartRelay(20, 100));
    EXPECT_EQ(loop.ReadRelay().State, RelayState::Idle);
}

TEST(LoopRateSetup, MinimumPeriods) {
    struct Row {
        std::uint32_t minPeriod;
        std::uint8_t interval, freq;
        double deltaT;
    };
    const Row rows[] = {{0, 10, 100, 0.01}, {1, 10, 100, 0.01}, {10, 10, 100, 0.01},
                        {15, 15, 67, 1.0 / 67}, {16, 16, 62, 1.0 / 62}, {300, 255, 4, 1.0 / 4}};
    for (const Row& r : rows) {
        ControlLoop loop;
        loop.Setup(r.minPeriod);
        EXPECT_EQ(LoopInterval, r.interval) << r.minPeriod;
        EXPECT_EQ(LoopFreq, r.freq) << r.minPeriod;
        EXPECT_EQ(loop.DeltaT, r.deltaT) << r.minPeriod;
        EXPECT_EQ(loop.HRTimer.Interval, r.interval);
        EXPECT_EQ(loop.HRTimer.Resolution, r.minPeriod);
        EXPECT_FALSE(loop.HRTimer.IsStarted);
    }
    ControlLoop loop;
    loop.Setup();  // back to the service's own figure for the other tests
    EXPECT_EQ(LoopInterval, 10);
}

}  // namespace
}  // namespace corvelan
