#include "random.h"

#include <chrono>

namespace corvelan {
namespace {

// xoshiro256+ seeded through splitmix64: fast, no allocation, and the same
// sequence on every platform for a given seed (std::uniform_real_distribution
// is not).
std::uint64_t state[4] = {0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull, 0x94D049BB133111EBull, 1ull};

std::uint64_t SplitMix(std::uint64_t& x) noexcept {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t Rotl(std::uint64_t x, int k) noexcept { return (x << k) | (x >> (64 - k)); }

}  // namespace

void RandomSeed(std::uint64_t seed) noexcept {
    for (auto& s : state) s = SplitMix(seed);
}

std::uint64_t RandomSeedFromClock() noexcept {
    return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

double RandomUniform() noexcept {
    const std::uint64_t result = state[0] + state[3];
    const std::uint64_t t = state[1] << 17;
    state[2] ^= state[0];
    state[3] ^= state[1];
    state[1] ^= state[2];
    state[0] ^= state[3];
    state[2] ^= t;
    state[3] = Rotl(state[3], 45);
    // The top 53 bits give every double in [0, 1) on a 2^-53 grid.
    return static_cast<double>(result >> 11) * 0x1.0p-53;
}

}  // namespace corvelan
