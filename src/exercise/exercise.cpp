#include "exercise.h"

#include <cmath>
#include <iterator>

namespace corvelan::exercise {
namespace {

// Indexed by Metric.
constexpr std::string_view kMetricKeys[] = {
    "subida_max_ms", "pico_max_ms",   "sobrepaso_max",       "establecimiento_max_ms",
    "iae_max",       "ise_max",       "itae_max",            "desviacion_max",
    "recuperacion_max_ms", "variacion_total_max", "salto_max",
};

}  // namespace

std::string_view MetricKey(Metric m) noexcept { return kMetricKeys[static_cast<int>(m)]; }

std::optional<Metric> MetricFromKey(std::string_view key) noexcept {
    for (int i = 0; i < static_cast<int>(std::size(kMetricKeys)); ++i) {
        if (kMetricKeys[i] == key) return static_cast<Metric>(i);
    }
    return std::nullopt;
}

bool MetricOfSteps(Metric m) noexcept { return m != Metric::MaxDev && m != Metric::RecoveryMs; }

bool MetricOfLoads(Metric m) noexcept {
    return m != Metric::RiseMs && m != Metric::PeakMs && m != Metric::OvershootPct && m != Metric::SettlingMs;
}

std::uint64_t Exercise::RunTicks() const noexcept {
    return static_cast<std::uint64_t>(std::nearbyint(seconds * kTicksPerSecond));
}

std::vector<ExerciseSegment> Exercise::Segments() const {
    std::vector<ExerciseSegment> out;
    out.reserve(steps.size() + loads.size());
    std::size_t s = 0, l = 0;
    // Both lists are in strictly later ticks; a load on a step's tick is the
    // step's.
    while (s < steps.size() || l < loads.size()) {
        if (l == loads.size() || (s < steps.size() && steps[s].tick <= loads[l].tick)) {
            if (l < loads.size() && loads[l].tick == steps[s].tick) ++l;
            out.push_back({false, static_cast<int>(s + 1), steps[s].tick});
            ++s;
        } else {
            out.push_back({true, static_cast<int>(l + 1), loads[l].tick});
            ++l;
        }
    }
    return out;
}

std::optional<std::size_t> Exercise::SegmentOf(const ExerciseGoal& goal) const {
    const std::vector<ExerciseSegment> segments = Segments();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const ExerciseSegment& seg = segments[i];
        if (goal.load != 0 ? seg.load && seg.index == goal.load : !seg.load && seg.index == goal.step) return i;
    }
    return std::nullopt;
}

}  // namespace corvelan::exercise
