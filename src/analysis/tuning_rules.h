#pragma once
// Tuning rules a course compares: from a first-order-plus-dead-time model
// (g, T, L) and from the ultimate gain and period (Ku, Pu). Qt-free; any
// thread; allocates.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/identify.h"

namespace corvelan::analysis {

// In the order the table lists them.
enum class TuningRule { ZnStep, CohenCoon, Simc, Amigo, Lambda, ZnUltimate, TyreusLuyben };
enum class ControllerKind { P, PI, PID };

// "zn_step", "cohen_coon", "simc", "amigo", "lambda", "zn_ultimate", "tyreus_luyben".
const char* RuleName(TuningRule rule) noexcept;
// "P", "PI", "PID".
const char* KindName(ControllerKind kind) noexcept;

struct UltimatePoint {
    double ku = 0;
    double puMs = 0;
};

struct RuleInputs {
    std::optional<FopdtModel> model;
    std::optional<UltimatePoint> ultimate;
    std::optional<double> tauCMs;    // SIMC's closed-loop time constant; L when not set
    std::optional<double> lambdaMs;  // lambda tuning's; T when not set
};

struct RuleRow {
    TuningRule rule;
    ControllerKind kind;
    double kp;  // unrounded
    // Whole ms, rounded to the nearest with ties to even, as the calculator
    // rounds; empty where the type has no such term.
    std::optional<std::uint32_t> tiMs, tdMs;
};

// Why a rule (or one of its types) gives no row, in Spanish, e.g.
// "no aplicable: sin tiempo muerto".
struct RuleRefusal {
    TuningRule rule;
    std::string reason;
};

struct RuleTable {
    std::vector<RuleRow> rows;  // the table's order: rule, then P, PI, PID
    std::vector<RuleRefusal> refusals;
};

// Every rule and type the table has a formula for. A row whose formula would
// divide by zero, whose inputs are missing, whose gain or times would not
// fit (a gain that is not finite or past 1e9, a time past a tuning box's
// 2147483647 ms), or that the rounding would turn into another type (Kp
// written 0 in its five-decimal box, TI or TD rounded to 0 ms) is left out and its
// reason given instead. zn_ultimate is the
// ultimate-sensitivity calculator's rule, figure for figure.
RuleTable ComputeRules(const RuleInputs& in);

}  // namespace corvelan::analysis
