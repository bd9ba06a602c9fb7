#pragma once
// The goals' verdicts as a table a person reads (corvelan-sim --table):
// aligned columns, Spanish words, each value rounded to what it means.
// Numbers follow the process-wide FormatSettings, as every text here does.
#include <string>
#include <vector>

#include "exercise/checker.h"

namespace corvelan::texts {

// The goals as the file writes them (one per [[objetivo]]), and their
// limits: a goal is met when every one of its limits is.
struct GoalTally {
    std::size_t goals = 0, goalsMet = 0, limits = 0, limitsMet = 0;
};
GoalTally TallyGoals(const std::vector<exercise::GoalCheck>& checks);
// "1 de 2 objetivos (3 de 4 límites)".
std::string TallyText(const GoalTally& t);

// A metric's value as the table shows it: milliseconds whole, percentages,
// Ms and the margins with two decimals, the integrals (IAE, ISE, ITAE) to
// four significant digits.
std::string TableValue(exercise::Metric m, double v);

// A header and one line per check: objetivo, tramo ("escalón 1",
// "perturbación 2", "lazo"), métrica, límite (as written, to four decimals at most),
// valor (TableValue, or "—"), unidad, cumple ("sí", "no", or "no: " and the
// reason a check has no value, FailureReason); columns padded to their widest cell in
// characters. Then TallyText's line, or "Sin objetivos". Every line ends in
// '\n'.
std::string VerdictTable(const std::vector<exercise::GoalCheck>& checks);

}  // namespace corvelan::texts
