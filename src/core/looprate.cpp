#include "looprate.h"

#include <cmath>

#include "hrtimer.h"

namespace corvelan {

std::uint64_t TicksIn(double seconds, std::uint32_t ticksPerSecond) noexcept {
    return static_cast<std::uint64_t>(std::nearbyint(seconds * ticksPerSecond));
}

double SetupLoopRate(std::uint32_t minPeriodMs, THRTimer& timer) {
    LoopFreq = 100;
    LoopInterval = static_cast<std::uint8_t>(std::nearbyint(1.0 / LoopFreq * 1000.0));
    timer.IsStarted = false;
    timer.ID = 0;
    timer.Resolution = minPeriodMs;
    if (timer.Resolution > LoopInterval) {
        // A byte holds at most 255 ms; a coarser service is run at 255 ms
        // rather than at a wrapped (too short) period.
        const std::uint32_t interval = timer.Resolution > 255 ? 255 : timer.Resolution;
        LoopInterval = static_cast<std::uint8_t>(interval);
        LoopFreq = static_cast<std::uint8_t>(std::nearbyint(1000.0 / LoopInterval));
    }
    timer.Interval = LoopInterval;
    TrendBand = 0.01;
    return 1.0 / LoopFreq;
}

}  // namespace corvelan
