#include "analysis/stability.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "support/ultimate_points.h"

// LAPACK's general eigenvalue solver (balances, then QR on the Hessenberg form).
extern "C" void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda, double* wr,
                       double* wi, double* vl, const int* ldvl, double* vr, const int* ldvr, double* work,
                       const int* lwork, int* info);

namespace corvelan::analysis {
namespace {

LoopSpec Loop(double g, double k, int stages, std::uint32_t n, double kp, double ki, double kd, bool filter = false,
              double tfMs = 0) {
    return LoopSpec{PlantSpec{g, k, stages, n}, ControllerSpec{kp, ki, kd, filter, tfMs}, 0.01};
}

// The closed loop written out as a state machine, from the difference
// equations rather than from any polynomial: the stages (each one tick
// behind its input), the dead-time line, the integral's sum and the
// filtered derivative's memory; e = -y at every tick. Its eigenvalues are
// the loop's poles. Returns the largest modulus.
double SpectralRadius(const LoopSpec& loop) {
    const PlantSpec& p = loop.plant;
    const ControllerSpec& c = loop.controller;
    const double dt = loop.deltaT;
    const int n = p.stages, dead = static_cast<int>(p.deadTicks);
    const bool integral = c.ki != 0, derivative = c.kd != 0;
    // States: stages 0..n-1, line n..n+dead-1 (n holds the newest input),
    // then the integral's sum and the derivative's output and last error.
    const int iSum = n + dead, iD = iSum + (integral ? 1 : 0), iE = iD + 1;
    const int size = iD + (derivative ? 2 : 0);
    std::vector<double> a(static_cast<std::size_t>(size * size), 0.0);  // column-major
    const auto at = [&](int row, int col) -> double& { return a[static_cast<std::size_t>(col * size + row)]; };
    const double alpha = c.filter ? dt / (c.tfMs / 1000 + dt) : 1.0;
    // u as a row over the states: e = -x[n-1].
    std::vector<double> u(static_cast<std::size_t>(size), 0.0);
    const std::size_t y = static_cast<std::size_t>(n - 1);
    u[y] -= c.kp;
    if (integral) {
        u[static_cast<std::size_t>(iSum)] += 1;
        u[y] -= c.ki * dt;
    }
    if (derivative) {
        // D = (1 - alpha) D' + Kd alpha (e - e') / dt.
        u[static_cast<std::size_t>(iD)] += 1 - alpha;
        u[y] -= c.kd * alpha / dt;
        u[static_cast<std::size_t>(iE)] -= c.kd * alpha / dt;
    }
    // The plant's input: g u, through the line when there is one.
    const auto feedInput = [&](int row, double scale) {
        for (int s = 0; s < size; ++s) at(row, s) += scale * p.gain * u[static_cast<std::size_t>(s)];
    };
    for (int i = 0; i < n; ++i) {
        at(i, i) = 1 - p.k;
        if (i > 0) {
            at(i, i - 1) += p.k;
        } else if (dead > 0) {
            at(0, n + dead - 1) += p.k;
        } else {
            feedInput(0, p.k);
        }
    }
    if (dead > 0) {
        feedInput(n, 1);
        for (int j = 1; j < dead; ++j) at(n + j, n + j - 1) = 1;
    }
    if (integral) {
        // The sum after this tick is the u's integral part.
        at(iSum, iSum) = 1;
        at(iSum, n - 1) -= c.ki * dt;
    }
    if (derivative) {
        at(iD, iD) = 1 - alpha;
        at(iD, n - 1) -= c.kd * alpha / dt;
        at(iD, iE) -= c.kd * alpha / dt;
        at(iE, n - 1) = -1;
    }
    std::vector<double> wr(static_cast<std::size_t>(size)), wi(static_cast<std::size_t>(size));
    int lwork = -1, info = 0, one = 1;
    double query = 0, dummy = 0;
    dgeev_("N", "N", &size, a.data(), &size, wr.data(), wi.data(), &dummy, &one, &dummy, &one, &query, &lwork, &info);
    lwork = static_cast<int>(query);
    std::vector<double> work(static_cast<std::size_t>(lwork));
    dgeev_("N", "N", &size, a.data(), &size, wr.data(), wi.data(), &dummy, &one, &dummy, &one, work.data(), &lwork,
           &info);
    EXPECT_EQ(info, 0);
    double radius = 0;
    for (int i = 0; i < size; ++i) radius = std::max(radius, std::hypot(wr[i], wi[i]));
    return radius;
}

std::string Describe(const LoopSpec& l) {
    const PlantSpec& p = l.plant;
    const ControllerSpec& c = l.controller;
    return "g " + std::to_string(p.gain) + " K " + std::to_string(p.k) + " n " + std::to_string(p.stages) + " N " +
           std::to_string(p.deadTicks) + " | Kp " + std::to_string(c.kp) + " Ki " + std::to_string(c.ki) + " Kd " +
           std::to_string(c.kd) + (c.filter ? " Tf " + std::to_string(c.tfMs) : "");
}

TEST(LoopStability, AgreesWithTheStateMachinesPoles) {
    struct Case {
        const char* what;
        LoopSpec loop;
        bool stable;
    };
    // Ku of one stage without dead time: the pole 1 - K - Kp g K reaches -1.
    const double k1 = 0.01, ku1 = (2 - k1) / k1;
    const double k2 = 0.065, ku2 = (2 - k2) / k2;
    const Case cases[] = {
        {"the start tuning on the default plant", Loop(1, 0.01, 1, 0, 8, 20, 0.8), true},
        {"one stage just below Ku", Loop(1, k1, 1, 0, ku1 * (1 - 1e-6), 0, 0), true},
        {"one stage just above Ku", Loop(1, k1, 1, 0, ku1 * (1 + 1e-6), 0, 0), false},
        {"fastest stage just below Ku", Loop(1, k2, 1, 0, ku2 * (1 - 1e-6), 0, 0), true},
        {"fastest stage just above Ku", Loop(1, k2, 1, 0, ku2 * (1 + 1e-6), 0, 0), false},
        {"Kp 1000 on the default plant", Loop(1, 0.01, 1, 0, 1000, 2500, 100), false},
        {"negative Kp, P only", Loop(1, 0.01, 1, 0, -1.5, 0, 0), false},
        {"negative Kp with TI 400 ms", Loop(1, 0.01, 1, 0, -2, -5, 0), false},
        {"a small negative Kp with a positive integral", Loop(1, 0.01, 1, 0, -0.5, 0.5, 0), true},
        {"negative plant gain, negative Kp", Loop(-1, 0.02, 2, 0, -3, -2, 0), true},
        {"no controller at all", Loop(1, 0.01, 2, 30, 0, 0, 0), true},
        {"I only, slow", Loop(1, 0.001, 4, 0, 0, 0.001, 0), true},
        {"PI past Ku with dead time", Loop(1, 0.02, 1, 50, 2.5, 1, 0), false},
        {"PI below Ku with dead time", Loop(1, 0.02, 1, 50, 0.8, 0.2, 0), true},
        {"PID, filter, three stages, dead time", Loop(2, 0.05, 3, 10, 0.8, 0.4, 0.2, true, 50), true},
        {"the same, every gain x2 (its gain margin is 1.64)", Loop(2, 0.05, 3, 10, 1.6, 0.8, 0.4, true, 50),
         false},
        {"derivative without filter, past its limit", Loop(1, 0.05, 1, 0, 1, 0, 0.3), false},
        {"derivative without filter, within it", Loop(1, 0.05, 1, 0, 1, 0, 0.1), true},
        {"500 ticks, four slow stages, gentle PI", Loop(1, 0.001, 4, 500, 0.3, 0.003, 0), true},
        {"500 ticks, four slow stages, Kp 3", Loop(1, 0.001, 4, 500, 3, 0.003, 0), false},
        {"500 ticks, fast stage, PID with filter", Loop(10, 0.065, 1, 500, 0.09, 0.009, 0.005, true, 100), true},
        {"500 ticks, fast stage, PID with filter, Kp x1.2", Loop(10, 0.065, 1, 500, 0.108, 0.009, 0.005, true, 100),
         false},
    };
    for (const Case& c : cases) {
        const double radius = SpectralRadius(c.loop);
        EXPECT_EQ(radius < 1, c.stable) << c.what << ": the poles' largest modulus is " << radius;
        EXPECT_EQ(LoopStable(c.loop), c.stable) << c.what << " (" << Describe(c.loop) << ")";
        // Where the compiler has no quadruple precision, double-double decides.
        EXPECT_EQ(LoopStableDoubleDouble(c.loop), c.stable) << c.what << " in double-double";
    }
}

// Over a spread of plants and tunings, every one away from the boundary
// (the poles' modulus not within 1e-6 of 1) decided as its poles say.
TEST(LoopStability, AgreesWithThePolesAcrossLoops) {
    int stable = 0, unstable = 0;
    for (const double k : {0.001, 0.008, 0.065}) {
        for (const int stages : {1, 2, 4}) {
            // The table above has the longest dead times; each costs LAPACK a second.
            for (const std::uint32_t dead : {0u, 7u, 120u}) {
                for (const double kp : {-0.5, 0.2, 1.0, 4.0, 30.0}) {
                    for (const double ki : {0.0, 0.05, 2.0}) {
                        for (const double kd : {0.0, 0.02}) {
                            const LoopSpec loop = Loop(1.5, k, stages, dead, kp, ki, kd, kd != 0, 40);
                            const double radius = SpectralRadius(loop);
                            if (std::fabs(radius - 1) < 1e-6) continue;
                            (radius < 1 ? stable : unstable) += 1;
                            EXPECT_EQ(LoopStable(loop), radius < 1)
                                << Describe(loop) << ": the poles' largest modulus is " << radius;
                            EXPECT_EQ(LoopStableDoubleDouble(loop), radius < 1) << Describe(loop) << " in double-double";
                        }
                    }
                }
            }
        }
    }
    // Both verdicts are well represented.
    EXPECT_GT(stable, 50);
    EXPECT_GT(unstable, 50);
}

// The loop's own ultimate gains, found by running it: just below each the
// loop is stable, just above it is not.
TEST(LoopStability, ChangesAtTheLoopsMeasuredUltimateGain) {
    for (const test::LoopUltimatePoint& u : test::kLoopUltimatePoints) {
        const auto ticks = static_cast<std::uint32_t>(u.deadTimeMs / 10);
        EXPECT_TRUE(LoopStable(Loop(1, u.k, 1, ticks, u.ku * 0.99, 0, 0))) << u.k << " " << u.deadTimeMs;
        EXPECT_FALSE(LoopStable(Loop(1, u.k, 1, ticks, u.ku * 1.01, 0, 0))) << u.k << " " << u.deadTimeMs;
    }
}

TEST(LoopStability, CharacteristicPolynomialOfOneStage) {
    // 1 - (1 - K) q + Kp g K q: the pole 1 - K - Kp g K.
    const std::vector<long double> a = CharacteristicPolynomial(Loop(2, 0.01, 1, 0, 3, 0, 0));
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0], 1.0L);
    EXPECT_NEAR(static_cast<double>(a[1]), -(1 - 0.01) + 3 * 2 * 0.01, 1e-15);
    // A pole on the circle is not inside it: an integrator with no plant to
    // act on.
    EXPECT_FALSE(LoopStable(Loop(0, 0.01, 1, 0, 1, 1, 0)));
    // A loop that is not one.
    EXPECT_TRUE(CharacteristicPolynomial(Loop(1, 0, 1, 0, 1, 0, 0)).empty());
    EXPECT_FALSE(LoopStable(Loop(1, 0.01, 1, 0, NAN, 0, 0)));
}

}  // namespace
}  // namespace corvelan::analysis
