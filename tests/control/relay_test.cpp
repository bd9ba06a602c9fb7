#include "control/relay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <numbers>
#include <vector>

#include "control/loop.h"
#include "core/random.h"
#include "loop_harness.h"
#include "support/decimal_separator.h"
#include "support/ultimate_points.h"
#include "texts/relaytexts.h"

namespace corvelan {
namespace {

constexpr double PlantK = 0.01;  // the default plant


// The loop as the window sets it up (set point 50 through the limiter, the
// default plant and tuning), stepped on a simulated clock.
class Bench : public test::SteppedLoop {
public:
    explicit Bench(std::uint32_t deadTimeMs, double noise = 0, std::uint64_t seed = 1, double plantK = PlantK,
                   double setPoint = 50)
        : SteppedLoop(seed) {
        loop.Plant()->SetK(plantK);
        loop.Plant()->SetNoise(noise);
        loop.SetpointLimiter()->SetLevel(setPoint);
        loop.ApplyTuning(8, 20, 0.8, 400, 100);
        loop.SetDeadTimeMs(deadTimeMs);
    }
};

// A P-only run on the default plant with the given dead time.
std::vector<double> RunPOnly(std::uint32_t deadTimeMs, double kp, int ticks) {
    return test::POnlyDeviation(1, PlantK, deadTimeMs, kp, ticks);
}

using test::MaxAbs;

struct Ultimate {
    double ku, puMs;
};

// The loop's own ultimate gain and period: the smallest Kp whose P-only run
// neither grows nor decays (bisection on 200 s runs), and the period of that
// run's oscillation.
Ultimate TrueUltimate(std::uint32_t deadTimeMs) {
    constexpr int Ticks = 20000;
    double lo = 0.5, hi = 50;
    for (int i = 0; i < 16; ++i) {
        const double kp = std::sqrt(lo * hi);
        const std::vector<double> dev = RunPOnly(deadTimeMs, kp, Ticks);
        // Past 1 the output has clipped, and a clipped swing no longer grows.
        const bool grows = MaxAbs(dev, 0, Ticks) > 1 || MaxAbs(dev, 16000, Ticks) > MaxAbs(dev, 2000, 6000);
        (grows ? hi : lo) = kp;
    }
    const double ku = std::sqrt(lo * hi);
    const std::vector<double> dev = RunPOnly(deadTimeMs, ku, Ticks);
    return Ultimate{ku, test::CrossingPeriodMs(dev, 2001)};
}

RelaySnapshot RunRelay(std::uint32_t deadTimeMs, double noise, std::uint64_t seed, double d = 20, double h = 0.5,
                       double plantK = PlantK, double setPoint = 50) {
    Bench b(deadTimeMs, noise, seed, plantK, setPoint);
    EXPECT_TRUE(b.loop.StartRelay(d, h));
    b.Begin();
    RelaySnapshot r = b.loop.ReadRelay();
    for (int k = 0; k < 7000 && r.State == RelayState::Running; ++k) {
        b.Tick();
        r = b.loop.ReadRelay();
    }
    return r;
}

double RelErr(double estimate, double truth) { return std::fabs(estimate / truth - 1); }

TEST(RelayAutoTune, EstimatesTheLoopsUltimateGainAndPeriod) {
    const double tauMs = -10 / std::log(1 - PlantK);  // the lag's time constant as sampled
    std::printf("dead_ms noise  true_ku  true_pu |      ku      pu   ku_df  pu_last | err_ku  err_pu  err_kudf err_pulast\n");
    for (std::uint32_t deadTimeMs : {100u, 200u, 500u, 1000u}) {
        const Ultimate truth = TrueUltimate(deadTimeMs);
        ASSERT_GT(truth.puMs, 0) << deadTimeMs;

        // The sampled model of the plant itself has the same ultimate point:
        // the sampling is accounted for.
        double ku = 0, pu = 0;
        ASSERT_TRUE(SampledLoopUltimate(tauMs, deadTimeMs, 10, ku, pu));
        EXPECT_LT(RelErr(ku, truth.ku), 0.002) << deadTimeMs;
        EXPECT_LT(RelErr(pu, truth.puMs), 0.002) << deadTimeMs;

        struct Run {
            double noise;
            std::uint64_t seed;
            double tolerance;
        };
        for (const Run run : {Run{0, 1, 0.05}, Run{2, 1, 0.10}, Run{2, 2, 0.10}, Run{2, 3, 0.10}}) {
            const RelaySnapshot r = RunRelay(deadTimeMs, run.noise, run.seed);
            ASSERT_EQ(r.State, RelayState::Done) << deadTimeMs << " ms, noise " << run.noise << ": " << texts::RelayMessageText(r);
            EXPECT_GE(r.Cycles, RelayExperiment::MinCycles);
            EXPECT_LT(RelErr(r.Ku, truth.ku), run.tolerance) << deadTimeMs << " ms, noise " << run.noise;
            EXPECT_LT(RelErr(r.PuMs, truth.puMs), run.tolerance) << deadTimeMs << " ms, noise " << run.noise;
            EXPECT_NEAR(r.KuDf, 4 * 20 / (std::numbers::pi * std::sqrt(r.Amplitude * r.Amplitude - 0.25)), 1e-9);
            EXPECT_EQ(texts::RelayMessageText(r), "Ensayo de relé terminado: ciclo estable.");
            std::printf("%7u %5g %8.4f %8.1f | %7.4f %7.1f %7.4f %7.1f | %+.4f %+.4f %+.4f %+.4f\n", deadTimeMs,
                        run.noise, truth.ku, truth.puMs, r.Ku, r.PuMs, r.KuDf, r.PeriodMs, r.Ku / truth.ku - 1,
                        r.PuMs / truth.puMs - 1, r.KuDf / truth.ku - 1, r.PeriodMs / truth.puMs - 1);
        }
    }
}

// Over the plants the window offers, K 0.001 to 0.065 and dead times up to
// 5 s, the estimate meets the loop's own ultimate point. Where the dead time
// is many time constants, the level waits at the output for most of each half
// cycle: within the plant's dead band of it without noise, wandering about it
// with noise. How near a peak comes to the output then says nothing of the
// delay; an estimate that read the delay from it came out 1.7 % high without
// noise, and 16 to 27 % high with noise 2 (the describing function's figure).
TEST(RelayAutoTune, MeetsTheLoopAcrossThePlantRange) {
    using Plant = test::LoopUltimatePoint;
    for (const Plant& p : test::kLoopUltimatePoints) {
        const RelaySnapshot r = RunRelay(p.deadTimeMs, 0, 1, 20, 0.5, p.k);
        ASSERT_EQ(r.State, RelayState::Done) << p.k << ", " << p.deadTimeMs << " ms: " << texts::RelayMessageText(r);
        EXPECT_EQ(texts::RelayMessageText(r), "Ensayo de relé terminado: ciclo estable.");
        EXPECT_LT(RelErr(r.Ku, p.ku), 1e-4) << p.k << ", " << p.deadTimeMs << " ms: Ku " << r.Ku;
        EXPECT_LT(RelErr(r.PuMs, p.puMs), 1e-4) << p.k << ", " << p.deadTimeMs << " ms: Pu " << r.PuMs;
        // The model is the plant itself: its lag as sampled, its dead time.
        EXPECT_LT(RelErr(r.TauMs, -10 / std::log(1 - p.k)), 1e-4) << p.k << ", " << p.deadTimeMs << " ms";
        EXPECT_NEAR(r.DelayMs, p.deadTimeMs, 0.01) << p.k << ", " << p.deadTimeMs << " ms";
    }
    const Plant noisy[] = {
        {0.02, 3000, 1.09580, 6940.7},
        {0.045, 5000, 1.00851, 10442.0},
        {0.065, 2000, 1.02332, 4303.1},
    };
    for (const Plant& p : noisy) {
        for (std::uint64_t seed : {1u, 2u, 3u}) {
            const RelaySnapshot r = RunRelay(p.deadTimeMs, 2, seed, 20, 0.5, p.k);
            ASSERT_EQ(r.State, RelayState::Done) << p.k << ", " << p.deadTimeMs << " ms, seed " << seed;
            EXPECT_EQ(texts::RelayMessageText(r), "Ensayo de relé terminado: ciclo estable.") << "a model, not the describing function";
            EXPECT_LT(RelErr(r.Ku, p.ku), 0.01) << p.k << ", " << p.deadTimeMs << " ms, seed " << seed;
            EXPECT_LT(RelErr(r.PuMs, p.puMs), 0.01) << p.k << ", " << p.deadTimeMs << " ms, seed " << seed;
        }
    }
}

// A swing clipped at 0 or 100 % on one side still cycles, unevenly, and the
// model allows for the uneven outputs: the same loop, the same Ku and Pu.
TEST(RelayAutoTune, ASwingClippedOnOneSideGivesTheSameEstimate) {
    for (double setPoint : {0.6, 5.0, 95.0, 99.4}) {
        const RelaySnapshot r = RunRelay(200, 0, 1, 20, 0.5, PlantK, setPoint);
        ASSERT_EQ(r.State, RelayState::Done) << setPoint << ": " << texts::RelayMessageText(r);
        EXPECT_LT(RelErr(r.Ku, 8.27018), 1e-4) << setPoint;
        EXPECT_LT(RelErr(r.PuMs, 761.3), 1e-4) << setPoint;
    }
}

// A plant with a process gain: the cycle's mean gives g, and the model's T
// and L are the plant's own; Ku is the unit-gain lag's over g, Pu the lag's.
// Each set point lets the swing carry g times the output past both edges of
// the band. A gain within 1 % of 1 is taken as 1, the fit of a plant without
// a gain, figure for figure.
TEST(RelayAutoTune, IdentifiesTheProcessGain) {
    struct Case {
        double gain, setPoint, k;
        std::uint32_t deadTimeMs;
        double reportedGain;
    };
    const Case cases[] = {
        {0.2, 4, 0.01, 200, 0.2},    {0.5, 10, 0.065, 0, 0.5},  {0.5, 10, 0.01, 2000, 0.5},
        {1.3, 50, 0.065, 200, 1.3},  {2.5, 20, 0.01, 0, 2.5},    {2.5, 20, 0.065, 2000, 2.5},
        {1.005, 50, 0.01, 200, 1.0}, {0.995, 50, 0.01, 500, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "g " << c.gain << ", K " << c.k << ", " << c.deadTimeMs << " ms");
        Bench b(c.deadTimeMs, 0, 1, c.k, c.setPoint);
        ASSERT_TRUE(b.loop.Plant()->SetGain(c.gain));
        ASSERT_TRUE(b.loop.StartRelay(20, 0.5));
        b.Begin();
        RelaySnapshot r = b.loop.ReadRelay();
        for (int k = 0; k < 7000 && r.State == RelayState::Running; ++k) {
            b.Tick();
            r = b.loop.ReadRelay();
        }
        ASSERT_EQ(r.State, RelayState::Done) << texts::RelayMessageText(r);
        EXPECT_NEAR(r.Gain, c.reportedGain, 1e-5 * c.reportedGain);
        const double tauMs = -10 / std::log(1 - c.k);
        double ku = 0, pu = 0;
        ASSERT_TRUE(SampledLoopUltimate(tauMs, c.deadTimeMs, 10, ku, pu));
        // Taken as 1, the unit-gain fit still lands near the loop's own point.
        const double tolerance = c.reportedGain == c.gain ? 1e-4 : 1e-3;
        EXPECT_LT(RelErr(r.Ku, ku / c.gain), tolerance) << r.Ku;
        EXPECT_LT(RelErr(r.PuMs, pu), tolerance) << r.PuMs;
        if (c.reportedGain != c.gain) continue;
        EXPECT_LT(RelErr(r.TauMs, tauMs), 1e-4) << r.TauMs;
        EXPECT_NEAR(r.DelayMs, c.deadTimeMs, 0.01);
    }
}

// The refusal in the operator's words; nullopt when the relay starts.
std::optional<std::string> RefusalText(double d, double h, double setPoint) {
    const std::optional<RelayRefusal> why = RelayStartRefusal(d, h, setPoint);
    if (!why) return std::nullopt;
    return texts::RelayRefusalText(*why);
}

// Refused: the output, bias +/- d within 0..100, cannot carry the level past
// both edges of the band set point +/- h. Everything else starts.
TEST(RelayStartRefusal, RefusesOnlyASetPointTheSwingCannotCycleAround) {
    struct Case {
        double d, h, setPoint;
        const char* why;  // nullptr: starts
    };
    const Case cases[] = {
        {20, 0.5, 50, nullptr},
        // Clipped on one side, yet the band is within reach.
        {20, 0.5, 10, nullptr},
        {20, 0.5, 90, nullptr},
        {20, 0.5, 0.6, nullptr},
        {20, 0.5, 99.4, nullptr},
        {20, 0, 0.001, nullptr},
        {100, 0.5, 50, nullptr},
        {20, 0.5, 0,
         "El relé no puede hacer oscilar el proceso alrededor de un Set Point de 0.0 %: para conmutar, el proceso "
         "tendría que bajar de -0.5 %, y la salida no baja de 0 %. Suba el Set Point por encima de 0.5 %."},
        {20, 0.5, 100,
         "El relé no puede hacer oscilar el proceso alrededor de un Set Point de 100.0 %: para conmutar, el proceso "
         "tendría que subir de 100.5 %, y la salida no sube de 100 %. Baje el Set Point por debajo de 99.5 %."},
        // On the band's edge: the level would have to pass the output itself.
        {20, 0.5, 0.5,
         "El relé no puede hacer oscilar el proceso alrededor de un Set Point de 0.5 %: para conmutar, el proceso "
         "tendría que bajar de 0.0 %, y la salida no baja de 0 %. Suba el Set Point por encima de 0.5 % o reduzca h "
         "por debajo de 0.5 %."},
        {10, 2, 99,
         "El relé no puede hacer oscilar el proceso alrededor de un Set Point de 99.0 %: para conmutar, el proceso "
         "tendría que subir de 101.0 %, y la salida no sube de 100 %. Baje el Set Point por debajo de 98.0 % o "
         "reduzca h por debajo de 1.0 %."},
        {20, 0, 0,
         "El relé no puede hacer oscilar el proceso alrededor de un Set Point de 0.0 %: para conmutar, el proceso "
         "tendría que bajar de 0.0 %, y la salida no baja de 0 %. Suba el Set Point por encima de 0.0 %."},
        // The swing itself never leaves the band, wherever the set point is.
        {20, 40, 50,
         "El salto d (20.0 %) no supera la histéresis h (40.0 %): la salida del relé nunca sacaría el proceso de la "
         "banda ±h. Aumente d o reduzca h."},
        {5, 5, 0,
         "El salto d (5.0 %) no supera la histéresis h (5.0 %): la salida del relé nunca sacaría el proceso de la "
         "banda ±h. Aumente d o reduzca h."},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> why = RefusalText(c.d, c.h, c.setPoint);
        if (c.why == nullptr) {
            EXPECT_FALSE(why.has_value()) << c.d << ", " << c.h << ", " << c.setPoint << ": " << *why;
        } else {
            EXPECT_EQ(why.value_or("(starts)"), c.why) << c.d << ", " << c.h << ", " << c.setPoint;
        }
    }

    // The operator's decimal mark.
    test::DecimalSeparatorScope comma(",");
    EXPECT_EQ(RefusalText(20, 0.25, 100).value_or("(starts)"),
              "El relé no puede hacer oscilar el proceso alrededor de un Set Point de 100,0 %: para conmutar, el "
              "proceso tendría que subir de 100,25 %, y la salida no sube de 100 %. Baje el Set Point por debajo de "
              "99,75 %.");
}

// Too slow for the 60 s: how many cycles came, how long each took, and how
// long three would take from the start; with none complete, the least that
// could be.
TEST(RelayMessageText, GivesTheFiguresOfCyclesTooSlowForTheExperiment) {
    RelaySnapshot s;
    s.State = RelayState::GaveUp;
    s.Outcome = RelayOutcome::TooSlow;
    s.Cycles = 2;
    s.PeriodMs = 17380;
    s.NeededMs = 69930;
    EXPECT_EQ(texts::RelayMessageText(s),
              "Los ciclos del relé son demasiado lentos para los 60 s del ensayo: completó 2 ciclos de unos 17.4 s, y "
              "tres necesitarían unos 70 s.");
    s.Cycles = 1;
    s.PeriodMs = 30320;
    s.NeededMs = 119170;
    test::DecimalSeparatorScope comma(",");
    EXPECT_EQ(texts::RelayMessageText(s),
              "Los ciclos del relé son demasiado lentos para los 60 s del ensayo: completó 1 ciclo de unos 30,3 s, y "
              "tres necesitarían unos 119 s.");
    s.Cycles = 0;
    s.PeriodMs = 0;
    s.NeededMs = 81000.5;
    s.NeededAtLeast = true;
    EXPECT_EQ(texts::RelayMessageText(s),
              "Los ciclos del relé son demasiado lentos para los 60 s del ensayo: no completó ninguno, y tres "
              "necesitarían más de 81 s.");
    // Any other state shows its message as it is.
    s.State = RelayState::Done;
    s.Outcome = RelayOutcome::Done;
    EXPECT_EQ(texts::RelayMessageText(s), "Ensayo de relé terminado: ciclo estable.");
}

TEST(RelayAutoTune, GivesUpAfterSixtySecondsAndHandsBackToThePid) {
    struct Case {
        double noise, d, h, plantK;
        std::uint32_t deadTimeMs;
        double movedSetPoint;  // where the set point goes 1 s into the experiment; < 0: it stays
        const char* message;
        const char* text;  // as shown, with the figures; nullptr: the message
    };
    const Case cases[] = {
        // The swing cannot get past the hysteresis.
        {0, 20, 40, PlantK, 0, -1,
         "El salto d no supera la histéresis h: la salida del relé no puede sacar el proceso de la banda ±h. "
         "Aumente d o reduzca h.",
         nullptr},
        // It could, but a slow plant takes more than 60 s to reach the band's
        // edge when the output is only 0.1 % beyond it.
        {0, 1, 0.9, 0.001, 5000, -1,
         "El relé no conmutó en 60 s: su salida no sacó el proceso de la banda ±h. Aumente d o reduzca h.", nullptr},
        // Noise far above a tiny swing: the relay chatters at random.
        {10, 0.5, 0, PlantK, 0, -1, "El ciclo del relé no se estabilizó en 60 s: reduzca el ruido o aumente h.",
         nullptr},
        // A cycle of 17.4 s: the third ends 65.2 s after the start (as a run
        // with no time limit shows), not within 60 s.
        {0, 20, 0.5, 0.001, 5000, -1, "Los ciclos del relé son demasiado lentos para los 60 s del ensayo.",
         "Los ciclos del relé son demasiado lentos para los 60 s del ensayo: completó 2 ciclos de unos 17.4 s, y "
         "tres necesitarían unos 65 s."},
        // The set point moved where the swing around 50 cannot follow.
        {0, 20, 0.5, PlantK, 1000, 0,
         "El Set Point quedó fuera del alcance del relé: su salida no lleva el proceso a ambos lados de la banda ±h.",
         nullptr},
    };
    for (const Case& c : cases) {
        Bench b(c.deadTimeMs, c.noise, 1, c.plantK);
        PidOptions filtered;
        filtered.FilterMs = 40;
        ASSERT_TRUE(b.loop.SetControllerOptions(filtered));
        b.Begin();
        for (int k = 0; k < 300; ++k) b.Tick();  // the PID builds up an integral and a filtered derivative
        ASSERT_NE(b.loop.ReadDisplay().ErrInt, 0.0);
        {
            std::lock_guard g(b.loop.LoopLock);
            ASSERT_NE(b.loop.DFilt, 0.0);
        }
        ASSERT_TRUE(b.loop.StartRelay(c.d, c.h));
        int ticks = 0;
        while (b.loop.ReadRelay().State == RelayState::Running && ticks < 7000) {
            if (ticks == 100 && c.movedSetPoint >= 0) b.loop.SetpointLimiter()->SetLevel(c.movedSetPoint);
            b.Tick();
            ++ticks;
        }
        const RelaySnapshot r = b.loop.ReadRelay();
        EXPECT_EQ(r.State, RelayState::GaveUp) << c.message;
        EXPECT_EQ(ticks, 6000) << "60 s of 10 ms ticks";
        EXPECT_EQ(texts::RelayMessageText(r), c.text != nullptr ? c.text : c.message);
        EXPECT_EQ(r.Ku, 0.0);
        EXPECT_EQ(b.loop.ReadDisplay().ErrInt, 0.0) << "the PID restarts from cleared memory";
        {
            std::lock_guard g(b.loop.LoopLock);
            EXPECT_EQ(b.loop.ErrCurBak, 0.0);
            EXPECT_EQ(b.loop.DFilt, 0.0);
        }
        b.Tick();
        const DisplaySnapshot s = b.loop.ReadDisplay();
        EXPECT_DOUBLE_EQ(s.ErrInt, s.ErrPro * 0.01) << "the PID runs again, from a cleared integral";
        EXPECT_EQ(b.loop.ReadRelay().State, RelayState::GaveUp) << "the result stays for the window";
    }
}

}  // namespace
}  // namespace corvelan
