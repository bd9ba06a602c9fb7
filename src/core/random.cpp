/*
 * Produces repeatable pseudo-random numbers from a 64-bit seed. Seed spreads the seed over four
 * state words through SplitMix, Next advances them, and Uniform scales the result to a double. The
 * Random functions share one generator without a lock.
 */
#include "random.h"

#include <chrono>

namespace corvelan {
namespace {

// Advances x in place, so repeated calls from Seed give four different words, which cannot all be
// zero; an all-zero state would stay zero for good.
std::uint64_t SplitMix(std::uint64_t& x) noexcept {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// k must be 1 to 63: at 0 the right shift would be by 64, which is undefined.
std::uint64_t Rotl(std::uint64_t x, int k) noexcept { return (x << k) | (x >> (64 - k)); }

Xoshiro256Plus global;

}  // namespace

void Xoshiro256Plus::Seed(std::uint64_t seed) noexcept {
    for (auto& s : state_) s = SplitMix(seed);
}

std::uint64_t Xoshiro256Plus::Next() noexcept {
    const std::uint64_t result = state_[0] + state_[3];
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotl(state_[3], 45);
    return result;
}

double Xoshiro256Plus::Uniform() noexcept {
    // The top 53 bits give every double in [0, 1) on a 2^-53 grid.
    return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

void RandomSeed(std::uint64_t seed) noexcept { global.Seed(seed); }

std::uint64_t RandomSeedFromClock() noexcept {
    return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

double RandomUniform() noexcept { return global.Uniform(); }

}  // namespace corvelan
