#include "exercise.h"

#include <cmath>

namespace corvelan::exercise {
namespace {

// Indexed by Metric.
constexpr std::string_view kMetricKeys[] = {
    "subida_max_ms", "pico_max_ms", "sobrepaso_max", "establecimiento_max_ms", "iae_max", "ise_max", "itae_max",
};

}  // namespace

std::string_view MetricKey(Metric m) noexcept { return kMetricKeys[static_cast<int>(m)]; }

std::optional<Metric> MetricFromKey(std::string_view key) noexcept {
    for (int i = 0; i < static_cast<int>(std::size(kMetricKeys)); ++i) {
        if (kMetricKeys[i] == key) return static_cast<Metric>(i);
    }
    return std::nullopt;
}

std::uint64_t Exercise::RunTicks() const noexcept {
    return static_cast<std::uint64_t>(std::nearbyint(seconds * kTicksPerSecond));
}

}  // namespace corvelan::exercise
