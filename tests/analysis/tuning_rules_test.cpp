/*
 * Checks ComputeRules, which turns a first-order model, an ultimate point or both into rows of P,
 * PI and PID settings, and into refusals that say why a row or a whole rule is absent. The tests
 * build RuleInputs by hand and compare what comes back with literals: one goes through the
 * formulas, the others through missing or degenerate inputs, values too large to hold, and values
 * that rounding wipes out. Order is part of what is checked, since rows and refusals are compared
 * position by position. The reasons are compared as whole strings, so rewording one in the
 * implementation means changing it here too. The tests share helpers but no state.
 */
#include "analysis/tuning_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace corvelan::analysis {
namespace {

// -1: the type has no such term.
struct Expected {
    // Compared as text with what RuleName and KindName return, so these spellings are part of the
    // check.
    const char* rule;
    const char* kind;
    double kp;
    // Whole milliseconds, after rounding. No accepted time is negative, which leaves -1 free as
    // the mark for an absent term.
    int tiMs, tdMs;
};

struct Case {
    const char* what;
    // Filled in the order model (g, T, L), ultimate point (Ku, Pu), tau_c, lambda, each of them
    // optional. An empty tau_c falls back to L and an empty lambda to T. In case A, simc's Kp is
    // 1000 / (1.5 * (200 + 200)) = 1.6667 and lambda's is 1000 / (1.5 * (1000 + 200)) = 0.5556.
    RuleInputs in;
    // In the order ComputeRules gives them; the same rows in another order fail.
    std::vector<Expected> rows;
};

// Compares rows only; a caller that cares about refusals checks them itself. It has to return void
// because ASSERT_EQ leaves the function with a plain return, and that return ends this helper, not
// the test that called it.
void ExpectRows(const Case& c) {
    const RuleTable t = ComputeRules(c.in);
    // Stops here on a different count: the loop indexes both vectors with the same i and would
    // read past the end of the shorter one.
    ASSERT_EQ(t.rows.size(), c.rows.size()) << c.what;
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        const RuleRow& got = t.rows[i];
        const Expected& want = c.rows[i];
        const std::string where = std::string(c.what) + ": " + want.rule + " " + want.kind;
        // EXPECT_STREQ compares the characters; EXPECT_EQ on two const char* would compare
        // addresses.
        EXPECT_STREQ(RuleName(got.rule), want.rule) << where;
        EXPECT_STREQ(KindName(got.kind), want.kind) << where;
        // The tolerance is relative, about 45 times the spacing of doubles near 1, so it leaves
        // room for a few rounding errors but not for a mistyped coefficient. For a Kp of 4.0 it is
        // 4e-14. An expected Kp of 0 would have to match exactly.
        EXPECT_NEAR(got.kp, want.kp, 1e-14 * std::fabs(want.kp)) << where;
        // An empty optional becomes -1, so a term that should be absent and one that should be
        // present are checked by the same comparison.
        EXPECT_EQ(got.tiMs ? static_cast<int>(*got.tiMs) : -1, want.tiMs) << where;
        EXPECT_EQ(got.tdMs ? static_cast<int>(*got.tdMs) : -1, want.tdMs) << where;
    }
}

// Worked independently in 40-digit arithmetic from the published formulas;
// times rounded to whole ms with ties to even. B's L / 2 = 650.5 and
// 0.5 Pu = 2501.5, C's 0.125 Pu = 625.5 and A's 0.83 Pu = 705.5 are ties.
TEST(TuningRules, EveryFormulaInTheTablesOrder) {
    // The ties tell rounding to even from rounding half up: 650.5 must give 650, not 651, while
    // 2501.5 gives 2502, 625.5 gives 626 and 705.5 gives 706. B and C also set tau_c and lambda,
    // so the defaults are exercised by A alone. In C both are 0, which is accepted because L is
    // not: simc's Kp is 150 / (3 * (0 + 2000)) = 0.025.
    const Case cases[] = {
        {"A: g 1.5, T 1000, L 200, Ku 4.2, Pu 850",
         {FopdtModel{1.5, 1000, 200}, UltimatePoint{4.2, 850}, std::nullopt, std::nullopt},
         {
             {"zn_step", "P", 3.3333333333333333, -1, -1},
             {"zn_step", "PI", 3.0, 667, -1},
             {"zn_step", "PID", 4.0, 400, 100},
             {"cohen_coon", "P", 3.5555555555555556, -1, -1},
             {"cohen_coon", "PI", 3.0555555555555556, 471, -1},
             {"cohen_coon", "PID", 4.6111111111111111, 455, 70},
             {"simc", "PI", 1.6666666666666667, 1000, -1},
             {"amigo", "PI", 0.8037037037037037, 777, -1},
             {"amigo", "PID", 1.6333333333333333, 587, 94},
             {"lambda", "PI", 0.55555555555555556, 1000, -1},
             {"zn_ultimate", "P", 2.1, -1, -1},
             {"zn_ultimate", "PI", 1.89, 706, -1},
             {"zn_ultimate", "PID", 2.4696, 425, 106},
             {"tyreus_luyben", "PI", 1.3125, 1870, -1},
             {"tyreus_luyben", "PID", 1.9090909090909091, 1870, 135},
         }},
        {"B: g 0.8, T 2500, L 1301, tau_c 500, lambda 1200, Ku 2, Pu 5003",
         {FopdtModel{0.8, 2500, 1301}, UltimatePoint{2.0, 5003}, 500.0, 1200.0},
         {
             {"zn_step", "P", 2.4019984627209837, -1, -1},
             {"zn_step", "PI", 2.1617986164488854, 4337, -1},
             {"zn_step", "PID", 2.8823981552651805, 2602, 650},
             {"cohen_coon", "P", 2.8186651293876504, -1, -1},
             {"cohen_coon", "PI", 2.265965283115552, 2116, -1},
             {"cohen_coon", "PID", 3.5151646169613116, 2662, 432},
             {"simc", "PI", 1.7351471404775124, 2500, -1},
             {"amigo", "PI", 0.48745224724174981, 2306, -1},
             {"amigo", "PID", 1.3308993082244427, 2114, 563},
             {"lambda", "PI", 1.2495001999200319, 2500, -1},
             {"zn_ultimate", "P", 1.0, -1, -1},
             {"zn_ultimate", "PI", 0.9, 4152, -1},
             {"zn_ultimate", "PID", 1.176, 2502, 625},
             {"tyreus_luyben", "PI", 0.625, 11007, -1},
             {"tyreus_luyben", "PID", 0.90909090909090909, 11007, 794},
         }},
        {"C: dead time dominant, g 3, T 150, L 2000, tau_c 0, lambda 0, Ku 1.05, Pu 5004",
         {FopdtModel{3, 150, 2000}, UltimatePoint{1.05, 5004}, 0.0, 0.0},
         {
             {"zn_step", "P", 0.025, -1, -1},
             {"zn_step", "PI", 0.0225, 6667, -1},
             {"zn_step", "PID", 0.03, 4000, 1000},
             {"cohen_coon", "P", 0.13611111111111111, -1, -1},
             {"cohen_coon", "PI", 0.050277777777777778, 508, -1},
             {"cohen_coon", "PID", 0.11666666666666667, 1872, 212},
             {"simc", "PI", 0.025, 150, -1},
             {"amigo", "PI", 0.057127501352082207, 718, -1},
             {"amigo", "PID", 0.077916666666666667, 913, 200},
             {"lambda", "PI", 0.025, 150, -1},
             {"zn_ultimate", "P", 0.525, -1, -1},
             {"zn_ultimate", "PI", 0.4725, 4153, -1},
             {"zn_ultimate", "PID", 0.6174, 2502, 626},
             {"tyreus_luyben", "PI", 0.328125, 11009, -1},
             {"tyreus_luyben", "PID", 0.47727272727272727, 11009, 794},
         }},
    };
    for (const Case& c : cases) ExpectRows(c);
}

// Flattens refusals to "rule: reason" in table order, so that one vector comparison covers count,
// order and wording, and a failure prints readable text.
std::vector<std::string> Refusals(const RuleTable& t) {
    std::vector<std::string> out;
    for (const RuleRefusal& r : t.refusals) out.push_back(std::string(RuleName(r.rule)) + ": " + r.reason);
    return out;
}

// A rule that cannot be worked gives no row and says why; never an infinite
// or undefined gain.
TEST(TuningRules, RefusesWhatWouldDivideByZeroOrIsMissing) {
    using V = std::vector<std::string>;
    struct Refusal {
        const char* what;
        RuleInputs in;
        std::vector<Expected> rows;
        // The complete list of refusals, in order. A rule whose input is missing or invalid
        // appears once, not once per type.
        V reasons;
    };
    // simc and lambda divide by tau_c + L and lambda + L, so with L = 0 they still work while
    // their own parameter is above 0. With tau_c 300, simc gives 800 / (2 * 300) = 1.3333 and TI =
    // min(800, 4 * 300) = 800; with tau_c 100, TI becomes 400. With tau_c left out it falls back
    // to L = 0 and simc is refused, while lambda falls back to T = 800 and gives 800 / (2 * 800) =
    // 0.5.
    const Refusal cases[] = {
        {"no dead time, tau_c 300 ms",
         {FopdtModel{2, 800, 0}, std::nullopt, 300.0, std::nullopt},
         {{"simc", "PI", 1.3333333333333333, 800, -1}, {"lambda", "PI", 0.5, 800, -1}},
         V{"zn_step: no aplicable: sin tiempo muerto", "cohen_coon: no aplicable: sin tiempo muerto",
           "amigo: no aplicable: sin tiempo muerto", "zn_ultimate: no aplicable: faltan Ku y Pu",
           "tyreus_luyben: no aplicable: faltan Ku y Pu"}},
        {"no dead time, tau_c and lambda left to L and T",
         {FopdtModel{2, 800, 0}, std::nullopt, std::nullopt, std::nullopt},
         {{"lambda", "PI", 0.5, 800, -1}},
         V{"zn_step: no aplicable: sin tiempo muerto", "cohen_coon: no aplicable: sin tiempo muerto",
           "simc: no aplicable: sin tiempo muerto y con τc = 0", "amigo: no aplicable: sin tiempo muerto",
           "zn_ultimate: no aplicable: faltan Ku y Pu", "tyreus_luyben: no aplicable: faltan Ku y Pu"}},
        {"no dead time, lambda 0",
         {FopdtModel{2, 800, 0}, UltimatePoint{3, 1000}, 100.0, 0.0},
         {{"simc", "PI", 4.0, 400, -1},
          {"zn_ultimate", "P", 1.5, -1, -1},
          {"zn_ultimate", "PI", 1.35, 830, -1},
          {"zn_ultimate", "PID", 1.764, 500, 125},
          {"tyreus_luyben", "PI", 0.9375, 2200, -1},
          {"tyreus_luyben", "PID", 1.3636363636363636, 2200, 159}},
         V{"zn_step: no aplicable: sin tiempo muerto", "cohen_coon: no aplicable: sin tiempo muerto",
           "amigo: no aplicable: sin tiempo muerto", "lambda: no aplicable: sin tiempo muerto y con λ = 0"}},
        {"Ku and Pu alone",
         {std::nullopt, UltimatePoint{3, 1000}, std::nullopt, std::nullopt},
         {{"zn_ultimate", "P", 1.5, -1, -1},
          {"zn_ultimate", "PI", 1.35, 830, -1},
          {"zn_ultimate", "PID", 1.764, 500, 125},
          {"tyreus_luyben", "PI", 0.9375, 2200, -1},
          {"tyreus_luyben", "PID", 1.3636363636363636, 2200, 159}},
         V{"zn_step: no aplicable: falta el modelo (g, T, L)", "cohen_coon: no aplicable: falta el modelo (g, T, L)",
           "simc: no aplicable: falta el modelo (g, T, L)", "amigo: no aplicable: falta el modelo (g, T, L)",
           "lambda: no aplicable: falta el modelo (g, T, L)"}},
        {"a gain of 0 and a negative Pu",
         {FopdtModel{0, 800, 100}, UltimatePoint{3, -1}, std::nullopt, std::nullopt},
         {},
         V{"zn_step: no aplicable: el modelo no es válido (g distinta de 0, T mayor que 0 y L no negativo, finitos)",
           "cohen_coon: no aplicable: el modelo no es válido (g distinta de 0, T mayor que 0 y L no negativo, finitos)",
           "simc: no aplicable: el modelo no es válido (g distinta de 0, T mayor que 0 y L no negativo, finitos)",
           "amigo: no aplicable: el modelo no es válido (g distinta de 0, T mayor que 0 y L no negativo, finitos)",
           "lambda: no aplicable: el modelo no es válido (g distinta de 0, T mayor que 0 y L no negativo, finitos)",
           "zn_ultimate: no aplicable: Ku y Pu deben ser finitos y Pu no negativo",
           "tyreus_luyben: no aplicable: Ku y Pu deben ser finitos y Pu no negativo"}},
    };
    for (const Refusal& c : cases) {
        ExpectRows(Case{c.what, c.in, c.rows});
        // Still runs when ExpectRows has stopped at a wrong row count, so one failure shows both
        // the rows and the reasons.
        EXPECT_EQ(Refusals(ComputeRules(c.in)), c.reasons) << c.what;
    }
}

// Rows that would not fit are refused one by one: a gain past the largest
// double, a time past a tuning box.
TEST(TuningRules, RefusesRowsThatDoNotFit) {
    // zn_step's P gain is T / (g * L) = 1e10 / 1e-310, about 1e320, past the largest double (about
    // 1.8e308). simc, with tau_c 1, reaches about 1e310 and overflows as well.
    const RuleTable tiny = ComputeRules({FopdtModel{1e-300, 1e10, 1e-10}, std::nullopt, 1.0, std::nullopt});
    for (const RuleRow& r : tiny.rows) EXPECT_TRUE(std::isfinite(r.kp)) << RuleName(r.rule) << " " << KindName(r.kind);
    // Must be an ASSERT: the next line reads element 0, which does not exist in an empty vector.
    ASSERT_FALSE(tiny.refusals.empty());
    // zn_step leads the table and P is its first type, so its refusal comes first. "en P" names
    // the type because the row was refused, not the whole rule.
    EXPECT_EQ(tiny.refusals[0].reason, "no aplicable en P: la ganancia Kp no es finita");

    // Pu 2587529695 ms: 0.5 Pu fits a box, 0.83 Pu (2147649646.85 ms) and 2.2 Pu do not.
    const RuleTable longPu = ComputeRules({std::nullopt, UltimatePoint{2, 2587529695.0}, std::nullopt, std::nullopt});
    std::vector<std::string> kinds;
    for (const RuleRow& r : longPu.rows) kinds.push_back(std::string(RuleName(r.rule)) + " " + KindName(r.kind));
    // PID stays although PI, listed before it, is refused: its TI is 0.5 Pu = 1293764847.5 ms and
    // its TD 0.125 Pu. P has no times, so a long Pu cannot rule it out.
    EXPECT_EQ(kinds, (std::vector<std::string>{"zn_ultimate P", "zn_ultimate PID"}));
    std::vector<std::string> refused;
    for (const RuleRefusal& r : longPu.refusals) {
        // With no model given, the other five rules are refused too, for that reason; only the two
        // that work from Ku and Pu matter here.
        if (r.rule == TuningRule::ZnUltimate || r.rule == TuningRule::TyreusLuyben) {
            refused.push_back(std::string(RuleName(r.rule)) + ": " + r.reason);
        }
    }
    // The limit is the largest 32-bit signed integer, so a time that is accepted also survives the
    // cast to int in ExpectRows.
    const char* tooLong = ": TI o TD no cabe en su casilla (de 0 a 2147483647 ms)";
    // One time that does not fit is enough to refuse a row: tyreus_luyben's PID has a TD of Pu /
    // 6.3, about 410718999 ms, which fits, but its TI of 2.2 Pu does not.
    EXPECT_EQ(refused, (std::vector<std::string>{std::string("zn_ultimate: no aplicable en PI") + tooLong,
                                                 std::string("tyreus_luyben: no aplicable en PI") + tooLong,
                                                 std::string("tyreus_luyben: no aplicable en PID") + tooLong}));
}

// A row the rounding turns into another type is refused with its reason,
// not printed as the type it no longer is: TI rounded to 0 ms is no integral
// action, TD rounded to 0 ms no derivative action, Kp written 0 in its
// five-decimal box no controller. Past the loop's largest gain, 1e9, a row
// could not be applied.
TEST(TuningRules, RefusesRowsTheRoundingTurnsIntoAnotherType) {
    struct RefusalCase {
        const char* what;
        RuleInputs in;
        std::vector<std::string> kept;      // rule and type
        std::vector<std::string> refusals;  // rule: reason, of the rows refused for these
    };
    // Follows the TI value in the reason and ends in "un " so that each case can append the type
    // lost, PI or PID. The TD text below needs no such ending, since a PID without its derivative
    // term is a PI.
    const std::string noI = " ms se redondea a 0 ms, que quita la acción integral: no sería un ";
    const std::string noD = " ms se redondea a 0 ms, que quita la acción derivativa: sería un PI";
    const std::string noKp = " se escribe 0 en su casilla de cinco decimales: sin ganancia no hay controlador";
    // The reasons quote the value before rounding, to its last digit, so reordering the arithmetic
    // of a formula can fail here while the 1e-14 tolerance above still passes. In five decimals
    // the turning point is 0.000005: with Ku 1e-5 the PID's 5.88e-06 is written 0.00001 and stays,
    // the PI's 4.5e-06 is written 0 and goes. The upper limit is inclusive: with Ku 2e9 the P's Kp
    // is exactly 1e9 and stays, and only the PID's 1.176e9 is refused.
    const RefusalCase cases[] = {
        // L 0.001 ms: every TI a few thousandths of a ms; lambda's TI is T.
        {"a dead time of a microsecond",
         {FopdtModel{1, 1000, 0.001}, std::nullopt, std::nullopt, std::nullopt},
         {"zn_step P", "cohen_coon P", "lambda PI"},
         {"zn_step: no aplicable en PI: TI = 0.0033333333333333335" + noI + "PI",
          "zn_step: no aplicable en PID: TI = 0.002" + noI + "PID",
          "cohen_coon: no aplicable en PI: TI = 0.0033333262592749797" + noI + "PI",
          "cohen_coon: no aplicable en PID: TI = 0.002461537408284672" + noI + "PID",
          "simc: no aplicable en PI: TI = 0.008" + noI + "PI",
          "amigo: no aplicable en PI: TI = 0.013349844001780981" + noI + "PI",
          "amigo: no aplicable en PID: TI = 0.007999924000759993" + noI + "PID"}},
        // Pu 3 ms: TI 1.5 (a tie, to 2), 2.49 and 6.6 ms stay; TD 0.375 and 0.476 ms do not.
        {"a period of 3 ms",
         {std::nullopt, UltimatePoint{2, 3}, std::nullopt, std::nullopt},
         {"zn_ultimate P", "zn_ultimate PI", "tyreus_luyben PI"},
         {"zn_ultimate: no aplicable en PID: TD = 0.375" + noD,
          "tyreus_luyben: no aplicable en PID: TD = 0.4761904761904762" + noD}},
        // Ku 1e-5: the P's Kp 0.000005 writes 0.00001; 0.45 and 0.588 Ku, Ku / 3.2 and Ku / 2.2 write 0.
        {"an ultimate gain of 1e-5",
         {std::nullopt, UltimatePoint{1e-5, 1000}, std::nullopt, std::nullopt},
         {"zn_ultimate P", "zn_ultimate PID"},
         {"zn_ultimate: no aplicable en PI: Kp = 4.5e-06" + noKp,
          "tyreus_luyben: no aplicable en PI: Kp = 3.125e-06" + noKp,
          "tyreus_luyben: no aplicable en PID: Kp = 4.5454545454545455e-06" + noKp}},
        {"an ultimate gain of 0",
         {std::nullopt, UltimatePoint{0, 1000}, std::nullopt, std::nullopt},
         {},
         {"zn_ultimate: no aplicable en P: Kp = 0" + noKp, "zn_ultimate: no aplicable en PI: Kp = 0" + noKp,
          "zn_ultimate: no aplicable en PID: Kp = 0" + noKp, "tyreus_luyben: no aplicable en PI: Kp = 0" + noKp,
          "tyreus_luyben: no aplicable en PID: Kp = 0" + noKp}},
        // Ku 2e9: 0.5 Ku is the largest gain itself; 0.588 Ku and the others pass it.
        {"an ultimate gain of 2e9",
         {std::nullopt, UltimatePoint{2e9, 1000}, std::nullopt, std::nullopt},
         {"zn_ultimate P", "zn_ultimate PI", "tyreus_luyben PI", "tyreus_luyben PID"},
         {"zn_ultimate: no aplicable en PID: Kp = 1.176e+09 pasa de 1000000000, la mayor ganancia del lazo"}},
    };
    for (const RefusalCase& c : cases) {
        // Adds the case's name to any failure in this pass of the loop; the comparisons below
        // carry no message of their own.
        SCOPED_TRACE(c.what);
        const RuleTable t = ComputeRules(c.in);
        std::vector<std::string> kept, refused;
        for (const RuleRow& r : t.rows) kept.push_back(std::string(RuleName(r.rule)) + " " + KindName(r.kind));
        for (const RuleRefusal& r : t.refusals) {
            // Refusals of one type start with "no aplicable en "; those of a whole rule read "no
            // aplicable: ". The prefix drops the latter, which here come from the model or the
            // ultimate point being left out.
            if (r.reason.starts_with("no aplicable en ")) refused.push_back(std::string(RuleName(r.rule)) + ": " + r.reason);
        }
        // Checks which rows survive, by rule and type, without their numbers.
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(refused, c.refusals);
    }
}

}  // namespace
}  // namespace corvelan::analysis
