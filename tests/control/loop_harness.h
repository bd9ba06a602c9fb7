#pragma once
// The loop as the control tests drive it: set up as the window does, stepped
// by hand on a simulated clock, with a way to land a command mid-tick; and a
// thread that runs its ticks back to back.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "control/loop.h"
#include "core/clock.h"
#include "core/random.h"

namespace corvelan::test {

// A clock whose counter moves 1 us on every read (so each tick measures
// exactly 1 us) and whose tick count the test advances.
struct SteppingClock {
    std::int64_t ns = 0;
    std::uint32_t ms = 0;
    ClockSource Source() {
        return ClockSource{[](void*) noexcept -> std::int64_t { return 1'000'000'000; },
                           [](void* c) noexcept { return static_cast<SteppingClock*>(c)->ns += 1000; },
                           [](void* c) noexcept { return static_cast<SteppingClock*>(c)->ms; }, this};
    }
};

// The window's start-up on 10 ms ticks: seed, loop state, the plant (K 0.01)
// and the set-point limiter (K 0.1). Nothing runs until Begin.
class SteppedLoop {
public:
    explicit SteppedLoop(std::uint64_t seed = 1) {
        RandomSeed(seed);
        loop.Setup(1);
        loop.CreatePlant();
        loop.CreateSetpointLimiter();
    }
    ~SteppedLoop() { loop.HRTimer.IsStarted = false; }
    SteppedLoop(const SteppedLoop&) = delete;
    SteppedLoop& operator=(const SteppedLoop&) = delete;

    // Run start: statistics and tick numbering reset, the entry test passes.
    void Begin() {
        loop.ResetRateStatistics();
        loop.HRTimer.IsStarted = true;  // stepped directly
        loop.Running = true;
    }
    // One tick, 10 ms after the last.
    void Tick() {
        clock.ms += 10;
        loop.LoopTimerCallback();
    }
    // One tick with action() run once between its snapshot and its write-back.
    template <typename Action>
    void TickWithMidTick(Action action) {
        struct Landing {
            Action* action;
            int calls = 0;
        } landing{&action};
        loop.SetMidTickHook(
            [](void* user) noexcept {
                auto* l = static_cast<Landing*>(user);
                ++l->calls;
                (*l->action)();
            },
            &landing);
        Tick();
        loop.SetMidTickHook(nullptr, nullptr);
        ASSERT_EQ(landing.calls, 1) << "the command must land inside the tick";
    }
    // The plant rests at pv and ignores the controller (K 0).
    void PinPlant(double pv) {
        TPlant* plant = loop.Plant();
        plant->SetK(1.0);
        plant->SetLevel(pv);
        plant->Step();
        plant->SetK(0.0);
    }

    SteppingClock clock;
    ClockSource source = clock.Source();
    ControlLoop loop{&source};
};

// Runs the loop's ticks back to back on its own thread until destroyed.
class TickDriver {
public:
    explicit TickDriver(ControlLoop& loop)
        : thread_([this, &loop] {
              while (!stop_.load(std::memory_order_relaxed)) loop.LoopTimerCallback();
          }) {}
    ~TickDriver() {
        stop_.store(true, std::memory_order_relaxed);
        thread_.join();
    }
    TickDriver(const TickDriver&) = delete;
    TickDriver& operator=(const TickDriver&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace corvelan::test
