#pragma once
// The texts that describe a run to a person: metric names and units, a
// step's measures, goal verdicts, and the tuning and plant captions. Spanish,
// UTF-8 (or English, texts/language.h), numbers in the operator's format (the process-wide FormatSettings).
// One home for them, so that the panels, the graph's caption, the report and
// the simulator say the same thing the same way. Any thread that does not
// change FormatSettings meanwhile.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/step_metrics.h"
#include "control/pid.h"
#include "exercise/checker.h"
#include "exercise/exercise.h"

namespace corvelan::texts {

// Shown where a value is undefined.
inline constexpr std::string_view kNoValue = "—";
// Shown for the peak of a response that never passed its target: "sin
// sobrepaso", in the current language.
std::string_view NoOvershootText() noexcept;
// Shown for a step's rise, peak, overshoot and settling when the step ran in
// manual mode (SegmentMetrics::manual): they measure a controller's work.
inline constexpr std::string_view kManual = "manual";
// A step figure that needs a controller: "manual" for a step in manual mode,
// else figure's own text.
std::string ControlledText(const analysis::SegmentMetrics& m, const std::string& figure);
// "1 escalón", "3 escalones".
std::string StepsCountText(std::size_t n);

// "840,0 ms" or "—".
std::string MsText(const std::optional<double>& ms);
// A step's peak time: "840,0 ms", "sin sobrepaso" when the response never
// passed its target (the peak is then only the segment's end), or "—".
std::string PeakText(const analysis::SegmentMetrics& m);
// "12,3 %" or "—".
std::string PercentText(const std::optional<double>& pct);
// "12,35 %·s": a run integral with its unit.
std::string IntegralText(double value, std::string_view unit);
// "0,0 → 50,0 % a 0,0 s": a step's levels and its start.
std::string StepText(const analysis::SegmentMetrics& m);

// "sobrepaso", "IAE", "margen de fase", ...; and its unit: "ms", "%", "%·s",
// "%²·s", "%·s²", "°", or "" for a ratio (Ms, the gain margin).
std::string_view MetricName(exercise::Metric m) noexcept;
std::string_view MetricUnit(exercise::Metric m) noexcept;
// A measured value of a metric with its unit, or "—".
std::string ValueText(exercise::Metric m, const std::optional<double>& v);

// Why every goal of a run fails when its loop's linear part is unstable: "el
// lazo es inestable".
std::string_view UnstableReason() noexcept;

// Why a failed check has no value:
// UnstableReason for an unstable loop, else UndefinedReason of its metric.
std::string_view FailureReason(const exercise::GoalCheck& c) noexcept;

// Why a goal's metric has no value, as the verdict says it: a settling time
// "no entra en la banda del 2 %", a rise "no llega al 90 % del escalón", a
// recovery "no vuelve a 1 punto del set point"...
std::string_view UndefinedReason(exercise::Metric m) noexcept;

// "Escalón 1 · sobrepaso ≤ 10 %", "Lazo · margen de fase ≥ 45 °": a goal as
// the teacher wrote it.
std::string GoalText(const exercise::GoalCheck& c);
// "cumple (8,2 %)", "no cumple (12,5 %)", "no cumple: no entra en la banda
// del 2 %" (a metric with no value), "no cumple: el lazo es inestable",
// "cumple (no cruza −180°)" (a margin without its crossing), "pendiente",
// "sin datos".
std::string VerdictText(const exercise::GoalCheck& c);
// "3 de 4 objetivos cumplidos", or "Sin objetivos".
std::string SummaryText(const std::vector<exercise::GoalCheck>& checks);

// "Kp 8,0 · Ki 20,0 · Kd 0,8 · TI 400 ms · TD 100 ms". The times only where
// they made the gains ("Auto"); explicit gains leave them out.
std::string TuningCaption(double kp, double ki, double kd, std::uint32_t tiMs, std::uint32_t tdMs,
                          bool autoGains = true);
// "Controlador: derivada sobre la medida, Tf 50 ms, ..." when the form is not
// the plain law; "" when it is.
std::string ControllerCaption(const PidOptions& options);
// "Planta: Thau 995 ms · ruido 0,0 %", with " · tiempo muerto 300 ms" when
// there is dead time.
std::string PlantCaption(std::uint32_t thauMs, double noisePct, std::uint32_t deadTimeMs, int stages = 1,
                         double gain = 1, double measNoise = 0);
// " · 3 etapas · ganancia 1,5 · ruido de medida 0,50 %": only what differs
// from the single RC stage of gain 1 with an exact measurement.
std::string PlantShapeText(int stages, double gain, double measNoise);
// The report's fuller line: "Planta: K 0,01 (Thau 995 ms) · tiempo muerto
// 0 ms · ruido 0,0 % · limitador activo".
std::string PlantDetail(double plantK, std::uint32_t thauMs, std::uint32_t deadTimeMs, double noisePct, bool limiter,
                        int stages = 1, double gain = 1, double measNoise = 0);
// "Escalón 0,0 → 50,0 % a 0,0 s: subida …, pico …, sobrepaso …,
// establecimiento …, IAE …".
std::string StepCaption(const analysis::SegmentMetrics& m);

}  // namespace corvelan::texts
