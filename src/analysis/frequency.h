#pragma once
// The loop's linear part in frequency, exactly as the tick computes it:
//   plant      P(z) = g (K z^-1 / (1 - (1 - K) z^-1))^n z^-N
//   controller C(z) = Kp + Ki DeltaT / (1 - z^-1) + Kd F(z) (1 - z^-1) / DeltaT,
//              F(z) = alpha / (1 - (1 - alpha) z^-1), alpha = DeltaT / (Tf + DeltaT)
//              with the derivative filter, 1 without,
// and L = C P on z = exp(j w DeltaT), 0 < w <= pi / DeltaT. Saturation, noise,
// the set-point limiter, the set-point weight and the derivative's input are
// left out: they do not change L. Qt-free; any thread; allocates.
#include <complex>
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/identify.h"
#include "analysis/tuning_rules.h"

namespace corvelan::analysis {

struct PlantSpec {
    double gain = 1;
    double k = 0.01;              // each stage's K, 0 < K <= 1
    int stages = 1;               // 1 to 4
    std::uint32_t deadTicks = 0;  // N
};

struct ControllerSpec {
    double kp = 0;
    double ki = 0;  // 1/s
    double kd = 0;  // s
    bool filter = false;
    double tfMs = 0;  // the derivative filter's Tf, with filter on
};

struct LoopSpec {
    PlantSpec plant;
    ControllerSpec controller;
    double deltaT = 0.01;  // s
};

// Everything finite, 1 to 4 stages, 0 < K <= 1, DeltaT > 0, Tf >= 0. The
// functions below give empty results for a loop that is not.
bool ValidLoop(const LoopSpec& loop) noexcept;

// The identified model as a plant: one stage with K = 1 - exp(-DeltaT / T)
// and N = L / intervalMs rounded to the nearest.
PlantSpec PlantFromModel(const FopdtModel& model, double deltaT, double intervalMs) noexcept;

std::complex<double> PlantResponse(const PlantSpec& plant, double w, double deltaT) noexcept;
std::complex<double> ControllerResponse(const ControllerSpec& c, double w, double deltaT) noexcept;
std::complex<double> LoopResponse(const LoopSpec& loop, double w) noexcept;

// Each to 0.1 % or better: crossings found on a grid and refined by
// bisection, the peak of |S| by golden-section search.
struct Margins {
    std::optional<double> w180;            // rad/s: the lowest crossing of the negative real axis
    std::optional<double> gainMargin;      // 1 / |L(w180)|, a ratio
    std::optional<double> wc;              // rad/s: the lowest w where |L| falls through 1
    std::optional<double> phaseMarginDeg;  // 180 + the phase of L at wc, followed from the lowest w
    double ms = 0;                         // max |1 / (1 + L)|
    double wMs = 0;                        // rad/s, where
};
Margins ComputeMargins(const LoopSpec& loop);

// Ku = 1 / |P(w180)| and Pu = 2 pi / w180 of the plant under a P-only
// controller; empty when P never reaches the negative real axis.
std::optional<UltimatePoint> PlantUltimate(const PlantSpec& plant, double deltaT);

struct BodePoint {
    double w;         // rad/s
    double magDb;     // 20 log10 |L|
    double phaseDeg;  // unwrapped from the lowest w, which starts in (-180, 180]
};
struct NyquistPoint {
    double w, re, im;
};
// On the analysis grid: log-spaced, and dense enough where the dead time
// turns the phase fast that the unwrapping cannot skip a turn.
std::vector<BodePoint> Bode(const LoopSpec& loop);
std::vector<NyquistPoint> Nyquist(const LoopSpec& loop);

}  // namespace corvelan::analysis
