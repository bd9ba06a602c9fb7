#pragma once
// The loop's linear part as the tick runs it, for the frequency analysis:
// the plant, the dead time in whole ticks, the gains in force and the
// derivative filter. Saturation and the set-point limiter are left out.
#include <optional>

#include "analysis/frequency.h"
#include "control/loop.h"

namespace corvelan::run {

// The plant in the loop; nullopt before it is created. Any thread.
std::optional<analysis::PlantSpec> PlantSpecOf(ControlLoop& loop) noexcept;
// The controller the tick uses (its gains, not a box's text) on plant.
analysis::LoopSpec LinearLoopOf(ControlLoop& loop, const analysis::PlantSpec& plant) noexcept;
// Both from the loop; the loop must have its plant.
analysis::LoopSpec LinearLoopOf(ControlLoop& loop) noexcept;

}  // namespace corvelan::run
