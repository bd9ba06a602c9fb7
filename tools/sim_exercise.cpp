#include "sim_exercise.h"

#include "control/tuning.h"
#include "core/formats.h"

namespace corvelan::sim {

bool ApplyExercise(const exercise::Exercise& ex, const std::string& fileName, SimOptions& o, std::string& error) {
    o.plantK = ex.plant.k;
    o.deadTimeMs = ex.plant.deadTimeMs;
    o.noise = ex.plant.noise;
    o.noLimit = !ex.plant.limiter;
    o.stages = ex.plant.stages;
    o.plantGain = ex.plant.gain;
    o.measNoise = ex.plant.measNoise;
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
    for (const exercise::ExerciseLoad& load : ex.loads) {
        o.events.push_back(SimEvent{load.timeS, SimEvent::Kind::Load, load.load, true});
        o.eventTexts.push_back(ShortestDouble(load.timeS) + "=" + ShortestDouble(load.load));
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
        case Metric::MaxDev: return m.maxDev;
        case Metric::RecoveryMs: return m.recoveryMs;
        case Metric::TotalVariation: return m.tv;
        case Metric::MaxDu: return m.maxDu;
    }
    return std::nullopt;
}

std::vector<exercise::GoalCheck> CheckExerciseGoals(const exercise::Exercise& ex,
                                                    const std::vector<analysis::SegmentMetrics>& segments) {
    return exercise::CheckGoals(ex, [&](int segment, exercise::Metric metric) -> std::optional<double> {
        if (segment < 1 || static_cast<std::size_t>(segment) > segments.size()) return std::nullopt;
        return MetricValue(segments[static_cast<std::size_t>(segment) - 1], metric);
    });
}

const char* GoalCheckHeader() noexcept { return "objetivo,escalon,metrica,limite,valor,cumple\n"; }

void AppendGoalCheckRow(std::string& out, const exercise::GoalCheck& c) {
    out += std::to_string(c.goal);
    out += ',';
    // A goal on a load change names it p1, p2, ...
    out += c.load != 0 ? "p" + std::to_string(c.load) : std::to_string(c.step);
    out += ',';
    out += c.key;
    out += ',';
    out += ShortestDouble(c.limit);
    out += ',';
    if (c.value) out += ShortestDouble(*c.value);
    out += c.passed ? ",si\n" : ",no\n";
}

}  // namespace corvelan::sim
