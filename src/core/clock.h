#pragma once
// The clocks the loop reads: a high-resolution counter for the stopwatch and
// a millisecond tick count that wraps at 32 bits. Both are injectable so that
// a deterministic run reads simulated time instead of the system's.
#include <cstdint>

namespace corvelan {

struct ClockSource {
    // Counts per second of Counter(); 0 when there is no counter.
    std::int64_t (*CounterFrequency)(void* ctx) noexcept;
    std::int64_t (*Counter)(void* ctx) noexcept;
    // Milliseconds since some fixed point, wrapping at 2^32.
    std::uint32_t (*TickCount)(void* ctx) noexcept;
    void* ctx;
};

// The system's monotonic clock (nanosecond counter, millisecond tick count).
const ClockSource& SystemClock() noexcept;

// A clock that moves only when told to; for deterministic runs and tests.
// Not thread-safe: advance it from the thread that runs the ticks.
class ManualClock {
public:
    void AdvanceNs(std::int64_t ns) noexcept { ns_ += ns; }
    void AdvanceMs(std::int64_t ms) noexcept { ns_ += ms * 1'000'000; }
    void SetTickCount(std::uint32_t ms) noexcept;
    std::int64_t Ns() const noexcept { return ns_; }
    ClockSource Source() noexcept;

private:
    std::int64_t ns_ = 0;
    std::uint32_t tickBase_ = 0;
};

// Stopwatch on a ClockSource's counter. Its state after StopwatchInit is used
// by one thread (the timer thread) alone.
struct Stopwatch {
    const ClockSource* clock = nullptr;  // nullptr: SystemClock()
    bool available = false;
    std::int64_t frequency = 0;
    std::int64_t startCount = 0;
    std::int64_t stopCount = 0;
    double StopwatchMs = 0.0;  // ms, length of the last measured interval

    void StopwatchInit() noexcept;
    void StopwatchStart() noexcept {
        if (available) startCount = clock->Counter(clock->ctx);
    }
    void StopwatchStop() noexcept {
        if (!available) return;
        stopCount = clock->Counter(clock->ctx);
        StopwatchMs = static_cast<double>(stopCount - startCount) / static_cast<double>(frequency) * 1000.0;
    }
};

}  // namespace corvelan
