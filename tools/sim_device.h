#pragma once
// corvelan-sim --device PORT: the run with the RC board as the plant.
#include "exercise/exercise.h"
#include "sim_options.h"

namespace corvelan::sim {

// Connects, brings the board to rest and runs what the options ask for (the
// tick rows, --metrics, --identify, --relay, or with ex the exercise's goals,
// options filled by ApplyExercise), printing as the simulated run does.
// Returns the exit status: 0, 1 when the board stopped answering, a run's
// figures could not be had or a goal was missed, 2 when it could not be
// reached.
int RunOnDevice(const SimOptions& options, const exercise::Exercise* ex = nullptr);

}  // namespace corvelan::sim
