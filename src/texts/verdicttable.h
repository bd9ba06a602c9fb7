#pragma once
// The goals' verdicts as a table a person reads (corvelan-sim --table):
// aligned columns, Spanish words, each value rounded to what it means.
// Numbers follow the process-wide FormatSettings, as every text here does.
#include <string>
#include <vector>

#include "exercise/checker.h"

namespace corvelan::texts {

// A metric's value as the table shows it: milliseconds whole, percentages,
// Ms and the margins with two decimals, the integrals (IAE, ISE, ITAE) to
// four significant digits.
std::string TableValue(exercise::Metric m, double v);

// A header and one line per check: objetivo, tramo ("escalón 1",
// "perturbación 2", "lazo"), métrica, límite (as written, to four decimals at most),
// valor (TableValue, or "—"), unidad, cumple ("sí", "no", or "no: " and the
// reason a check has no value, FailureReason); columns padded to their widest cell in
// characters. Then the line SummaryText gives. Every line ends in '\n'.
std::string VerdictTable(const std::vector<exercise::GoalCheck>& checks);

}  // namespace corvelan::texts
