#pragma once
// A run stepped by hand on a simulated clock: no timer, no sleeping, the
// same ticks in the same order on every machine. The headless simulator's
// runs and the tests' go through here.
#include <cstdint>

#include "control/loop.h"
#include "core/clock.h"

namespace corvelan::run {

// Starts a run on loop (as "Activar" does, without the timer), then for
// k = 1 .. ticks advances clock by one period, runs tick k and calls
// after(k); after returning false ends the run there. Returns the ticks run.
// The loop must run on clock's source. The calling thread is the timer thread.
template <typename AfterTick>
std::uint64_t StepRun(ControlLoop& loop, ManualClock& clock, std::uint64_t ticks, AfterTick&& after) {
    loop.ResetRateStatistics();
    loop.HRTimer.IsStarted = true;  // stepped directly, no timer
    loop.Running = true;
    std::uint64_t k = 0;
    while (k < ticks) {
        ++k;
        clock.AdvanceMs(loop.HRTimer.Interval);
        loop.LoopTimerCallback();
        if (!after(k)) break;
    }
    loop.Running = false;
    loop.HRTimer.IsStarted = false;
    return k;
}

}  // namespace corvelan::run
