/*
 * Turns a run's goal checks into an aligned plain-text table that ends in a tally line.
 * VerdictTable first builds a header and one row of strings per check, then measures the columns
 * and only then writes, because padding needs the widest cell. Values are rounded per metric by
 * TableValue, and TallyGoals folds consecutive checks into goals for the last line. Nothing is
 * kept between calls except the process-wide number format and language.
 */
#include "verdicttable.h"

#include <array>
#include <cmath>

#include "core/formats.h"
#include "core/text.h"
#include "runtexts.h"
#include "texts/language.h"

namespace corvelan::texts {
namespace {

using exercise::GoalCheck;
using exercise::Metric;


// Four significant digits, without an exponent: 0.01235, 12.35, 1235, 12350.
std::string FourDigits(double v) {
    // Zero and non-finite values have no usable log10, so they leave before the exponent is taken.
    if (v == 0 || !std::isfinite(v)) return FormatFixed(v, 0, 0);
    const int e = static_cast<int>(std::floor(std::log10(std::fabs(v))));
    // From 1000 up the rounding falls on whole tens, hundreds and so on: 12346 has e = 4, step 10,
    // and gives 12350.
    if (e >= 3) {
        const double step = std::pow(10.0, e - 3);
        return FormatFixed(std::nearbyint(v / step) * step, 0, 0);
    }
    const int decimals = 3 - e;
    std::string s = FormatFixed(v, decimals, decimals);
    // Rounding up to the next power of ten gives a fifth digit: 9.9996 -> 10.000.
    std::size_t digits = 0;
    // Zeros before the first significant digit don't count, nor do the sign and the separator:
    // 0.01235 has four digits, 10.000 five.
    bool leading = true;
    for (char c : s) {
        if (c < '0' || c > '9') continue;
        if (leading && c == '0') continue;
        leading = false;
        ++digits;
    }
    // Here e is at most 2, so decimals is at least 1 and dropping one can't go negative: 999.96
    // gives 1000.0, then 1000.
    return digits > 4 ? FormatFixed(v, decimals - 1, decimals - 1) : s;
}

}  // namespace

GoalTally TallyGoals(const std::vector<GoalCheck>& checks) {
    GoalTally t;
    // Only neighbours with the same goal number are grouped; a goal split by another would be
    // counted twice. Checks of goals 1, 1, 2 that pass, fail, pass give 1 of 2 goals and 2 of 3
    // limits.
    for (std::size_t i = 0; i < checks.size();) {
        // A goal's checks come together, in its keys' order.
        bool met = true;
        std::size_t j = i;
        for (; j < checks.size() && checks[j].goal == checks[i].goal; ++j) {
            const bool passed = checks[j].state == exercise::GoalState::Passed;
            met = met && passed;
            ++t.limits;
            t.limitsMet += passed ? 1 : 0;
        }
        ++t.goals;
        t.goalsMet += met ? 1 : 0;
        i = j;
    }
    return t;
}

std::string TallyText(const GoalTally& t) {
    return Fill(Tx("%1 de %2 objetivos (%3 de %4 límites)"), {std::to_string(t.goalsMet), std::to_string(t.goals),
                                                              std::to_string(t.limitsMet), std::to_string(t.limits)});
}

std::string TableValue(Metric m, double v) {
    switch (m) {
        case Metric::RiseMs:
        case Metric::PeakMs:
        case Metric::SettlingMs:
        case Metric::RecoveryMs: return FormatFixed(v, 0, 0);
        case Metric::OvershootPct:
        case Metric::MaxDev:
        case Metric::TotalVariation:
        case Metric::MaxDu: return FormatFixed(v, 2, 2);
        case Metric::Iae:
        case Metric::Ise:
        case Metric::Itae: return FourDigits(v);
        case Metric::Ms:
        case Metric::GainMargin:
        case Metric::PhaseMarginDeg: return FormatFixed(v, 2, 2);
    }
    return {};
}

std::string VerdictTable(const std::vector<GoalCheck>& checks) {
    constexpr std::size_t kColumns = 7;
    using Line = std::array<std::string, kColumns>;
    std::vector<Line> lines;
    lines.push_back({Tx("objetivo"), Tx("tramo"), Tx("métrica"), Tx("límite"), Tx("valor"), Tx("unidad"), Tx("cumple")});
    for (const GoalCheck& c : checks) {
        std::string verdict = c.passed ? Tx("sí") : Tx("no");
        if (!c.passed && !c.value) verdict += ": " + std::string(FailureReason(c));
        // A margin without its crossing can pass, so the reason may also follow a "sí".
        if (c.noCrossing) verdict += ": " + std::string(UndefinedReason(c.metric));
        lines.push_back({std::to_string(c.goal),
                         c.OnLoop()     ? std::string(Tx("lazo"))
                         : c.load != 0 ? Fill(Tx("perturbación %1"), {std::to_string(c.load)})
                                       : Fill(Tx("escalón %1"), {std::to_string(c.step)}),
                         std::string(MetricName(c.metric)), FormatReadable(c.limit, 4),
                         c.value ? TableValue(c.metric, *c.value) : std::string(kNoValue),
                         std::string(MetricUnit(c.metric)), verdict});
    }
    std::array<std::size_t, kColumns> widths{};
    for (const Line& l : lines) {
        // Widths count characters, not bytes: "métrica" is 7 wide but takes 8 bytes in UTF-8.
        for (std::size_t i = 0; i < kColumns; ++i) widths[i] = std::max(widths[i], Utf8Chars(l[i]));
    }
    std::string out;
    for (const Line& l : lines) {
        for (std::size_t i = 0; i < kColumns; ++i) {
            // Can't wrap below zero, since widths holds the maximum over these same lines, header
            // included.
            const std::size_t pad = widths[i] - Utf8Chars(l[i]);
            // Numbers line up on the right; the last column is not padded,
            // so no line ends in spaces.
            const bool number = i == 3 || i == 4;
            if (number) out.append(pad, ' ');
            out += l[i];
            if (i + 1 < kColumns) out.append((number ? 0 : pad) + 2, ' ');
        }
        out += '\n';
    }
    out += (checks.empty() ? SummaryText(checks) : TallyText(TallyGoals(checks))) + "\n";
    return out;
}

}  // namespace corvelan::texts
