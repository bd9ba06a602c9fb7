// The words that describe a run, as the panels, the caption and the report
// show them, in both decimal separators.
#include "texts/runtexts.h"
#include "texts/verdicttable.h"

#include <gtest/gtest.h>

#include "support/decimal_separator.h"

namespace corvelan::texts {
namespace {

using exercise::GoalCheck;
using exercise::GoalState;
using exercise::Metric;

// The parameter is the decimal separator, so each TEST_P body runs once with "." and once with
// ",".
class RunTextsTest : public ::testing::TestWithParam<const char*> {
protected:
    // Takes the same parameter as S(), because the texts under test and the expected ones must use
    // one separator.
    test::DecimalSeparatorScope separator_{GetParam()};
    // The expected text written with '.', in the separator under test.
    std::string S(std::string text) const {
        // Every '.' is replaced, so an expected text passed through here cannot hold a full stop
        // as punctuation. Characters such as "→" or "ó" are left whole, since no byte of a
        // multi-byte UTF-8 character equals '.'.
        for (char& c : text) {
            if (c == '.') c = GetParam()[0];
        }
        return text;
    }
};

// The settling time is left unset on purpose of the captions below, which show it as "—".
// Overshoot and IAE carry more digits than are printed, so rounding is tested too: 12.345 gives
// 12.3 and 12.3456 gives 12.346.
analysis::SegmentMetrics Step() {
    analysis::SegmentMetrics m;
    m.tMs = 2500;
    m.from = 10;
    m.to = 60;
    m.riseMs = 840;
    m.peakMs = 1230;
    m.overshootPct = 12.345;
    m.iae = 12.3456;
    return m;
}

TEST_P(RunTextsTest, StepAndCaptions) {
    const analysis::SegmentMetrics m = Step();
    EXPECT_EQ(StepText(m), S("10.0 → 60.0 % a 2.5 s"));
    EXPECT_EQ(StepCaption(m), S("Escalón 10.0 → 60.0 % a 2.5 s: subida 840.0 ms, pico 1230.0 ms, "
                                "sobrepaso 12.3 %, establecimiento —, IAE 12.346 %·s"));
    EXPECT_EQ(PeakText(m), S("1230.0 ms"));
    analysis::SegmentMetrics flat = m;
    // A peak time is still present, yet the text must not show it: with an overshoot of 0 the
    // words replace the 10000 ms.
    flat.peakMs = 10000;
    flat.overshootPct = 0;
    EXPECT_EQ(PeakText(flat), "sin sobrepaso");
    EXPECT_EQ(StepCaption(flat), S("Escalón 10.0 → 60.0 % a 2.5 s: subida 840.0 ms, pico sin sobrepaso, "
                                   "sobrepaso 0.0 %, establecimiento —, IAE 12.346 %·s"));
    // Metrics with nothing measured give the dash, which is kept apart from a measured response
    // without overshoot.
    EXPECT_EQ(PeakText(analysis::SegmentMetrics{}), "—");
    // A step in manual mode: no figure of a controller's work.
    analysis::SegmentMetrics manual = m;
    // Only the flag changes. Rise, peak and overshoot are still filled in, so their absence from
    // the caption comes from the flag alone, while the IAE stays.
    manual.manual = true;
    EXPECT_EQ(StepCaption(manual), S("Escalón 10.0 → 60.0 % a 2.5 s: en manual, IAE 12.346 %·s"));
    EXPECT_EQ(ControlledText(manual, PeakText(manual)), "manual");
    EXPECT_EQ(ControlledText(m, PeakText(m)), S("1230.0 ms"));
    EXPECT_EQ(StepsCountText(1), "1 escalón");
    EXPECT_EQ(StepsCountText(3), "3 escalones");
    EXPECT_EQ(TuningCaption(8, 20, 0.8, 400, 100), S("Kp 8.0 · Ki 20.0 · Kd 0.8 · TI 400 ms · TD 100 ms"));
    // Explicit gains: the times made nothing, so they are not shown.
    EXPECT_EQ(TuningCaption(6, 30, 0, 400, 100, false), S("Kp 6.0 · Ki 30.0 · Kd 0.0"));
    // A dead time of 0 is dropped from the caption, but a noise of 0 is still written as 0.0 %.
    EXPECT_EQ(PlantCaption(995, 0, 0), S("Planta: Thau 995 ms · ruido 0.0 %"));
    EXPECT_EQ(PlantCaption(995, 2.5, 300), S("Planta: Thau 995 ms · ruido 2.5 % · tiempo muerto 300 ms"));
    // With every option at its default there is no text at all, not even the "Controlador:"
    // prefix.
    EXPECT_EQ(ControllerCaption(PidOptions{}), "");
    PidOptions form;
    form.SpWeight = 0.5;
    form.Windup = AntiWindup::Conditional;
    EXPECT_EQ(ControllerCaption(form), S("Controlador: b 0.5, integración condicional"));
    EXPECT_EQ(PlantDetail(0.01, 995, 300, 2.25, false),
              S("Planta: K 0.01 (Thau 995 ms) · tiempo muerto 300 ms · ruido 2.25 % · limitador inactivo"));
}

TEST_P(RunTextsTest, GoalsAndVerdicts) {
    struct Row {
        Metric metric;
        double limit;
        std::optional<double> value;
        GoalState state;
        const char* goal;
        const char* verdict;
    };
    // Limits appear with the digits they need (10, 2.5, 0.125), while measured values are rounded
    // for their metric: 8.24 gives 8.2 and 3.14159 gives 3.142. A failed check without a value
    // states a reason that depends on the metric; pending and no-data checks state none.
    const Row rows[] = {
        {Metric::OvershootPct, 10, 8.24, GoalState::Passed, "Escalón 2 · sobrepaso ≤ 10 %", "cumple (8.2 %)"},
        {Metric::SettlingMs, 1500, std::nullopt, GoalState::Failed, "Escalón 2 · establecimiento ≤ 1500 ms",
         "no cumple: no entra en la banda del 2 %"},
        {Metric::RiseMs, 900, std::nullopt, GoalState::Failed, "Escalón 2 · subida ≤ 900 ms",
         "no cumple: no llega al 90 % del escalón"},
        {Metric::RecoveryMs, 3000, std::nullopt, GoalState::Failed, "Escalón 2 · recuperación ≤ 3000 ms",
         "no cumple: no vuelve a 1 punto del set point"},
        {Metric::Ise, 2.5, 3.14159, GoalState::Failed, "Escalón 2 · ISE ≤ 2.5 %²·s", "no cumple (3.142 %²·s)"},
        {Metric::Itae, 0.125, std::nullopt, GoalState::Pending, "Escalón 2 · ITAE ≤ 0.125 %·s²", "pendiente"},
        {Metric::RiseMs, 800, std::nullopt, GoalState::NoData, "Escalón 2 · subida ≤ 800 ms", "sin datos"},
    };
    // Built by hand because Row has no field for noOvershoot. The flag takes precedence over the
    // value, so 10000 never appears in the verdict.
    GoalCheck flat;
    flat.metric = Metric::PeakMs;
    flat.value = 10000;
    flat.state = GoalState::Passed;
    flat.noOvershoot = true;
    EXPECT_EQ(VerdictText(flat), "cumple (sin sobrepaso)");
    // A row's goal and verdict, on segment step (0: the loop's own).
    const auto expectRow = [this](const Row& r, int step) {
        GoalCheck c;
        // The step number picks the prefix: 2 gives "Escalón 2" and 0 gives "Lazo".
        c.step = step;
        c.metric = r.metric;
        c.limit = r.limit;
        c.value = r.value;
        c.state = r.state;
        EXPECT_EQ(GoalText(c), S(r.goal));
        EXPECT_EQ(VerdictText(c), S(r.verdict));
    };
    for (const Row& r : rows) expectRow(r, 2);
    // The loop's own goals: no segment, the margins as minimums, and what a
    // check says when its loop is unstable.
    const Row loopRows[] = {
        {Metric::Ms, 1.6, 1.4321, GoalState::Passed, "Lazo · Ms ≤ 1.6", "cumple (1.43)"},
        {Metric::GainMargin, 2, 1.5, GoalState::Failed, "Lazo · margen de ganancia ≥ 2", "no cumple (1.50)"},
        {Metric::PhaseMarginDeg, 45.5, 52.34, GoalState::Passed, "Lazo · margen de fase ≥ 45.5 °",
         "cumple (52.3 °)"},
    };
    for (const Row& r : loopRows) expectRow(r, 0);
    // No value is set: noCrossing supplies the reason for the pass, and the metric chooses between
    // the phase wording and the |L| wording.
    GoalCheck open;
    open.step = 0;
    open.metric = Metric::GainMargin;
    open.state = GoalState::Passed;
    open.noCrossing = true;
    EXPECT_EQ(VerdictText(open), "cumple (no cruza −180°)");
    open.metric = Metric::PhaseMarginDeg;
    EXPECT_EQ(VerdictText(open), "cumple (|L| no cruza 1)");
    // There is no value here either, but the unstable flag gives its own reason in place of the
    // one for an overshoot that could not be measured.
    GoalCheck unstable;
    unstable.metric = Metric::OvershootPct;
    unstable.state = GoalState::Failed;
    unstable.unstable = true;
    EXPECT_EQ(VerdictText(unstable), "no cumple: el lazo es inestable");

    std::vector<GoalCheck> checks(4);
    // Each check gets its own goal number, so the four count as four goals with one limit each.
    for (int i = 0; i < 4; ++i) checks[i].goal = i + 1;
    checks[1].state = GoalState::Passed;
    checks[3].state = GoalState::Passed;
    EXPECT_EQ(SummaryText(checks), "2 de 4 objetivos cumplidos");
    // Goals as the file writes them: the first of two limits, met; the
    // second of one, met; the third of three, one limit short.
    const GoalState Ok = GoalState::Passed, No = GoalState::Failed;
    const std::pair<int, GoalState> written[] = {{1, Ok}, {1, Ok}, {2, Ok}, {3, Ok}, {3, No}, {3, Ok}};
    // The four checks above must go first, or they would be counted together with the six that
    // follow.
    checks.clear();
    for (const auto& [goal, state] : written) {
        GoalCheck c;
        c.goal = goal;
        c.state = state;
        checks.push_back(c);
    }
    // Goals are counted here, not checks: goal 3 has two limits met and one failed, so it does not
    // count, which leaves 2 of 3. The tally below also counts limits, where the same failure
    // leaves 5 of 6.
    EXPECT_EQ(SummaryText(checks), "2 de 3 objetivos cumplidos");
    EXPECT_EQ(TallyText(TallyGoals(checks)), "2 de 3 objetivos (5 de 6 límites)");
    // An empty list has words of its own instead of "0 de 0".
    EXPECT_EQ(SummaryText({}), "Sin objetivos");
}

TEST_P(RunTextsTest, TableValuesAreRoundedToWhatTheyMean) {
    struct Row {
        Metric metric;
        double value;
        const char* text;
    };
    // Times round to whole milliseconds, overshoot and MaxDu to two decimals, and the integrals to
    // four significant digits: 0.0123456 gives 0.01235 and 123456 gives 123500. The value 9.99996
    // checks that digits are counted after rounding: it becomes 10.00, not 10.000. Zero is written
    // plainly as "0".
    const Row rows[] = {
        {Metric::SettlingMs, 3100.4, "3100"},   {Metric::RiseMs, 839.5, "840"},
        {Metric::OvershootPct, 12.5603, "12.56"}, {Metric::MaxDu, 0.005, "0.01"},
        {Metric::Iae, 14.6149, "14.61"},       {Metric::Ise, 0.0123456, "0.01235"},
        {Metric::Itae, 123456.0, "123500"},    {Metric::Iae, 9.99996, "10.00"},
        {Metric::Iae, 0, "0"},                 {Metric::Ise, 1234.4, "1234"},
    };
    // The value is added to the message because all rows share this one assertion.
    for (const Row& r : rows) EXPECT_EQ(TableValue(r.metric, r.value), S(r.text)) << r.value;
}

// Without this line the TEST_P bodies above would have no parameter and would not run.
INSTANTIATE_TEST_SUITE_P(Separators, RunTextsTest, ::testing::Values(".", ","));

}  // namespace
}  // namespace corvelan::texts
