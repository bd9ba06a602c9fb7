#include "analysis/frequency.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>

namespace corvelan::analysis {
namespace {

LoopSpec Loop(double g, double k, int stages, std::uint32_t n, double kp, double ki, double kd, bool filter = false,
              double tfMs = 0) {
    return LoopSpec{PlantSpec{g, k, stages, n}, ControllerSpec{kp, ki, kd, filter, tfMs}, 0.01};
}

void ExpectRel(const std::optional<double>& got, double want, double rel, const char* what, const char* loop) {
    ASSERT_TRUE(got.has_value()) << loop << ": " << what;
    EXPECT_NEAR(*got, want, rel * std::fabs(want)) << loop << ": " << what;
}

// Worked independently: plain complex arithmetic on a uniform grid of 400000
// points in w plus a log grid below, crossings solved by a bracketing solver
// in 30-digit arithmetic, the peak of |S| by successive parabolic steps. The
// goal is 0.1 %; the test holds each figure to 0.01 %.
TEST(LoopMargins, MatchTheWorkedLoops) {
    struct Case {
        const char* what;
        LoopSpec loop;
        double w180, gm, wc, pm, ms, wMs;
    };
    const Case cases[] = {
        // L at pi / DeltaT is real and negative: w180 is the end of the range.
        {"P, one stage, no dead time", Loop(1, 0.01, 1, 0, 2, 0, 0), 314.1592653589793, 99.5, 1.7407985398083279,
         119.50004491739361, 1.0101522842639594, 314.1592653589793},
        {"P, dead time", Loop(1.2, 0.02, 1, 30, 1.5, 0, 0), 6.184949085562236, 1.788953031565828, 3.0238309850961858,
         70.90252354230822, 2.378436857349441, 5.714773738725038},
        {"PI, dead time", Loop(1, 0.01, 1, 20, 2, 2, 0), 7.668672945041778, 3.7958877785002336, 2.016150194288259,
         66.54710994204673, 1.4565405144043855, 5.321362255650509},
        {"PID, two stages, no filter", Loop(0.8, 0.03, 2, 5, 3, 1.5, 0.3), 22.03981117375858, 8.871441850866466,
         3.7164735969641707, 79.1025796683578, 1.245785088940937, 8.782287511050635},
        {"PID, filter 50 ms, three stages, dead time", Loop(2, 0.05, 3, 10, 0.8, 0.4, 0.2, true, 50),
         7.88152550641426, 1.6389673262237614, 4.979199084548892, 53.42016854281887, 2.8320933708143823,
         7.270367588536029},
        {"PI, four stages, no dead time", Loop(1, 0.01, 4, 0, 0.5, 0.2, 0), 0.7865451846813359, 4.627774786113658,
         0.20734298769113024, 70.58176405164217, 1.4281023049183355, 0.5366170436382407},
    };
    std::printf("%-44s %9s %9s %9s %9s %8s\n", "loop", "gm", "pm_deg", "ms", "wc", "w180");
    for (const Case& c : cases) {
        const Margins m = ComputeMargins(c.loop);
        std::printf("%-44s %9.4f %9.3f %9.5f %9.4f %8.4f\n", c.what, m.gainMargin.value_or(NAN),
                    m.phaseMarginDeg.value_or(NAN), m.ms, m.wc.value_or(NAN), m.w180.value_or(NAN));
        constexpr double Rel = 1e-4;
        ExpectRel(m.w180, c.w180, Rel, "w180", c.what);
        ExpectRel(m.gainMargin, c.gm, Rel, "gain margin", c.what);
        ExpectRel(m.wc, c.wc, Rel, "wc", c.what);
        ExpectRel(m.phaseMarginDeg, c.pm, Rel, "phase margin", c.what);
        ExpectRel(m.ms, c.ms, Rel, "Ms", c.what);
        ExpectRel(m.wMs, c.wMs, 1e-3, "w of Ms", c.what);
    }
}

// A derivative time longer than the plant's time constant (about 1 s at K
// 0.01) lifts the phase above 0 degrees before the dead time pulls it down
// through -180: the unwrapping must follow it up and back. Worked apart: the
// same complex arithmetic on a log grid of 200000 points from 1e-4 rad/s,
// the phase unwrapped point to point, crossings by bisection. The highest
// phase each loop reaches is in its name.
TEST(LoopMargins, PhaseAboveZeroDegrees) {
    struct Case {
        const char* what;
        LoopSpec loop;
        double w180, gm, wc, pm, ms;
    };
    const Case cases[] = {
        {"TD 3 s, 200 ms of dead time (up to +6.5 deg)", Loop(1, 0.01, 1, 20, 1, 1, 3), 15.16896037215712,
         0.3322325296620245, 0.5025687766431872, 121.98745315080467, 0.572900256571183},
        {"TD 5 s, 100 ms (up to +26 deg)", Loop(1, 0.01, 1, 10, 1, 1, 5), 28.811480854942104, 0.19896186471635222,
         0.41036929390764676, 134.4396646771644, 0.5425619581757715},
        {"two stages of K 0.02, TD 4 s, 300 ms (up to +5.0 deg)", Loop(1, 0.02, 2, 30, 0.5, 0.5, 2),
         6.7203726369656405, 0.9007181966259866, 0.3242306800464827, 95.40558425287901, 9.552571275503215},
    };
    for (const Case& c : cases) {
        const Margins m = ComputeMargins(c.loop);
        constexpr double Rel = 1e-4;
        ExpectRel(m.w180, c.w180, Rel, "w180", c.what);
        ExpectRel(m.gainMargin, c.gm, Rel, "gain margin", c.what);
        ExpectRel(m.wc, c.wc, Rel, "wc", c.what);
        ExpectRel(m.phaseMarginDeg, c.pm, Rel, "phase margin", c.what);
        ExpectRel(m.ms, c.ms, Rel, "Ms", c.what);
    }
}

TEST(LoopMargins, EmptyWhereThereIsNoCrossing) {
    // |L| below 1 everywhere: no phase margin.
    const Margins low = ComputeMargins(Loop(1, 0.01, 1, 20, 0.5, 0, 0));
    EXPECT_FALSE(low.wc);
    EXPECT_FALSE(low.phaseMarginDeg);
    ASSERT_TRUE(low.gainMargin);
    EXPECT_GT(*low.gainMargin, 1);
    // A reverse-acting gain keeps L in the upper half-plane: no w180.
    const Margins reverse = ComputeMargins(Loop(1, 0.01, 1, 0, -2, 0, 0));
    EXPECT_FALSE(reverse.w180);
    EXPECT_FALSE(reverse.gainMargin);
    // Nothing for a loop outside the plant's range.
    EXPECT_FALSE(ComputeMargins(Loop(1, 0.01, 5, 0, 1, 0, 0)).w180);
    EXPECT_TRUE(Bode(Loop(1, 0, 1, 0, 1, 0, 0)).empty());
}

// Past the ultimate gain the loop is unstable: its phase at wc is past -180
// degrees and the margin must say so with its sign, never as a figure a turn
// later that reads as a safe loop (at 4 Ku the principal value gives +46).
TEST(LoopMargins, PhaseMarginIsNegativeWhereTheGainMarginIsBelowOne) {
    const std::optional<UltimatePoint> u = PlantUltimate(PlantSpec{1, 0.01, 1, 30}, 0.01);
    ASSERT_TRUE(u);
    for (const double share : {0.5, 0.9, 1.2, 2.0, 4.0}) {
        const Margins m = ComputeMargins(Loop(1, 0.01, 1, 30, share * u->ku, 0, 0));
        ASSERT_TRUE(m.gainMargin && m.phaseMarginDeg) << share;
        EXPECT_NEAR(*m.gainMargin, 1 / share, 1e-3 / share) << share;
        EXPECT_EQ(*m.phaseMarginDeg < 0, share > 1) << share << ": " << *m.phaseMarginDeg;
    }
}

// The plant alone: Ku = 1 / |P(w180)|, Pu = 2 pi / w180. One stage without
// dead time crosses at pi / DeltaT, where P = -g K / (2 - K): a period of two
// ticks.
TEST(LoopMargins, PlantUltimatePoint) {
    for (const double k : {0.001, 0.01, 0.065}) {
        const std::optional<UltimatePoint> u = PlantUltimate(PlantSpec{2, k, 1, 0}, 0.01);
        ASSERT_TRUE(u) << k;
        EXPECT_NEAR(u->ku, (2 - k) / (2 * k), 1e-12 * u->ku) << k;
        EXPECT_NEAR(u->puMs, 20, 1e-12) << k;
    }
    EXPECT_FALSE(PlantUltimate(PlantSpec{-1, 0.01, 1, 0}, 0.01));
}

// The unwrapped phase must not skip a turn where the dead time spins it: at
// pi / DeltaT each stage and each dead tick has turned it by exactly -180.
TEST(LoopBode, PhaseUnwrapsThroughLongDeadTimes) {
    for (const std::uint32_t n : {0u, 7u, 150u, 500u}) {
        for (const int stages : {1, 4}) {
            const LoopSpec loop = Loop(1.5, 0.02, stages, n, 2, 0, 0);
            const std::vector<BodePoint> bode = Bode(loop);
            const std::vector<NyquistPoint> nyquist = Nyquist(loop);
            ASSERT_EQ(bode.size(), nyquist.size());
            EXPECT_NEAR(bode.back().w, 314.1592653589793, 1e-9);
            EXPECT_NEAR(bode.back().phaseDeg, -180.0 * (n + stages), 1e-6) << n << ", " << stages;
            EXPECT_NEAR(bode.front().phaseDeg, 0, 1) << n << ", " << stages;
            for (std::size_t i = 0; i < bode.size(); i += bode.size() / 7) {
                const std::complex<double> v = LoopResponse(loop, bode[i].w);
                EXPECT_NEAR(bode[i].magDb, 20 * std::log10(std::abs(v)), 1e-9);
                EXPECT_EQ(nyquist[i].re, v.real());
                EXPECT_EQ(nyquist[i].im, v.imag());
            }
        }
    }
}

TEST(LoopBode, ModelBecomesItsPlant) {
    const double tMs = -10 / std::log(1 - 0.02);
    const PlantSpec p = PlantFromModel(FopdtModel{1.7, tMs, 350}, 0.01, 10);
    EXPECT_NEAR(p.k, 0.02, 1e-15);
    EXPECT_EQ(p.gain, 1.7);
    EXPECT_EQ(p.stages, 1);
    EXPECT_EQ(p.deadTicks, 35u);
}

}  // namespace
}  // namespace corvelan::analysis
