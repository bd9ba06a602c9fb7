/*
 * Reads the loop's plant, gains and derivative filter at the moment of the call and lays them out
 * as the specs the frequency analysis takes. The shorter LinearLoopOf feeds PlantSpecOf's result
 * to the longer one.
 */
#include "run/linearloop.h"

#include "core/looprate.h"

namespace corvelan::run {

std::optional<analysis::PlantSpec> PlantSpecOf(ControlLoop& loop) noexcept {
    const TPlant* plant = loop.Plant();
    if (plant == nullptr) return std::nullopt;
    analysis::PlantSpec p;
    p.gain = plant->GetGain();
    p.k = plant->GetK();
    p.stages = plant->GetStages();
    p.deadTicks = DeadTimeTicks(loop.GetDeadTimeMs(), LoopInterval);
    return p;
}

analysis::LoopSpec LinearLoopOf(ControlLoop& loop, const analysis::PlantSpec& plant) noexcept {
    const DisplaySnapshot s = loop.ReadDisplay();
    const PidOptions form = loop.ReadControllerOptions();
    analysis::LoopSpec spec;
    spec.plant = plant;
    // A filter time of 0 means no derivative filter, so the flag is derived from it.
    spec.controller = analysis::ControllerSpec{s.Kp, s.Ki, s.Kd, form.FilterMs > 0, static_cast<double>(form.FilterMs)};
    spec.deltaT = loop.DeltaT;
    return spec;
}

analysis::LoopSpec LinearLoopOf(ControlLoop& loop) noexcept { return LinearLoopOf(loop, PlantSpecOf(loop).value_or(analysis::PlantSpec{})); }

}  // namespace corvelan::run
