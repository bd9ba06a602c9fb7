/*
 * Answers the goal checker from two sources: the segments measured on a run and the stability and
 * margins computed from its linear loop. CheckRunGoals works out the loop's figures once, then
 * gives the checker a lookup that finds a segment by number and reads one metric through MetricOf.
 * A figure that does not exist travels as nullopt, never as a zero that could pass for a
 * measurement.
 */
#include "run/goals.h"

#include "analysis/stability.h"

namespace corvelan::run {

std::optional<double> MetricOf(const analysis::SegmentMetrics& m, exercise::Metric metric) noexcept {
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
        // The loop's, not a segment's.
        case Metric::Ms:
        case Metric::GainMargin:
        case Metric::PhaseMarginDeg: return std::nullopt;
    }
    return std::nullopt;
}

exercise::LoopFigures LoopFiguresOf(const analysis::LoopSpec& loop) {
    exercise::LoopFigures f;
    // The margins below are computed for an unstable loop too, so this flag has to go with them.
    f.stable = analysis::LoopStable(loop);
    const analysis::Margins m = analysis::ComputeMargins(loop);
    f.ms = m.ms;
    f.gainMargin = m.gainMargin;
    f.phaseMarginDeg = m.phaseMarginDeg;
    return f;
}

std::vector<exercise::GoalCheck> CheckRunGoals(const exercise::Exercise& ex,
                                               const std::vector<analysis::SegmentMetrics>& segments,
                                               const analysis::LoopSpec& loop) {
    const exercise::LoopFigures figures = LoopFiguresOf(loop);
    return exercise::CheckGoals(
        ex,
        [&](int segment, exercise::Metric metric) -> std::optional<double> {
            // Segments count from 1: with three measured, 1 to 3 read indices 0 to 2 and 4 gives
            // nullopt. The first test must catch 0, which the second would let through.
            if (segment < 1 || static_cast<std::size_t>(segment) > segments.size()) return std::nullopt;
            return MetricOf(segments[static_cast<std::size_t>(segment) - 1], metric);
        },
        &figures);
}

}  // namespace corvelan::run
