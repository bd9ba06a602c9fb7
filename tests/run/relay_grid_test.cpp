// The relay's Ku and Pu against the loop's true ultimate point (the P-only
// loop's frequency response, which the margins print and P runs confirm)
// over the plants the trainer offers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include "analysis/frequency.h"
#include "control/loop_harness.h"
#include "run/relayestimate.h"
#include "texts/relaytexts.h"

namespace corvelan {
namespace {

struct Plant {
    int stages;
    double k, gain;
    std::uint32_t deadTimeMs;
};

// The relay as the window starts it (d 20, h 0.5) around the set point, from
// the loop at rest there, until it ends.
RelaySnapshot RunRelay(const Plant& p, double setPoint, double noise = 0, std::uint64_t seed = 1) {
    test::SteppedLoop b(seed);
    TPlant& plant = *b.loop.Plant();
    plant.SetK(p.k);
    EXPECT_TRUE(plant.SetStages(p.stages));
    EXPECT_TRUE(plant.SetGain(p.gain));
    plant.SetNoise(noise);
    // At rest at the set point: every stage there, the input that holds it.
    plant.SetK(1.0);
    plant.SetLevel(setPoint);
    for (int i = 0; i < 8; ++i) plant.Step();
    plant.SetK(p.k);
    plant.SetInput(setPoint / p.gain);
    b.loop.SetpointLimiter()->SetLevel(setPoint);
    b.loop.SetDeadTimeMs(p.deadTimeMs);
    EXPECT_TRUE(b.loop.StartRelay(20, 0.5));
    b.Begin();
    RelaySnapshot r = b.loop.ReadRelay();
    for (int k = 0; k < 6200 && r.State == RelayState::Running; ++k) {
        b.Tick();
        r = b.loop.ReadRelay();
    }
    return run::RelayEstimate(r, 10);
}

analysis::UltimatePoint TrueUltimate(const Plant& p) {
    const std::optional<analysis::UltimatePoint> u =
        analysis::PlantUltimate(analysis::PlantSpec{p.gain, p.k, p.stages, p.deadTimeMs / 10}, 0.01);
    EXPECT_TRUE(u.has_value());
    return u.value_or(analysis::UltimatePoint{});
}

double RelErr(double x, double ref) { return std::fabs(x - ref) / ref; }

// Every stage count, the ends and the middle of K, and dead times from none
// to the line's 5 s, at a gain the default set point allows: within 5 % when
// the experiment ends with a cycle; where three cycles do not fit in its 60 s
// it must say so.
TEST(RelayEstimate, MeetsTheTrueUltimatePointOnEveryLadder) {
    double worst = 0;
    Plant worstPlant{};
    for (int stages = 1; stages <= 4; ++stages) {
        for (double k : {0.001, 0.005, 0.02, 0.065}) {
            for (std::uint32_t dead : {0u, 200u, 1000u, 5000u}) {
                const Plant p{stages, k, 1.0, dead};
                SCOPED_TRACE(testing::Message() << stages << " stages, K " << k << ", " << dead << " ms");
                const analysis::UltimatePoint u = TrueUltimate(p);
                const RelaySnapshot r = RunRelay(p, 50);
                if (r.State != RelayState::Done) {
                    EXPECT_TRUE(r.Outcome == RelayOutcome::TooSlow || r.Outcome == RelayOutcome::Unsteady)
                        << texts::RelayMessageText(r);
                    EXPECT_GT(3 * u.puMs, 30000) << "a cycle of " << u.puMs << " ms fits the 60 s";
                    continue;
                }
                // A cycle of two ticks has no harmonics to tell the stages by;
                // the experiment's own fit holds there.
                if (r.Stages != 0 || u.puMs > 20.5) {
                    EXPECT_EQ(r.Stages, stages);
                }
                EXPECT_LT(RelErr(r.Ku, u.ku), 0.05) << r.Ku << " for " << u.ku;
                EXPECT_LT(RelErr(r.PuMs, u.puMs), 0.05) << r.PuMs << " for " << u.puMs;
                const double err = std::fmax(RelErr(r.Ku, u.ku), RelErr(r.PuMs, u.puMs));
                if (err > worst) {
                    worst = err;
                    worstPlant = p;
                }
            }
        }
    }
    std::printf("worst: %.4f %% at %d stages, K %g, %u ms\n", 100 * worst, worstPlant.stages, worstPlant.k,
                worstPlant.deadTimeMs);
}

}  // namespace
}  // namespace corvelan
