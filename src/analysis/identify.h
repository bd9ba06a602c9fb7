#pragma once
// First-order-plus-dead-time model of the plant from an open-loop step test:
//   y[k] = a y[k-1] + g (1 - a) u[k-1-d],  a = exp(-DeltaT / T),
// with d whole ticks. Qt-free; any thread; allocates.
#include <cstdint>
#include <span>
#include <vector>

namespace corvelan::analysis {

struct FopdtModel {
    double gain = 0;  // g, % of pv per % of output
    double tMs = 0;   // T, in the controller's time (DeltaT per tick)
    double lMs = 0;   // L = d x the tick interval: typed as a dead time it gives d ticks back
};

struct StepFit {
    FopdtModel model;
    std::uint32_t deadTicks = 0;  // d
    // RMS of measured minus simulated model response (deviations from the
    // first sample), over the ticks from the step to the end: the distance
    // the window draws, not the one-step prediction error.
    double rmse = 0;
    // Equal stages of the ladder, 1 for the first-order model; tMs is each
    // stage's time constant.
    int stages = 1;
};

enum class IdentifyError {
    None,
    BadRecord,   // lengths differ, too few samples, values not finite, bad times
    NoStep,      // the output ends where it started
    NoResponse,     // pv moved less than 1 % of the output's step
    TooShort,       // less than d + 3 T after the step
    NoResponseYet,  // NoResponse, on a record that ends within the longest dead time after the step
};

struct IdentifyResult {
    IdentifyError error = IdentifyError::None;
    StepFit fit;           // valid when error is None (TooShort: the fit so far)
    // TooShort: how long the record must run after the step, as the best
    // model of the record predicts the rest of the response.
    double neededMs = 0;
    double afterStepMs = 0;  // how long the record ran after the step (once there is a step)
    explicit operator bool() const noexcept { return error == IdentifyError::None; }
};

// Longest dead time searched: the dead-time line's 5000 ms.
inline constexpr double MaxIdentifyDeadMs = 5000;

// u: the controller's output each tick (what enters the dead-time line, before
// the process gain); y: the pv each tick. The record must begin at a steady
// state, before the step: the model is fitted to deviations from the first
// sample, so the plant may start at any level. For each d the least-squares
// model response is fitted (g in closed form, T by a search); the d with the
// lowest residual wins. On the plant's own single stage this is exact.
// deltaT: s per tick as the controller counts it; intervalMs: the tick period.
IdentifyResult IdentifyStep(std::span<const double> u, std::span<const double> y, double deltaT,
                            double intervalMs);
// The same with a ladder of `stages` equal stages (1 to 4; 1 is the above),
// each of time constant tMs, or with 0 the count of 1 to 4 that fits best: a
// count more wins only by a residual 1 % lower. TooShort asks for the dead
// time and stages + 2 time constants.
IdentifyResult IdentifyStep(std::span<const double> u, std::span<const double> y, double deltaT, double intervalMs,
                            int stages);

// The model's response to u, starting from y0 at the first sample and u[0]
// before it, for drawing over the measured pv.
std::vector<double> ModelResponse(const StepFit& fit, std::span<const double> u, double y0, double deltaT);

}  // namespace corvelan::analysis
