#pragma once
// xoshiro256+ seeded through splitmix64: a small generator a caller may own
// (a student's plant drawn from an exercise), and the process-wide one that
// serves the plant noise.
#include <cstdint>

namespace corvelan {

// The same sequence on every platform for a given seed (the standard
// library's distributions are not). No allocation; not shared between
// threads.
class Xoshiro256Plus {
public:
    Xoshiro256Plus() noexcept = default;
    explicit Xoshiro256Plus(std::uint64_t seed) noexcept { Seed(seed); }

    // The four words of state, each the next splitmix64 output from seed.
    void Seed(std::uint64_t seed) noexcept;
    // The next 64 bits.
    std::uint64_t Next() noexcept;
    // Uniform on [0, 1): the top 53 bits of Next() on a 2^-53 grid.
    double Uniform() noexcept;

private:
    std::uint64_t state_[4] = {0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull, 0x94D049BB133111EBull, 1ull};
};

// Seeds the process-wide generator. Call before the timer thread first
// steps an element.
void RandomSeed(std::uint64_t seed) noexcept;
// A seed from the clock, for start-up.
std::uint64_t RandomSeedFromClock() noexcept;
// Uniform on [0, 1) from the process-wide generator. Timer thread only once
// a run has started; no allocation.
double RandomUniform() noexcept;

}  // namespace corvelan
