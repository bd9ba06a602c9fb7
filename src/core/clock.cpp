/*
 * Lets simulated time stand in for the system's: a ManualClock is reached through plain function
 * pointers whose ctx is the clock itself, and a Stopwatch binds to whichever source it was given.
 */
#include "clock.h"

namespace corvelan {
namespace {

std::int64_t ManualFrequency(void*) noexcept { return 1'000'000'000; }
std::int64_t ManualCounter(void* ctx) noexcept { return static_cast<ManualClock*>(ctx)->Ns(); }

}  // namespace

void ManualClock::SetTickCount(std::uint32_t ms) noexcept {
    // Unsigned wrap-around makes any start value work: at 5 ms, setting 2 stores 4294967293, and 5
    // plus that reads 2 again. The nanosecond counter does not move.
    tickBase_ = ms - static_cast<std::uint32_t>(ns_ / 1'000'000);
}

ClockSource ManualClock::Source() noexcept {
    return ClockSource{
        &ManualFrequency, &ManualCounter,
        [](void* ctx) noexcept {
            auto* self = static_cast<ManualClock*>(ctx);
            return static_cast<std::uint32_t>(self->ns_ / 1'000'000) + self->tickBase_;
        },
        this};
}

void Stopwatch::StopwatchInit() noexcept {
    // StopwatchStart and StopwatchStop do nothing until this has run and found a nonzero
    // frequency.
    if (clock == nullptr) clock = &SystemClock();
    frequency = clock->CounterFrequency(clock->ctx);
    available = frequency != 0;
}

}  // namespace corvelan
