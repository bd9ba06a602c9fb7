#include "analysis/ladder.h"

#include <cmath>
#include <numbers>

namespace corvelan::analysis {
namespace {

using Complex = std::complex<double>;
constexpr double Pi = std::numbers::pi;

// One stage, K z^-1 / (1 - (1 - K) z^-1), at theta radians per tick.
Complex Stage(double k, double theta) noexcept {
    const Complex zi = std::polar(1.0, -theta);
    return k * zi / (1.0 - (1 - k) * zi);
}

// The ladder's response with a delay of a fraction of ticks.
Complex Ladder(const PlantSpec& p, double deadTicks, double theta) noexcept {
    Complex v = p.gain;
    const Complex s = Stage(p.k, theta);
    for (int i = 0; i < p.stages; ++i) v *= s;
    return v * std::polar(1.0, -deadTicks * theta);
}

}  // namespace

std::optional<LadderFit> FitLadderToCycle(std::span<const CyclePoint> points, int stages) noexcept {
    if (points.size() < 2 || stages < 1 || stages > 4) return std::nullopt;
    const CyclePoint& dc = points[0];
    const CyclePoint& first = points[1];
    if (!(std::abs(dc.u) > 0) || !(std::abs(first.u) > 0)) return std::nullopt;
    const double gain = dc.y.real() / dc.u.real();
    const double theta = first.theta;
    if (!(gain > 0) || !std::isfinite(gain) || !(theta > 0 && theta < Pi)) return std::nullopt;
    const Complex g1 = first.y / first.u;
    // Each stage's magnitude s fixes K: |K / (e^(j theta) - 1 + K)| = s, with
    // c = cos theta - 1, is K^2 (1 - s^2) - 2 s^2 c K + 2 s^2 c = 0.
    const double s = std::pow(std::abs(g1) / gain, 1.0 / stages);
    if (!(s > 0 && s < 1)) return std::nullopt;
    const double c = std::cos(theta) - 1;
    const double s2 = s * s;
    const double k = (s2 * c + std::sqrt(s2 * s2 * c * c - 2 * s2 * c * (1 - s2))) / (1 - s2);
    if (!(k > 0 && k <= 1)) return std::nullopt;
    // The stages' own phase, each within (-pi, 0); the rest is the delay. A
    // relay's cycle lies short of a half turn of the loop's phase, so the
    // measured phase is taken within (-2 pi, 0].
    const double stagesPhase = stages * std::arg(Stage(k, theta));
    double measured = std::arg(g1);
    if (measured > 0) measured -= 2 * Pi;
    const double deadTicks = std::fmax(0.0, (stagesPhase - measured) / theta);

    LadderFit fit;
    fit.plant = PlantSpec{gain, k, stages, static_cast<std::uint32_t>(std::lround(deadTicks))};
    fit.deadTicks = deadTicks;
    double misfit = 0, size = 0;
    for (std::size_t i = 2; i < points.size(); ++i) {
        const CyclePoint& p = points[i];
        misfit += std::norm(p.y - Ladder(fit.plant, static_cast<double>(fit.plant.deadTicks), p.theta) * p.u);
        size += std::norm(p.y);
    }
    fit.residual = size > 0 ? misfit / size : 0;
    if (!std::isfinite(fit.residual)) return std::nullopt;
    return fit;
}

std::optional<LadderFit> FitBestLadderToCycle(std::span<const CyclePoint> points) noexcept {
    std::optional<LadderFit> best;
    for (int n = 1; n <= 4; ++n) {
        const std::optional<LadderFit> fit = FitLadderToCycle(points, n);
        if (fit && (!best || fit->residual < best->residual)) best = fit;
    }
    return best;
}

}  // namespace corvelan::analysis
