#include "core/hrtimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

TEST(PeriodicTimer, RefusesWhatItCannotRun) {
    Probe probe;
    EXPECT_EQ(TimerSetEvent(0, 1, &SlowCallback, &probe), 0u);
    EXPECT_EQ(TimerSetEvent(10, 1, nullptr, &probe), 0u);
    TimerKillEvent(0);       // unknown ids are ignored
    TimerKillEvent(123456);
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
TEST(PeriodicTimer, LoopRunsAndStopsCleanly) {
    struct Counter final : TickSink {
        std::atomic<int> ticks{0};
        void PostLoopTick(int) noexcept override { ticks.fetch_add(1, std::memory_order_relaxed); }
    } counter;
    for (int round = 0; round < 20; ++round) {
        ControlLoop loop;
        loop.Setup();
        loop.SetSink(&counter);
        loop.CreatePlant();
        loop.CreateSetpointLimiter();
        loop.ApplyTuning(8, 20, 0.8, 400, 100);
        loop.SetpointLimiter()->SetLevel(50);
        loop.ResetRateStatistics();
        loop.EnableHRTimer(true);
        loop.Running = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        loop.EnableHRTimer(false);
        loop.FreeSetpointLimiter();
        loop.FreePlant();
        loop.Running = false;
    }
    EXPECT_GT(counter.ticks.load(), 0);
}

}  // namespace
}  // namespace corvelan
