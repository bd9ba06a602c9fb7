#pragma once
// A run stepped by hand on a simulated clock: no timer, no sleeping, the
// same ticks in the same order on every machine. The headless simulator's
// runs and the tests' go through here.
#include <cstdint>

#include "control/loop.h"
#include "core/clock.h"

namespace corvelan::run {

// A plant outside the program sets the pace of a run: BeforeTick waits for
// tick k's measurement, AfterTick sends the tick's output on. Either
// returning false ends the run there.
class TickPacer {
public:
    virtual bool BeforeTick(std::uint64_t k) = 0;
    virtual bool AfterTick(std::uint64_t k) = 0;

protected:
    ~TickPacer() = default;
};

// Starts a run on loop (as "Activar" does, without the timer), then for
// k = 1 .. ticks calls before(k), advances clock by one period, runs tick k
// and calls after(k); before or after returning false ends the run there (a
// plant outside the program waits in before for its measurement). Returns
// the ticks run. The loop must run on clock's source. The calling thread is
// the timer thread.
template <typename BeforeTick, typename AfterTick>
std::uint64_t StepRun(ControlLoop& loop, ManualClock& clock, std::uint64_t ticks, BeforeTick&& before,
                      AfterTick&& after) {
    loop.ResetRateStatistics();
    loop.HRTimer.IsStarted = true;  // stepped directly, no timer
    loop.Running = true;
    std::uint64_t k = 0;
    while (k < ticks) {
        if (!before(k + 1)) break;
        ++k;
        clock.AdvanceMs(loop.HRTimer.Interval);
        loop.LoopTimerCallback();
        if (!after(k)) break;
    }
    loop.Running = false;
    loop.HRTimer.IsStarted = false;
    return k;
}

// The same without before: every tick runs.
template <typename AfterTick>
std::uint64_t StepRun(ControlLoop& loop, ManualClock& clock, std::uint64_t ticks, AfterTick&& after) {
    return StepRun(loop, clock, ticks, [](std::uint64_t) { return true; }, after);
}

}  // namespace corvelan::run
