#include "core/hrtimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "control/loop.h"

namespace corvelan {
namespace {

struct Probe {
    std::atomic<int> inside{0};
    std::atomic<int> calls{0};
    std::atomic<int> overlaps{0};
};

void SlowCallback(void* user) noexcept {
    auto* p = static_cast<Probe*>(user);
    if (p->inside.fetch_add(1) != 0) p->overlaps.fetch_add(1);
    // Long enough that a stop often lands while a callback is running.
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    p->calls.fetch_add(1);
    p->inside.fetch_sub(1);
}

TEST(PeriodicTimer, StopIsSynchronous) {
    Probe probe;
    for (int round = 0; round < 60; ++round) {
        const std::uint32_t id = TimerSetEvent(1, 1, &SlowCallback, &probe);
        ASSERT_NE(id, 0u);
        std::this_thread::sleep_for(std::chrono::microseconds(500 + 250 * (round % 8)));
        TimerKillEvent(id);
        ASSERT_EQ(probe.inside.load(), 0) << "a callback still running after the stop returned";
        const int calls = probe.calls.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        ASSERT_EQ(probe.calls.load(), calls) << "a callback began after the stop returned";
    }
    EXPECT_EQ(probe.overlaps.load(), 0);
    EXPECT_GT(probe.calls.load(), 0);
}

// Waits, within a generous bound, until the probe has seen more than n calls.
bool CallsPass(const Probe& probe, int n) {
    for (int i = 0; i < 2000 && probe.calls.load() <= n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return probe.calls.load() > n;
}

TEST(PeriodicTimer, RefusesWhatItCannotRunAndIgnoresUnknownIds) {
    Probe probe;
    EXPECT_EQ(TimerSetEvent(0, 1, &SlowCallback, &probe), 0u);
    EXPECT_EQ(TimerSetEvent(10, 1, nullptr, &probe), 0u);
    EXPECT_EQ(probe.calls.load(), 0);

    const std::uint32_t id = TimerSetEvent(1, 1, &SlowCallback, &probe);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(CallsPass(probe, 0));
    // Unknown ids leave the running timer alone.
    TimerKillEvent(0);
    TimerKillEvent(id + 1000);
    EXPECT_TRUE(CallsPass(probe, probe.calls.load())) << "the timer stopped";
    TimerKillEvent(id);
    TimerStats stats;
    ASSERT_TRUE(TimerLastStats(stats));
    EXPECT_EQ(stats.periods, static_cast<std::uint64_t>(probe.calls.load()));
    // Neither a second stop nor an unknown id replaces the last timer's figures.
    TimerKillEvent(id);
    TimerKillEvent(0);
    TimerStats again;
    ASSERT_TRUE(TimerLastStats(again));
    EXPECT_EQ(again.periods, stats.periods);
    EXPECT_EQ(again.maxUs, stats.maxUs);
}

TEST(PeriodicTimer, EnableTwiceStartsOneTimerAndStopTwiceIsHarmless) {
    ControlLoop loop;
    loop.Setup();
    loop.EnableHRTimer(true);
    const std::uint32_t id = loop.HRTimer.ID;
    EXPECT_NE(id, 0u);
    loop.EnableHRTimer(true);
    EXPECT_EQ(loop.HRTimer.ID, id);
    loop.EnableHRTimer(false);
    EXPECT_FALSE(loop.HRTimer.IsStarted);
    EXPECT_EQ(loop.HRTimer.ID, 0u);
    loop.EnableHRTimer(false);
    EXPECT_FALSE(loop.HRTimer.IsStarted);
}

// The real loop on the real timer, started and stopped again and again: the
// elements are freed right after each stop, as the window does at shut-down.
// Each round's ticks are whole and in order, and the last one's write-back
// is done when the stop returns.
TEST(PeriodicTimer, LoopRunsAndStopsCleanly) {
    // Timer thread while the timer runs; read after the stop has joined it.
    struct Recorder final : TickSink, TickObserver {
        int posts = 0;
        std::uint64_t lastK = 0;
        bool inOrder = true;
        TickRecord first{}, last{};
        void OnLoopTick(const TickRecord& r) noexcept override {
            inOrder = inOrder && r.k == lastK + 1;
            if (r.k == 1) first = r;
            last = r;
            lastK = r.k;
        }
        void PostLoopTick(int) noexcept override { ++posts; }
    };
    int ticks = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        Recorder rec;
        ControlLoop loop;
        loop.Setup();
        loop.SetSink(&rec);
        loop.SetTickObserver(&rec);
        loop.CreatePlant();
        loop.CreateSetpointLimiter();
        loop.ApplyTuning(8, 20, 0.8, 400, 100);
        loop.SetpointLimiter()->SetLevel(50);
        loop.ResetRateStatistics();
        loop.EnableHRTimer(true);
        loop.Running = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        loop.EnableHRTimer(false);
        const DisplaySnapshot shown = loop.ReadDisplay();
        loop.FreeSetpointLimiter();
        loop.FreePlant();
        loop.Running = false;

        EXPECT_TRUE(rec.inOrder);
        EXPECT_EQ(rec.posts, static_cast<int>(rec.lastK));
        if (rec.lastK == 0) continue;  // a round the machine gave no tick
        // The default run's first tick: sp 5, pv 0, P 40 + I 1 + D 100 -> 100.
        EXPECT_EQ(rec.first.sp, 5);
        EXPECT_EQ(rec.first.pv, 0);
        EXPECT_EQ(rec.first.out, 100);
        // The limiter closes a tenth of the gap to 50 at each tick.
        EXPECT_NEAR(rec.last.sp, 50 * (1 - std::pow(0.9, static_cast<double>(rec.lastK))), 1e-9);
        EXPECT_EQ(shown.SpVal, rec.last.sp);
        EXPECT_EQ(shown.InVal, rec.last.pv);
        EXPECT_EQ(shown.OuVal, rec.last.out);
        ticks += rec.posts;
    }
    EXPECT_GT(ticks, 0);
}

}  // namespace
}  // namespace corvelan
