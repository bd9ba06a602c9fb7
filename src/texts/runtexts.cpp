/*
 * Words a run's results for captions and goal verdicts. Small helpers turn one figure into text
 * and give kNoValue when it is absent; ValueText picks the helper that suits a metric, and
 * GoalText and VerdictText combine names, units, values and reasons into what was asked and how it
 * went. The plant, controller and step captions are put together in the same way. Words are looked
 * up at each call, so a text made earlier keeps the language it was made in.
 */
#include "runtexts.h"

#include "core/formats.h"
#include "texts/controltexts.h"
#include "texts/language.h"
#include "texts/verdicttable.h"

namespace corvelan::texts {

using exercise::GoalCheck;
using exercise::GoalState;
using exercise::Metric;

// A view of a literal or of a catalogue entry, so it stays valid after the call.
std::string_view NoOvershootText() noexcept { return Tx("sin sobrepaso"); }
std::string_view UnstableReason() noexcept { return Tx("el lazo es inestable"); }

std::string MsText(const std::optional<double>& ms) {
    return ms ? FormatF1(*ms) + " ms" : std::string(kNoValue);
}

std::string PeakText(const analysis::SegmentMetrics& m) {
    // The words replace the time only when both figures exist and the overshoot is exactly 0; an
    // overshoot of 0.04 still shows its peak time.
    if (m.peakMs && m.overshootPct && *m.overshootPct == 0.0) return std::string(NoOvershootText());
    return MsText(m.peakMs);
}

std::string ControlledText(const analysis::SegmentMetrics& m, const std::string& figure) {
    // Only a step made in manual loses its figure; a load segment keeps it even in manual.
    return m.manual && m.kind == analysis::SegmentKind::Step ? std::string(kManual) : figure;
}

std::string StepsCountText(std::size_t n) {
    return Fill(n == 1 ? Tx("%1 escalón") : Tx("%1 escalones"), {std::to_string(n)});
}

std::string PercentText(const std::optional<double>& pct) {
    return pct ? FormatF1(*pct) + " %" : std::string(kNoValue);
}

std::string IntegralText(double value, std::string_view unit) {
    return FormatF3(value) + " " + std::string(unit);
}

std::string StepText(const analysis::SegmentMetrics& m) {
    if (m.kind == analysis::SegmentKind::Load) {
        return Fill(Tx("carga a %1 s (set point %2 %)"), {FormatF1(m.tMs / 1000.0), FormatF1(m.to)});
    }
    // Dividing by 1000.0 keeps the fraction whatever type tMs has: 2500 ms reads as 2.5 s.
    return Fill(Tx("%1 → %2 % a %3 s"), {FormatF1(m.from), FormatF1(m.to), FormatF1(m.tMs / 1000.0)});
}

std::string_view MetricName(Metric m) noexcept {
    switch (m) {
        case Metric::RiseMs: return Tx("subida");
        case Metric::PeakMs: return Tx("pico");
        case Metric::OvershootPct: return Tx("sobrepaso");
        case Metric::SettlingMs: return Tx("establecimiento");
        case Metric::Iae: return Tx("IAE");
        case Metric::Ise: return Tx("ISE");
        case Metric::Itae: return Tx("ITAE");
        case Metric::MaxDev: return Tx("desviación máxima");
        case Metric::RecoveryMs: return Tx("recuperación");
        case Metric::TotalVariation: return Tx("variación total");
        case Metric::MaxDu: return Tx("salto máximo");
        case Metric::Ms: return Tx("Ms");
        case Metric::GainMargin: return Tx("margen de ganancia");
        case Metric::PhaseMarginDeg: return Tx("margen de fase");
    }
    return {};
}

// The symbols are the same in both languages and skip Tx. Error in % summed over seconds gives
// %·s; squaring the error makes it %²·s, and weighting it by time %·s². An empty unit marks a
// ratio.
std::string_view MetricUnit(Metric m) noexcept {
    switch (m) {
        case Metric::RiseMs:
        case Metric::PeakMs:
        case Metric::SettlingMs: return "ms";
        case Metric::OvershootPct: return "%";
        case Metric::Iae: return "%·s";
        case Metric::Ise: return "%²·s";
        case Metric::Itae: return "%·s²";
        case Metric::RecoveryMs: return "ms";
        case Metric::MaxDev:
        case Metric::TotalVariation:
        case Metric::MaxDu: return "%";
        // Ratios.
        case Metric::Ms:
        case Metric::GainMargin: return "";
        case Metric::PhaseMarginDeg: return "°";
    }
    return {};
}

// The cases group the metrics by how they are printed, and a missing value gives kNoValue in each
// group. A new metric needs a case here, in MetricName, in MetricUnit and in UndefinedReason, or
// its text comes out empty.
std::string ValueText(Metric m, const std::optional<double>& v) {
    switch (m) {
        case Metric::RiseMs:
        case Metric::PeakMs:
        case Metric::SettlingMs:
        case Metric::RecoveryMs: return MsText(v);
        case Metric::OvershootPct:
        case Metric::MaxDev:
        case Metric::TotalVariation:
        case Metric::MaxDu: return PercentText(v);
        case Metric::Iae:
        case Metric::Ise:
        case Metric::Itae: return v ? IntegralText(*v, MetricUnit(m)) : std::string(kNoValue);
        case Metric::Ms:
        case Metric::GainMargin: return v ? FormatFixed(*v, 2, 2) : std::string(kNoValue);
        case Metric::PhaseMarginDeg: return v ? FormatFixed(*v, 1, 1) + " °" : std::string(kNoValue);
    }
    return {};
}

// Takes it as given that the metric has no value and does not check. The 90 %, 2 % and 1 point are
// written into the sentences, so they must change together with the analysis that applies them.
std::string_view UndefinedReason(Metric m) noexcept {
    switch (m) {
        case Metric::RiseMs: return Tx("no llega al 90 % del escalón");
        case Metric::SettlingMs: return Tx("no entra en la banda del 2 %");
        case Metric::RecoveryMs: return Tx("no vuelve a 1 punto del set point");
        // Undefined only for a change of less than 1 point, or a segment
        // without ticks.
        case Metric::PeakMs:
        case Metric::OvershootPct: return Tx("el escalón mueve la medida menos de 1 punto");
        case Metric::MaxDev:
        case Metric::Iae:
        case Metric::Ise:
        case Metric::Itae:
        case Metric::TotalVariation:
        case Metric::MaxDu: return Tx("el tramo no llegó a medirse");
        // Where the margin would be read, the loop never gets.
        case Metric::GainMargin: return Tx("no cruza −180°");
        case Metric::PhaseMarginDeg: return Tx("|L| no cruza 1");
        case Metric::Ms: return Tx("el lazo no llegó a analizarse");
    }
    return {};
}

std::string_view FailureReason(const GoalCheck& c) noexcept {
    // Instability concerns the whole loop, so it is named ahead of the reason tied to a single
    // metric.
    return c.unstable ? UnstableReason() : UndefinedReason(c.metric);
}

// Gives, for example, "Escalón 2 · sobrepaso ≤ 10 %". A goal on the loop is recognised first, then
// one on a load; a load number of 0 means that the goal belongs to a step.
std::string GoalText(const GoalCheck& c) {
    // The limit as the teacher wrote it: "10", "2,5".
    const std::string segment = c.OnLoop()       ? std::string(Tx("Lazo"))
                                : c.load != 0 ? Fill(Tx("Perturbación %1"), {std::to_string(c.load)})
                                              : Fill(Tx("Escalón %1"), {std::to_string(c.step)});
    const std::string_view unit = MetricUnit(c.metric);
    // A metric with a minimum reads ≥ and the others ≤. The space goes in with the unit, so a
    // ratio does not end in a blank.
    return segment + " · " + std::string(MetricName(c.metric)) + (exercise::MetricIsMinimum(c.metric) ? " ≥ " : " ≤ ") +
           FormatReadable(c.limit, 3) + (unit.empty() ? "" : " " + std::string(unit));
}

std::string VerdictText(const GoalCheck& c) {
    switch (c.state) {
        case GoalState::Passed:
            // The two flags are tested before the value, so words take the place of a figure. With
            // noCrossing, the reason that would explain a missing margin explains a pass instead.
            if (c.noOvershoot) return Fill(Tx("cumple (%1)"), {NoOvershootText()});
            if (c.noCrossing) return Fill(Tx("cumple (%1)"), {UndefinedReason(c.metric)});
            return Fill(Tx("cumple (%1)"), {ValueText(c.metric, c.value)});
        case GoalState::Failed:
            // Without a value the reason follows a colon; with one, the measured figure goes in
            // brackets.
            if (!c.value) return Fill(Tx("no cumple: %1"), {FailureReason(c)});
            return Fill(Tx("no cumple (%1)"), {ValueText(c.metric, c.value)});
        case GoalState::Pending: return Tx("pendiente");
        case GoalState::NoData: return Tx("sin datos");
    }
    return {};
}

std::string SummaryText(const std::vector<GoalCheck>& checks) {
    // Without this, a run with no goals would read as 0 of 0 met.
    if (checks.empty()) return Tx("Sin objetivos");
    // Goals as the file writes them, each met when all its limits are.
    const GoalTally t = TallyGoals(checks);
    return Fill(Tx("%1 de %2 objetivos cumplidos"), {std::to_string(t.goalsMet), std::to_string(t.goals)});
}

std::string TuningCaption(double kp, double ki, double kd, std::uint32_t tiMs, std::uint32_t tdMs, bool autoGains) {
    std::string s = "Kp " + FormatF5(kp) + " · Ki " + FormatF5(ki) + " · Kd " + FormatF5(kd);
    // The times are shown only when autoGains is set; otherwise the caption ends at the three
    // gains.
    if (autoGains) s += " · TI " + std::to_string(tiMs) + " ms · TD " + std::to_string(tdMs) + " ms";
    return s;
}

std::string ControllerCaption(const PidOptions& options) {
    const std::string form = texts::DescribeControllerForm(options);
    // Default options have an empty form, and the label is then left out as well.
    return form.empty() ? std::string() : Fill(Tx("Controlador: %1"), {form});
}

std::string PlantShapeText(int stages, double gain, double measNoise) {
    std::string s;
    // Each part names a departure from one stage, gain 1 and no measurement noise, and brings its
    // own separator, so the result can be added to any caption. Three stages alone give " · 3
    // etapas"; a plant with none of these adds nothing.
    if (stages != 1) s += Fill(Tx(" · %1 etapas"), {std::to_string(stages)});
    if (gain != 1) s += Fill(Tx(" · ganancia %1"), {FormatFixed(gain, 0, 3)});
    if (measNoise != 0) s += Fill(Tx(" · ruido de medida %1 %"), {FormatF2(measNoise)});
    return s;
}

std::string PlantCaption(std::uint32_t thauMs, double noisePct, std::uint32_t deadTimeMs, int stages, double gain,
                         double measNoise) {
    std::string s = Fill(Tx("Planta: Thau %1 ms · ruido %2 %"), {std::to_string(thauMs), FormatF1(noisePct)});
    if (deadTimeMs != 0) s += Fill(Tx(" · tiempo muerto %1 ms"), {std::to_string(deadTimeMs)});
    return s + PlantShapeText(stages, gain, measNoise);
}

std::string PlantDetail(double plantK, std::uint32_t thauMs, std::uint32_t deadTimeMs, double noisePct, bool limiter,
                        int stages, double gain, double measNoise) {
    // Unlike PlantCaption, this shows the dead time even when it is 0. The limiter's state picks a
    // whole sentence, so each one has its own translation.
    return Fill(limiter ? Tx("Planta: K %1 (Thau %2 ms) · tiempo muerto %3 ms · ruido %4 % · limitador activo")
                        : Tx("Planta: K %1 (Thau %2 ms) · tiempo muerto %3 ms · ruido %4 % · limitador inactivo"),
                {FormatF3(plantK), std::to_string(thauMs), std::to_string(deadTimeMs), FormatF2(noisePct)}) +
           PlantShapeText(stages, gain, measNoise);
}

std::string StepCaption(const analysis::SegmentMetrics& m) {
    // In manual only the IAE is given, without the response times or the overshoot. StepText's own
    // % signs do no harm, since Fill does not scan the arguments it inserts.
    if (m.manual) return Fill(Tx("Escalón %1: en manual, IAE %2"), {StepText(m), IntegralText(m.iae, "%·s")});
    return Fill(Tx("Escalón %1: subida %2, pico %3, sobrepaso %4, establecimiento %5, IAE %6"),
                {StepText(m), MsText(m.riseMs), PeakText(m), PercentText(m.overshootPct), MsText(m.settlingMs),
                 IntegralText(m.iae, "%·s")});
}

}  // namespace corvelan::texts
