#pragma once
// The loop's own ultimate points on the single-stage plant, over the plants
// the window offers: the P-only gain at which a 3000 s run of the real loop
// neither grows nor decays over its last two 500 s (bisection), and the
// period of that run. The relay, the frequency analysis and the simulator's
// margins are all held to these.
#include <cstdint>

namespace corvelan::test {

struct LoopUltimatePoint {
    double k;
    std::uint32_t deadTimeMs;
    double ku, puMs;
};

inline constexpr LoopUltimatePoint kLoopUltimatePoints[] = {
    {0.001, 500, 31.72759, 1980.3},   {0.001, 3000, 5.87887, 10840.4}, {0.005, 5000, 1.37897, 13201.6},
    {0.02, 5000, 1.03938, 10974.7},   {0.03, 5000, 1.01856, 10658.6},  {0.045, 3000, 1.02221, 6438.1},
    {0.065, 200, 1.84758, 601.4},     {0.065, 1000, 1.07991, 2292.7},  {0.065, 3000, 1.01093, 6305.5},
    {0.065, 5000, 1.00411, 10306.9},
};

}  // namespace corvelan::test
