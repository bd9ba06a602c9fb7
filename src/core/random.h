#pragma once
// The process-wide uniform generator that serves the plant noise.
#include <cstdint>

namespace corvelan {

// Seeds the generator. Call before the timer thread first steps an element.
void RandomSeed(std::uint64_t seed) noexcept;
// A seed from the clock, for start-up.
std::uint64_t RandomSeedFromClock() noexcept;
// Uniform on [0, 1). Timer thread only once a run has started; no allocation.
double RandomUniform() noexcept;

}  // namespace corvelan
