#pragma once
// What a run does to the loop and when: set-point steps, switches of the
// control mode and changes of the plant's load, each at a tick. Both programs
// build their schedules here, so an order lands on the same tick in both.
#include <cstdint>
#include <functional>
#include <vector>

#include "exercise/exercise.h"

namespace corvelan::run {

struct RunEntry {
    enum class Kind : std::uint8_t { Setpoint, Mode, Load };
    std::uint64_t tick = 0;  // ticks run before it applies: 0 is before the first
    Kind kind = Kind::Setpoint;
    double value = 0;        // the set point or the load, %
    bool autoMode = true;    // Mode: automatic (true) or manual control
};

using Schedule = std::vector<RunEntry>;

// In tick order; orders on one tick keep the order they were given in.
void SortSchedule(Schedule& schedule);

// An exercise's schedule: each step's set point (through level, which puts
// it where the caller shows it; as written when empty) and then its mode,
// and the loads, in tick order; a step comes before a load on its tick.
Schedule ScheduleOf(const exercise::Exercise& ex, const std::function<double(double)>& level = {});

}  // namespace corvelan::run
