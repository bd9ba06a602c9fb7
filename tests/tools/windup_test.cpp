// Anti-windup on a whole run of the simulator: the windup case of the
// controller's chapter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "control/pid.h"
#include "simulator.h"

namespace corvelan {
namespace {

// Set point 0 -> 80 with Kp 2, TI 600 ms, TD 0 on the default plant with
// 300 ms of dead time: the output sits at 100 for seconds while the
// integral winds up. The overshoot in percent of the step.
double WindupOvershoot(AntiWindup windup, std::uint32_t trackingMs) {
    sim::SimOptions o;
    o.seconds = 30;
    o.kp = 2;
    o.tiMs = 600;
    o.tdMs = 0;
    o.deadTimeMs = 300;
    o.events = {sim::SimEvent{0, sim::SimEvent::Kind::Setpoint, 80, true}};
    sim::Simulator simulator(o);
    PidOptions options;
    options.Windup = windup;
    options.TrackingMs = trackingMs;
    EXPECT_TRUE(simulator.Loop().SetControllerOptions(options));
    double peak = 0;
    simulator.RunDeterministic([&](const sim::SimRow& row) { peak = std::max(peak, row.pv); });
    return (peak - 80) / 80 * 100;
}

TEST(Windup, AntiWindupAtLeastHalvesTheOvershoot) {
    const double none = WindupOvershoot(AntiWindup::None, 0);
    const double conditional = WindupOvershoot(AntiWindup::Conditional, 0);
    const double tracking100 = WindupOvershoot(AntiWindup::BackCalculation, 100);
    const double trackingDefault = WindupOvershoot(AntiWindup::BackCalculation, 0);
    std::printf("overshoot %%: none %.2f, conditional %.2f, back-calculation Tt 100 ms %.2f, Tt = Kp/Ki %.2f\n", none,
                conditional, tracking100, trackingDefault);
    ASSERT_GT(none, 0);
    EXPECT_LE(conditional, none / 2);
    EXPECT_LE(tracking100, none / 2);
    EXPECT_GT(trackingDefault, tracking100) << "the slow default tracking helps less";
}

}  // namespace
}  // namespace corvelan
