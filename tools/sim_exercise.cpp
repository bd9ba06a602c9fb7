#include "sim_exercise.h"

#include "control/tuning.h"
#include "core/formats.h"

namespace corvelan::sim {

bool ApplyExercise(const exercise::Exercise& ex, const std::string& fileName, SimOptions& o, std::string& error) {
    o.plantK = ex.plant.k;
    o.deadTimeMs = ex.plant.deadTimeMs;
    o.noise = ex.plant.noise;
    o.noLimit = !ex.plant.limiter;
    o.seconds = ex.seconds;
    o.manual = false;
    o.controller = ex.controller.options;
    o.events.clear();
    o.eventTexts.clear();
    for (const exercise::ExerciseStep& step : ex.steps) {
        const std::string time = ShortestDouble(step.timeS);
        o.events.push_back(SimEvent{step.timeS, SimEvent::Kind::Setpoint, step.setpoint, true});
        o.eventTexts.push_back(time + "=" + ShortestDouble(step.setpoint));
        if (step.mode) {
            const bool autoMode = *step.mode == exercise::ControlMode::Auto;
            o.events.push_back(SimEvent{step.timeS, SimEvent::Kind::Mode, 0, autoMode});
            o.eventTexts.push_back(time + (autoMode ? "=auto" : "=manual"));
        }
    }
    if (!o.seedGiven && ex.seed) o.seed = *ex.seed;
    if (o.tuningGiven) return true;

    const exercise::ExerciseTuning& t = ex.tuning;
    o.kp = t.kp;
    o.tiMs = t.tiMs;
    o.tdMs = t.tdMs;
    o.ki.reset();
    o.kd.reset();
    if (!t.autoGains) {
        o.ki = t.ki;
        o.kd = t.kd;
    }
    // The window makes the same check before it opens the file.
    if (const std::optional<std::string> fault = exercise::TuningFault(t)) {
        error = fileName + ": " + *fault;
        return false;
    }
    return true;
}

std::optional<double> MetricValue(const analysis::SegmentMetrics& m, exercise::Metric metric) noexcept {
    using exercise::Metric;
    switch (metric) {
        case Metric::RiseMs: return m.riseMs;
        case Metric::PeakMs: return m.peakMs;
        case Metric::OvershootPct: return m.overshootPct;
        case Metric::SettlingMs: return m.settlingMs;
        // The integrals are defined for any segment; a step that does not
        // change the set point has no goals (the reader refuses them).
        case Metric::Iae: return m.iae;
        case Metric::Ise: return m.ise;
        case Metric::Itae: return m.itae;
    }
    return std::nullopt;
}

std::vector<exercise::GoalCheck> CheckExerciseGoals(const exercise::Exercise& ex,
                                                    const std::vector<analysis::SegmentMetrics>& segments) {
    return exercise::CheckGoals(ex, [&](int step, exercise::Metric metric) -> std::optional<double> {
        if (step < 1 || static_cast<std::size_t>(step) > segments.size()) return std::nullopt;
        return MetricValue(segments[static_cast<std::size_t>(step) - 1], metric);
    });
}

const char* GoalCheckHeader() noexcept { return "objetivo,escalon,metrica,limite,valor,cumple\n"; }

void AppendGoalCheckRow(std::string& out, const exercise::GoalCheck& c) {
    out += std::to_string(c.goal);
    out += ',';
    out += std::to_string(c.step);
    out += ',';
    out += c.key;
    out += ',';
    out += ShortestDouble(c.limit);
    out += ',';
    if (c.value) out += ShortestDouble(*c.value);
    out += c.passed ? ",si\n" : ",no\n";
}

}  // namespace corvelan::sim
