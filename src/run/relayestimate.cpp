/*
 * Refits a finished relay cycle as a ladder of stages and replaces Ku and Pu when the fit has more
 * than one; each early return leaves both as the experiment gave them.
 */
#include "run/relayestimate.h"

#include "analysis/frequency.h"
#include "analysis/ladder.h"

namespace corvelan::run {

RelaySnapshot RelayEstimate(const RelaySnapshot& s, double intervalMs) noexcept {
    RelaySnapshot r = s;
    // Written as !(x > 0) so that NaN is turned away too.
    if (s.State != RelayState::Done || !(s.Theta > 0) || !(intervalMs > 0)) return r;
    analysis::CyclePoint points[RelaySnapshot::Harmonics + 1];
    for (int m = 0; m <= RelaySnapshot::Harmonics; ++m) points[m] = {m * s.Theta, s.U[m], s.Y[m]};
    const std::optional<analysis::LadderFit> fit = analysis::FitBestLadderToCycle(points);
    if (!fit) return r;
    r.Stages = fit->plant.stages;
    if (fit->plant.stages == 1) return r;
    // In ticks of intervalMs, Pu comes out in ms.
    const std::optional<analysis::UltimatePoint> u = analysis::PlantUltimate(fit->plant, intervalMs / 1000);
    if (!u) return r;
    r.Ku = u->ku;
    r.PuMs = u->puMs;
    // An experiment that ended as DoneWithoutModel has a model now.
    r.Outcome = RelayOutcome::Done;
    return r;
}

}  // namespace corvelan::run
