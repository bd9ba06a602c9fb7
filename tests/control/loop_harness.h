#pragma once
// The loop as the control tests drive it: set up as the window does, stepped
// by hand on a simulated clock, with a way to land a command mid-tick; and a
// thread that runs its ticks back to back.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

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

// Records pv every tick.
struct PvLog final : TickObserver {
    std::vector<double> pv;
    void OnLoopTick(const TickRecord& r) noexcept override { pv.push_back(r.pv); }
};

// A P-only run at gain kp around the set point 50 (the limiter open) on a
// ladder of stages of K k with the given dead time, every stage started 0.1
// above the loop's equilibrium and the dead-time line at it; the measured
// deviation from the equilibrium, tick by tick.
inline std::vector<double> POnlyDeviation(int stages, double k, std::uint32_t deadTimeMs, double kp, int ticks) {
    SteppedLoop b;
    b.loop.SetDeadTimeMs(deadTimeMs);
    TCapac* limiter = b.loop.SetpointLimiter();
    limiter->SetK(1.0);
    limiter->SetLevel(50);
    limiter->Update();
    const double equilibrium = 50 * kp / (1 + kp);
    TPlant* plant = b.loop.Plant();
    plant->SetK(1.0);
    plant->SetLevel(equilibrium + 0.1);
    plant->Step();
    plant->SetStages(stages);  // the new stages start at the first one's level
    plant->SetK(k);
    plant->SetLevel(equilibrium);  // and so is the dead-time line, from the first tick
    b.loop.ApplyTuning(kp, 0, 0, 0, 0);
    PvLog log;
    log.pv.reserve(static_cast<std::size_t>(ticks));
    b.loop.SetTickObserver(&log);
    b.Begin();
    for (int i = 0; i < ticks; ++i) b.Tick();
    for (double& v : log.pv) v -= equilibrium;
    return log.pv;
}

inline double MaxAbs(const std::vector<double>& v, std::size_t from, std::size_t to) {
    double m = 0;
    for (std::size_t i = from; i < to; ++i) m = std::fmax(m, std::fabs(v[i]));
    return m;
}

// The mean period in ms (10 ms ticks) of a deviation's rising zero
// crossings from index from on, each interpolated within its tick; 0 with
// fewer than two.
inline double CrossingPeriodMs(const std::vector<double>& dev, std::size_t from) {
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = from; i < dev.size(); ++i) {
        if (dev[i - 1] < 0 && dev[i] >= 0) {
            const double t = (static_cast<double>(i) - 1 + dev[i - 1] / (dev[i - 1] - dev[i])) * 10;
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings > 1 ? (last - first) / (crossings - 1) : 0;
}

}  // namespace corvelan::test
