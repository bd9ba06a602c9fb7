#pragma once
// corvelan-sim --device PORT: the run with the RC board as the plant.
#include "sim_options.h"

namespace corvelan::sim {

// Connects, brings the board to rest and runs what the options ask for (the
// tick rows, --metrics, --identify, --relay), printing as the simulated run
// does. Returns the exit status: 0, 1 when the board stopped answering or a
// run's figures could not be had, 2 when it could not be reached.
int RunOnDevice(const SimOptions& options);

}  // namespace corvelan::sim
