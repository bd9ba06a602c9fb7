#pragma once
// The plant as a ladder of one to four equal RC stages behind a gain, with a
// dead time, read from a periodic record's Fourier sums: the sums at zero
// frequency give the gain, the fundamental's magnitude gives each stage's K
// and its phase the dead time, and the higher harmonics, which the fit does
// not use, judge how many stages. On the trainer's own plants, without noise,
// the right count fits every harmonic and the others do not. Qt-free; any
// thread; never allocates.
#include <complex>
#include <optional>
#include <span>

#include "analysis/frequency.h"

namespace corvelan::analysis {

// The Fourier sums of the plant's input (u) and output (y) over a record of
// whole periods at theta radians per tick; theta 0 is the plain sums.
struct CyclePoint {
    double theta = 0;
    std::complex<double> u, y;
};

struct LadderFit {
    PlantSpec plant;        // deadTicks: the fitted delay to the nearest tick
    double deadTicks = 0;   // as fitted, before rounding
    // The harmonics' misfit, sum |y - P u|^2 over the points past the
    // fundamental, relative to sum |y|^2 over the same points.
    double residual = 0;
};

// The ladder of `stages` stages through points[0] (theta 0: the gain) and
// points[1] (the fundamental); nullopt when none passes (a gain that is not
// positive, a fundamental the stages cannot reach).
std::optional<LadderFit> FitLadderToCycle(std::span<const CyclePoint> points, int stages) noexcept;

// The count of 1 to 4 whose fit leaves the smallest residual.
std::optional<LadderFit> FitBestLadderToCycle(std::span<const CyclePoint> points) noexcept;

}  // namespace corvelan::analysis
