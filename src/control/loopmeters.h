#pragma once
// The tick's small mechanisms beside its control law, each a value the loop
// holds: the plant's dead-time line, the error's period, the trend of the
// controller's sum, the one-second rate statistics and the relay's command
// channel. None locks; the loop says which thread owns each.
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/looprate.h"

namespace corvelan {

// The plant's transport delay: 0 to 5000 ms, whole ticks. The loop never runs
// faster than its nominal 100 Hz, so 500 slots hold the longest delay.
inline constexpr std::uint32_t MaxDeadTimeMs = 5000;
inline constexpr std::size_t DelayLineCapacity = MaxDeadTimeMs / 10;

// The output on its way to the plant, one slot a tick.
class DeadTimeLine {
public:
    // The next Pass fills the line anew (a run's start).
    void MarkUnfilled() noexcept { length_ = kUnfilled; }
    // What leaves a line of ticks slots (at most DelayLineCapacity) as in
    // enters it; in itself without a slot. A new length, or an unfilled line,
    // starts full of refill.
    double Pass(double in, std::uint32_t ticks, double refill) noexcept {
        if (ticks != length_) Fill(ticks, refill);
        if (ticks == 0) return in;
        const double out = line_[pos_];
        line_[pos_] = in;
        if (++pos_ == ticks) pos_ = 0;
        return out;
    }

private:
    void Fill(std::uint32_t ticks, double level) noexcept {
        length_ = ticks;
        pos_ = 0;
        for (std::uint32_t i = 0; i < ticks; ++i) line_[i] = level;
    }
    static constexpr std::uint32_t kUnfilled = 0xFFFFFFFFu;
    std::array<double, DelayLineCapacity> line_{};
    std::uint32_t length_ = kUnfilled;
    std::uint32_t pos_ = 0;
};

// The period of the error's oscillation: the time between two rising
// crossings of the dead band LevelEpsilon.
struct ErrorPeriod {
    bool rising = false;        // the error last left the band upwards
    std::uint32_t sinceMs = 0;  // since the last rising crossing
    std::uint32_t lastMs = 0;   // the last period measured
    // After an automatic tick of intervalMs with error e.
    void Step(double e, std::uint32_t intervalMs) noexcept {
        sinceMs = sinceMs + intervalMs;
        if (e > LevelEpsilon) {
            if (!rising) {
                rising = true;
                lastMs = sinceMs;
                sinceMs = 0;
            }
        } else if (e < -LevelEpsilon && rising) {
            rising = false;
        }
    }
};

// The trend of the controller's sum u from one automatic tick to the next.
struct TrendMeter {
    double lastU = 0;  // u of the last automatic tick
    // +1 or -1 where u moved past band since the last tick, else 0.
    int Step(double u, double band) noexcept {
        const int trend = u > lastU + band ? 1 : u < lastU - band ? -1 : 0;
        lastU = u;
        return trend;
    }
};

// Ticks counted and their durations summed over a window of at least 1000 ms
// of the tick count; the tick that closes a window opens the next.
struct RateMeter {
    std::uint32_t windowStartMs = 0;
    std::uint32_t ticks = 0;
    double sumUs = 0;

    void Start(std::uint32_t nowMs) noexcept {
        windowStartMs = nowMs;
        ticks = 0;
        sumUs = 0;
    }
    // After a tick that took tickUs. True when it closed the window, with the
    // window's ticks and their mean duration (0 with nothing timed).
    bool Tick(const ClockSource& clock, double tickUs, std::uint32_t& closedTicks, double& meanUs) noexcept {
        const std::uint32_t now = clock.TickCount(clock.ctx);
        if (now - windowStartMs < 1000) {
            ++ticks;
            sumUs = sumUs + tickUs;
            return false;
        }
        windowStartMs = clock.TickCount(clock.ctx);
        closedTicks = ticks;
        meanUs = ticks != 0 ? sumUs / ticks : 0.0;
        ticks = 1;
        sumUs = 0;
        return true;
    }
};

// The window's relay commands, numbered, so that the tick takes each once.
struct RelayCommand {
    bool start = false;  // false: cancel
    double d = 0, h = 0;
};
struct RelayChannel {
    std::uint32_t posted = 0;
    RelayCommand last;
    void Post(const RelayCommand& command) noexcept {
        ++posted;
        last = command;
    }
};

}  // namespace corvelan
