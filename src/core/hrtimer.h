#pragma once
// The periodic loop timer: a dedicated thread that wakes on absolute deadlines
// of the monotonic clock and calls one callback per period, never two at once.
#include <atomic>
#include <cstdint>

namespace corvelan {

// The timer record held by the owner of the loop.
struct THRTimer {
    // Written by the window thread, read by the tick's entry test.
    std::atomic<bool> IsStarted{false};
    std::uint32_t ID = 0;          // 0 when no timer runs
    std::uint32_t Resolution = 0;  // ms, the service's minimum period
    std::uint32_t Interval = 0;    // ms, equal to LoopInterval
};

using TimerCallback = void (*)(void* user) noexcept;

// Achieved figures of one timer, gathered on its thread without allocation.
struct TimerStats {
    std::uint64_t periods = 0;        // callbacks run
    std::uint64_t latePeriods = 0;    // callbacks that began after the next deadline had passed
    std::uint64_t skippedPeriods = 0; // periods dropped by a resynchronisation
    double meanPeriodMs = 0.0;        // from the first to the last callback
    double driftMs = 0.0;             // last callback's start against the ideal clock
    double p50Us = 0.0, p99Us = 0.0, p999Us = 0.0, maxUs = 0.0;  // |period - interval|
    bool realtime = false;            // real-time scheduling was granted
};

// The minimum period in ms that the service supports (0 if unknown).
std::uint32_t TimerGetMinPeriod() noexcept;

// Starts a periodic timer; returns its identifier, or 0 on failure.
// Window thread (or any thread that is not a timer's own).
std::uint32_t TimerSetEvent(std::uint32_t intervalMs, std::uint32_t resolutionMs, TimerCallback callback,
                            void* user) noexcept;

// Stops the timer. Synchronous: on return no callback runs or will begin.
// Must not be called from the timer's own callback. Unknown ids are ignored.
void TimerKillEvent(std::uint32_t id) noexcept;

// The figures of the timer stopped last; false when none has run a period.
bool TimerLastStats(TimerStats& out) noexcept;

// Catch-up bound: a wake-up later than this many periods resynchronises to
// the clock instead of running every missed tick (after a suspend, say).
inline constexpr std::uint32_t kTimerMaxCatchUpMs = 1000;

}  // namespace corvelan
