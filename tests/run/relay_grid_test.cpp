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
    TCapac& limiter = *b.loop.SetpointLimiter();
    const double limiterK = limiter.GetK();
    limiter.SetK(1.0);
    limiter.SetLevel(setPoint);
    limiter.Update();
    limiter.SetK(limiterK);
    b.loop.SetDeadTimeMs(p.deadTimeMs);
    EXPECT_TRUE(b.loop.StartRelay(20, 0.5));
    b.Begin();
    RelaySnapshot r = b.loop.ReadRelay();
    for (int k = 0; k < 18200 && r.State == RelayState::Running; ++k) {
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

// The whole range the trainer offers: 1 to 4 stages, K 0.001 to 0.065, gain
// 0.1 to 10, dead time 0 to 5 s, from rest at the set point. Each run gives
// Ku and Pu within 5 %, or is refused at once (a level no output reaches),
// or gives up saying truly that three of its cycles need longer than it ran.
TEST(RelayEstimate, MeetsTheTrueUltimatePointOrSaysWhyOnEveryPlant) {
    double worst = 0;
    int done = 0, refused = 0, slow = 0;
    for (int stages = 1; stages <= 4; ++stages) {
        for (double k : {0.001, 0.005, 0.02, 0.065}) {
            for (double gain : {0.1, 0.3, 0.6, 1.0, 1.5, 2.0, 5.0, 10.0}) {
                for (std::uint32_t dead : {0u, 200u, 1000u, 5000u}) {
                    const Plant p{stages, k, gain, dead};
                    SCOPED_TRACE(testing::Message() << stages << " stages, K " << k << ", gain " << gain << ", "
                                                    << dead << " ms");
                    if (RelayReachRefusal(gain, 0, 20, 0.5, 50)) {
                        ++refused;
                        continue;
                    }
                    const analysis::UltimatePoint u = TrueUltimate(p);
                    const RelaySnapshot r = RunRelay(p, 50);
                    if (r.State != RelayState::Done) {
                        ASSERT_EQ(r.Outcome, RelayOutcome::TooSlow) << texts::RelayMessageText(r);
                        EXPECT_GT(r.NeededMs, r.RunMs) << texts::RelayMessageText(r);
                        ++slow;
                        continue;
                    }
                    ++done;
                    EXPECT_LT(RelErr(r.Ku, u.ku), 0.05) << r.Ku << " for " << u.ku;
                    EXPECT_LT(RelErr(r.PuMs, u.puMs), 0.05) << r.PuMs << " for " << u.puMs;
                    worst = std::fmax(worst, std::fmax(RelErr(r.Ku, u.ku), RelErr(r.PuMs, u.puMs)));
                }
            }
        }
    }
    std::printf("every plant: %d done (worst %.4f %%), %d refused at the start, %d too slow\n", done, 100 * worst,
                refused, slow);
    EXPECT_GT(done, 300);
}

// Gains the default set point allows only once the relay has moved its
// centre (above about 1.5, and below 1 - 0.5 / 50 x 20), and gains no output
// allows, which the start refuses with the level it cannot reach.
TEST(RelayEstimate, MovesItsCentreForAProcessGainOrSaysTheLevelCannotReachTheBand) {
    double worst = 0;
    for (int stages : {1, 2, 4}) {
        for (double gain : {0.6, 0.8, 1.5, 2.0, 5.0, 10.0}) {
            for (std::uint32_t dead : {0u, 1000u}) {
                const Plant p{stages, 0.02, gain, dead};
                SCOPED_TRACE(testing::Message() << stages << " stages, gain " << gain << ", " << dead << " ms");
                ASSERT_FALSE(RelayReachRefusal(gain, 0, 20, 0.5, 50).has_value());
                const analysis::UltimatePoint u = TrueUltimate(p);
                const RelaySnapshot r = RunRelay(p, 50);
                ASSERT_EQ(r.State, RelayState::Done) << texts::RelayMessageText(r);
                EXPECT_LT(RelErr(r.Ku, u.ku), 0.05) << r.Ku << " for " << u.ku;
                EXPECT_LT(RelErr(r.PuMs, u.puMs), 0.05) << r.PuMs << " for " << u.puMs;
                worst = std::fmax(worst, std::fmax(RelErr(r.Ku, u.ku), RelErr(r.PuMs, u.puMs)));
            }
        }
    }
    std::printf("worst with a gain: %.4f %%\n", 100 * worst);

    const std::optional<RelayRefusal> low = RelayReachRefusal(0.4, 0, 20, 0.5, 50);
    ASSERT_TRUE(low.has_value());
    EXPECT_EQ(texts::RelayRefusalText(*low),
              "El relé no puede hacer oscilar el proceso alrededor de un Set Point de 50.0 %: con esta salida (100 %) "
              "el nivel no llega a 50.5 %. Baje el Set Point.");
    // A load of -60 % keeps a gain-2 plant's level at 0 for outputs up to 60 %,
    // and one of 30 % keeps it above 60 % at an output of 0.
    EXPECT_FALSE(RelayReachRefusal(2, -60, 20, 0.5, 50).has_value());
    const std::optional<RelayRefusal> high = RelayReachRefusal(2, 30, 20, 0.5, 50);
    ASSERT_TRUE(high.has_value());
    EXPECT_EQ(texts::RelayRefusalText(*high),
              "El relé no puede hacer oscilar el proceso alrededor de un Set Point de 50.0 %: con esta salida (0 %) el "
              "nivel no llega a 49.5 %. Suba el Set Point.");
    // A gain of 0.1 makes a swing of 3 % a level's swing of 0.3 %, inside a
    // band of 0.5 %: it is the gain that stops the relay, and d or h that
    // could make up for it.
    const std::optional<RelayRefusal> narrow = RelayReachRefusal(0.1, 0, 3, 0.5, 5);
    ASSERT_TRUE(narrow.has_value());
    EXPECT_EQ(texts::RelayRefusalText(*narrow),
              "El relé no puede hacer oscilar el proceso: con la ganancia del proceso (0.1), el salto d (3.0 %) mueve "
              "el nivel como mucho ±0.3 %, sin salir de la banda ±h (0.5 %). Aumente d por encima de 5.0 % o reduzca "
              "h por debajo de 0.3 %.");
    EXPECT_FALSE(RelayReachRefusal(0.1, 0, 5.01, 0.5, 5).has_value());
    // A swing equal to h does not leave the band either.
    EXPECT_EQ(RelayReachRefusal(0.5, 0, 1, 0.5, 20).value_or(RelayRefusal{}).kind, RelayRefusal::Kind::GainWithinBand);
    EXPECT_FALSE(RelayReachRefusal(0.5, 0, 1, 0.49, 20).has_value());
}

// Without the start's check (the window's set point moved, a load changed),
// a centre already at the end of the output's range ends the experiment as
// soon as the level is seen at rest short of the band, with the reason.
TEST(RelayEstimate, GivesUpWithTheLevelItCannotReach) {
    RelaySnapshot s;
    s.State = RelayState::GaveUp;
    s.Outcome = RelayOutcome::LevelShort;
    s.ShortEdge = 50.5;
    s.ShortOutput = 100;
    EXPECT_EQ(texts::RelayMessageText(s),
              "El relé no puede hacer oscilar el proceso: con esta salida (100.0 %) el nivel no llega a 50.5 %, y la "
              "salida no sube de 100 %. Baje el Set Point.");
    // A gain of 0.4 around 50 %: the centre moves up by d twice to 90 %, where
    // the output of 100 % still leaves the level at 40 %.
    const RelaySnapshot r = RunRelay(Plant{1, 0.02, 0.4, 0}, 50);
    EXPECT_EQ(r.State, RelayState::GaveUp);
    EXPECT_EQ(r.Outcome, RelayOutcome::LevelShort) << texts::RelayMessageText(r);
    EXPECT_NEAR(r.ShortEdge, 50.5, 1e-9);
}

// With noise 2 on the last stage the figures stay within 5 % on the ladders
// (the figures of each plant are printed for the manual).
TEST(RelayEstimate, HoldsWithNoise) {
    for (const Plant& p : {Plant{2, 0.02, 1, 0}, Plant{2, 0.065, 1, 200}, Plant{3, 0.02, 1, 200},
                           Plant{4, 0.065, 1, 1000}, Plant{3, 0.065, 2, 0}}) {
        const analysis::UltimatePoint u = TrueUltimate(p);
        for (std::uint64_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << p.stages << " stages, K " << p.k << ", gain " << p.gain << ", "
                                            << p.deadTimeMs << " ms, seed " << seed);
            const RelaySnapshot r = RunRelay(p, 50, 2, seed);
            ASSERT_EQ(r.State, RelayState::Done) << texts::RelayMessageText(r);
            std::printf("noise 2: %d stages, K %g, gain %g, %u ms, seed %u: Ku %+.2f %%, Pu %+.2f %%, stages %d\n",
                        p.stages, p.k, p.gain, p.deadTimeMs, static_cast<unsigned>(seed),
                        100 * (r.Ku / u.ku - 1), 100 * (r.PuMs / u.puMs - 1), r.Stages);
            EXPECT_LT(RelErr(r.Ku, u.ku), 0.05) << r.Ku << " for " << u.ku;
            EXPECT_LT(RelErr(r.PuMs, u.puMs), 0.05) << r.PuMs << " for " << u.puMs;
        }
    }
}

}  // namespace
}  // namespace corvelan
