#include "runtexts.h"

#include "core/formats.h"
#include "texts/controltexts.h"
#include "texts/verdicttable.h"

namespace corvelan::texts {

using exercise::GoalCheck;
using exercise::GoalState;
using exercise::Metric;

std::string MsText(const std::optional<double>& ms) {
    return ms ? FormatF1(*ms) + " ms" : std::string(kNoValue);
}

std::string PeakText(const analysis::SegmentMetrics& m) {
    if (m.peakMs && m.overshootPct && *m.overshootPct == 0.0) return std::string(kNoOvershoot);
    return MsText(m.peakMs);
}

std::string ControlledText(const analysis::SegmentMetrics& m, const std::string& figure) {
    return m.manual && m.kind == analysis::SegmentKind::Step ? std::string(kManual) : figure;
}

std::string StepsCountText(std::size_t n) { return std::to_string(n) + (n == 1 ? " escalón" : " escalones"); }

std::string PercentText(const std::optional<double>& pct) {
    return pct ? FormatF1(*pct) + " %" : std::string(kNoValue);
}

std::string IntegralText(double value, std::string_view unit) {
    return FormatF3(value) + " " + std::string(unit);
}

std::string StepText(const analysis::SegmentMetrics& m) {
    if (m.kind == analysis::SegmentKind::Load) {
        return "carga a " + FormatF1(m.tMs / 1000.0) + " s (set point " + FormatF1(m.to) + " %)";
    }
    return FormatF1(m.from) + " → " + FormatF1(m.to) + " % a " + FormatF1(m.tMs / 1000.0) + " s";
}

std::string_view MetricName(Metric m) noexcept {
    switch (m) {
        case Metric::RiseMs: return "subida";
        case Metric::PeakMs: return "pico";
        case Metric::OvershootPct: return "sobrepaso";
        case Metric::SettlingMs: return "establecimiento";
        case Metric::Iae: return "IAE";
        case Metric::Ise: return "ISE";
        case Metric::Itae: return "ITAE";
        case Metric::MaxDev: return "desviación máxima";
        case Metric::RecoveryMs: return "recuperación";
        case Metric::TotalVariation: return "variación total";
        case Metric::MaxDu: return "salto máximo";
        case Metric::Ms: return "Ms";
        case Metric::GainMargin: return "margen de ganancia";
        case Metric::PhaseMarginDeg: return "margen de fase";
    }
    return {};
}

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

std::string_view UndefinedReason(Metric m) noexcept {
    switch (m) {
        case Metric::RiseMs: return "no llega al 90 % del escalón";
        case Metric::SettlingMs: return "no entra en la banda del 2 %";
        case Metric::RecoveryMs: return "no vuelve a 1 punto del set point";
        // Undefined only for a change of less than 1 point, or a segment
        // without ticks.
        case Metric::PeakMs:
        case Metric::OvershootPct: return "el escalón mueve la medida menos de 1 punto";
        case Metric::MaxDev:
        case Metric::Iae:
        case Metric::Ise:
        case Metric::Itae:
        case Metric::TotalVariation:
        case Metric::MaxDu: return "el tramo no llegó a medirse";
        // Where the margin would be read, the loop never gets.
        case Metric::GainMargin: return "no cruza −180°";
        case Metric::PhaseMarginDeg: return "|L| no cruza 1";
        case Metric::Ms: return "el lazo no llegó a analizarse";
    }
    return {};
}

std::string_view FailureReason(const GoalCheck& c) noexcept {
    return c.unstable ? kUnstableReason : UndefinedReason(c.metric);
}

std::string GoalText(const GoalCheck& c) {
    // The limit as the teacher wrote it: "10", "2,5".
    const std::string segment = c.OnLoop()       ? std::string("Lazo")
                                : c.load != 0 ? "Perturbación " + std::to_string(c.load)
                                              : "Escalón " + std::to_string(c.step);
    const std::string_view unit = MetricUnit(c.metric);
    return segment + " · " + std::string(MetricName(c.metric)) + (exercise::MetricIsMinimum(c.metric) ? " ≥ " : " ≤ ") +
           FormatReadable(c.limit, 3) + (unit.empty() ? "" : " " + std::string(unit));
}

std::string VerdictText(const GoalCheck& c) {
    switch (c.state) {
        case GoalState::Passed:
            if (c.noOvershoot) return "cumple (" + std::string(kNoOvershoot) + ")";
            if (c.noCrossing) return "cumple (" + std::string(UndefinedReason(c.metric)) + ")";
            return "cumple (" + ValueText(c.metric, c.value) + ")";
        case GoalState::Failed:
            if (!c.value) return "no cumple: " + std::string(FailureReason(c));
            return "no cumple (" + ValueText(c.metric, c.value) + ")";
        case GoalState::Pending:
        case GoalState::NoData: return std::string(exercise::GoalStateText(c.state));
    }
    return {};
}

std::string SummaryText(const std::vector<GoalCheck>& checks) {
    if (checks.empty()) return "Sin objetivos";
    // Goals as the file writes them, each met when all its limits are.
    const GoalTally t = TallyGoals(checks);
    return std::to_string(t.goalsMet) + " de " + std::to_string(t.goals) + " objetivos cumplidos";
}

std::string TuningCaption(double kp, double ki, double kd, std::uint32_t tiMs, std::uint32_t tdMs, bool autoGains) {
    std::string s = "Kp " + FormatF5(kp) + " · Ki " + FormatF5(ki) + " · Kd " + FormatF5(kd);
    if (autoGains) s += " · TI " + std::to_string(tiMs) + " ms · TD " + std::to_string(tdMs) + " ms";
    return s;
}

std::string ControllerCaption(const PidOptions& options) {
    const std::string form = texts::DescribeControllerForm(options);
    return form.empty() ? std::string() : "Controlador: " + form;
}

std::string PlantShapeText(int stages, double gain, double measNoise) {
    std::string s;
    if (stages != 1) s += " · " + std::to_string(stages) + " etapas";
    if (gain != 1) s += " · ganancia " + FormatFixed(gain, 0, 3);
    if (measNoise != 0) s += " · ruido de medida " + FormatF2(measNoise) + " %";
    return s;
}

std::string PlantCaption(std::uint32_t thauMs, double noisePct, std::uint32_t deadTimeMs, int stages, double gain,
                         double measNoise) {
    std::string s = "Planta: Thau " + std::to_string(thauMs) + " ms · ruido " + FormatF1(noisePct) + " %";
    if (deadTimeMs != 0) s += " · tiempo muerto " + std::to_string(deadTimeMs) + " ms";
    return s + PlantShapeText(stages, gain, measNoise);
}

std::string PlantDetail(double plantK, std::uint32_t thauMs, std::uint32_t deadTimeMs, double noisePct, bool limiter,
                        int stages, double gain, double measNoise) {
    return "Planta: K " + FormatF3(plantK) + " (Thau " + std::to_string(thauMs) + " ms) · tiempo muerto " +
           std::to_string(deadTimeMs) + " ms · ruido " + FormatF2(noisePct) + " % · limitador " +
           (limiter ? "activo" : "inactivo") + PlantShapeText(stages, gain, measNoise);
}

std::string StepCaption(const analysis::SegmentMetrics& m) {
    if (m.manual) return "Escalón " + StepText(m) + ": en manual, IAE " + IntegralText(m.iae, "%·s");
    return "Escalón " + StepText(m) + ": subida " + MsText(m.riseMs) + ", pico " + PeakText(m) +
           ", sobrepaso " + PercentText(m.overshootPct) + ", establecimiento " + MsText(m.settlingMs) + ", IAE " +
           IntegralText(m.iae, "%·s");
}

}  // namespace corvelan::texts
