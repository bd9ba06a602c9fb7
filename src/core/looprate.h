#pragma once
// Loop-rate values, fixed once at start-up and read by every layer.
#include <cstdint>

namespace corvelan {

struct THRTimer;

// Dead band of an RC step, of the error in the period measurement, and of the
// plant's K limits. Never changes.
inline constexpr double LevelEpsilon = 0.000001;

// Loop frequency in Hz. Written by SetupLoopRate before any element is stepped.
inline std::uint8_t LoopFreq = 100;
// Loop period in ms; the timer period.
inline std::uint8_t LoopInterval = 10;
// Dead band of the trend code.
inline double TrendBand = 0.01;

// Whole ticks in a time at a rate: round(seconds x ticksPerSecond), ties to
// even. Exercises count on the nominal 100 per second.
std::uint64_t TicksIn(double seconds, std::uint32_t ticksPerSecond) noexcept;

// Window thread, once at start-up: derives LoopFreq/LoopInterval from the
// nominal 100 Hz and the timer service's minimum period (ms, 0 when unknown),
// fills the timer record and returns DeltaT in seconds.
double SetupLoopRate(std::uint32_t minPeriodMs, THRTimer& timer);

}  // namespace corvelan
