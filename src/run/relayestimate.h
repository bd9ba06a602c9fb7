#pragma once
// The relay experiment's Ku and Pu on any plant the trainer offers. The
// experiment's own fit (a first-order lag with dead time) is exact on one
// stage; on a ladder of more stages it is not, and the harmonics of its cycle
// tell which: the ladder fitted to them (analysis/ladder.h) gives Ku and Pu
// from its frequency response when it has more than one stage. Any thread.
#include "control/relay.h"

namespace corvelan::run {

// s as the experiment left it, with Ku, PuMs and Stages of the ladder when
// one of two to four stages fits the cycle best. intervalMs: the tick period.
RelaySnapshot RelayEstimate(const RelaySnapshot& s, double intervalMs) noexcept;

}  // namespace corvelan::run
