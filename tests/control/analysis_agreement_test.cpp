// The analysis unit stands alone, so it carries its own copies of rules the
// control layer also has; these tests hold the two together.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/frequency.h"
#include "analysis/tuning_rules.h"
#include "control/calculator.h"
#include "control/relay.h"
#include "control/tuning.h"
#include "support/ultimate_points.h"

namespace corvelan {
namespace {

TEST(AnalysisAgreement, ZieglerNicholsUltimateRowsAreTheCalculatorsOwn) {
    struct Point {
        double ku, puMs;
    };
    // Ties of every rounding (0.5 x 1001, 0.125 x 1004, 0.83 x 850), a Pu of
    // 0, fractions, and the largest Pu whose times still fit a box.
    const Point points[] = {{4.2, 850},      {2, 1001},        {1.05, 1004},      {0.37, 0},
                            {31.72759, 1980.3}, {1.00411, 10306.9}, {123.456, 77.7}, {1e-3, 2587300000}};
    const ZnControllerType types[] = {ZnControllerType::P, ZnControllerType::PI, ZnControllerType::PID};
    for (const Point& p : points) {
        const analysis::RuleTable t =
            analysis::ComputeRules({std::nullopt, analysis::UltimatePoint{p.ku, p.puMs}, std::nullopt, std::nullopt});
        std::size_t matched = 0;
        for (const analysis::RuleRow& row : t.rows) {
            if (row.rule != analysis::TuningRule::ZnUltimate) continue;
            ZnSettings zn;
            ASSERT_TRUE(ZnCompute(types[static_cast<int>(row.kind)], p.ku, p.puMs, zn)) << p.ku << ", " << p.puMs;
            EXPECT_EQ(row.kp, zn.Kp) << p.ku << ", " << p.puMs << ", " << analysis::KindName(row.kind);
            EXPECT_EQ(row.tiMs.value_or(0), zn.TI) << p.ku << ", " << p.puMs << ", " << analysis::KindName(row.kind);
            EXPECT_EQ(row.tdMs.value_or(0), zn.TD) << p.ku << ", " << p.puMs << ", " << analysis::KindName(row.kind);
            ++matched;
        }
        // A Pu of 0 gives the PI and PID a TI of 0 ms: the calculator fills
        // its boxes so, the table refuses rows that would be a P.
        EXPECT_EQ(matched, p.puMs == 0 ? 1u : 3u) << p.ku << ", " << p.puMs;
    }
    // Where the calculator refuses, so does the rule.
    for (const double puMs : {-1.0, 2587529695.0}) {
        ZnSettings zn;
        const analysis::RuleTable t =
            analysis::ComputeRules({std::nullopt, analysis::UltimatePoint{2, puMs}, std::nullopt, std::nullopt});
        for (const ZnControllerType type : types) {
            bool hasRow = false;
            for (const analysis::RuleRow& row : t.rows) {
                hasRow = hasRow || (row.rule == analysis::TuningRule::ZnUltimate &&
                                    types[static_cast<int>(row.kind)] == type);
            }
            EXPECT_EQ(hasRow, ZnCompute(type, 2, puMs, zn)) << puMs;
        }
    }
}

// The table refuses a row past the largest gain the loop takes, the one
// "Aplicar" refuses past: a P row at it stays, one a step over goes.
TEST(AnalysisAgreement, TheRulesLargestGainIsTheLoops) {
    const auto pRow = [](double ku) {
        const analysis::RuleTable t =
            analysis::ComputeRules({std::nullopt, analysis::UltimatePoint{ku, 1000}, std::nullopt, std::nullopt});
        return !t.rows.empty() && t.rows.front().kind == analysis::ControllerKind::P;
    };
    EXPECT_TRUE(pRow(2 * kMaxGain));
    EXPECT_FALSE(CheckGainSet(kMaxGain, 0, 0));
    EXPECT_FALSE(pRow(2 * std::nextafter(kMaxGain, 2 * kMaxGain)));
    EXPECT_TRUE(CheckGainSet(std::nextafter(kMaxGain, 2 * kMaxGain), 0, 0));
}

// Ku and Pu read off the plant's frequency response (P-only, the -180 degree
// crossing) are the loop's own: the relay tests found these by bisection on
// P-only runs of the real loop.
TEST(AnalysisAgreement, PlantUltimatePointIsTheLoopsOwn) {
    for (const test::LoopUltimatePoint& t : test::kLoopUltimatePoints) {
        const std::optional<analysis::UltimatePoint> u =
            analysis::PlantUltimate(analysis::PlantSpec{1, t.k, 1, t.deadTimeMs / 10}, 0.01);
        ASSERT_TRUE(u) << t.k << ", " << t.deadTimeMs;
        EXPECT_NEAR(u->ku / t.ku, 1, 0.005) << t.k << ", " << t.deadTimeMs << " ms: Ku " << u->ku;
        EXPECT_NEAR(u->puMs / t.puMs, 1, 0.005) << t.k << ", " << t.deadTimeMs << " ms: Pu " << u->puMs;
    }
    // The relay's sampled model of the same loop, over the plant's range; a
    // process gain g divides Ku and leaves Pu.
    for (const double k : {0.001, 0.004, 0.01, 0.03, 0.065}) {
        for (const std::uint32_t deadTimeMs : {10u, 100u, 700u, 2000u, 5000u}) {
            double ku = 0, puMs = 0;
            ASSERT_TRUE(SampledLoopUltimate(-10 / std::log(1 - k), deadTimeMs, 10, ku, puMs));
            const std::optional<analysis::UltimatePoint> u =
                analysis::PlantUltimate(analysis::PlantSpec{2.5, k, 1, deadTimeMs / 10}, 0.01);
            ASSERT_TRUE(u) << k << ", " << deadTimeMs;
            EXPECT_NEAR(u->ku * 2.5 / ku, 1, 1e-6) << k << ", " << deadTimeMs;
            EXPECT_NEAR(u->puMs / puMs, 1, 1e-6) << k << ", " << deadTimeMs;
        }
    }
}

}  // namespace
}  // namespace corvelan
