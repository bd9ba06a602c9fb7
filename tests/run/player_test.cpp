// The run player fed tick records by hand: which orders reach the loop on
// which tick, and where the segments it measures begin and end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/loop.h"
#include "exercise/exercise.h"
#include "run/player.h"
#include "run/schedule.h"

namespace corvelan::run {
namespace {

using Kind = RunEntry::Kind;

// A loop with its elements, never ticked: the player writes to it.
struct Station {
    // The loop's elements are reached through pointers that Feed and the tests dereference without
    // a null check, so the constructor must create both the plant and the limiter before any
    // player is armed.
    ControlLoop loop;
    Station() {
        loop.Setup(1);
        loop.CreatePlant();
        loop.CreateSetpointLimiter();
    }
};

// Feeds ticks 1 .. last with pv one tick behind the request, as a fast plant.
void Feed(RunPlayer& player, Station& s, std::uint64_t last) {
    // The plant starts at rest, so with 50 ordered at tick 0 the first record carries pv 0 and
    // error 50, and the second pv 50 and error 0.
    double pv = 0;
    for (std::uint64_t k = 1; k <= last; ++k) {
        // Request and load are read before OnLoopTick, because the player writes its orders to the
        // loop inside that call. An order for tick 100 therefore first shows in record 101.
        const double request = s.loop.SetpointLimiter()->GetRequestedLevel();
        const double load = s.loop.Plant()->GetLoad();
        player.OnLoopTick(TickRecord{k, request, request, pv, request - pv, load});
        pv = request;
    }
}

struct SegmentCase {
    const char* name;
    Schedule schedule;
    // runTicks is the length the player is armed for, fed the number of records it gets: fewer
    // stand for a run stopped early, more for a loop that ticks on after the run.
    std::uint64_t runTicks, fed;
    // Each ended segment: its first tick and whether it is a load's.
    std::vector<std::pair<std::uint64_t, bool>> segments;
    // The last ended segment has no successor in the list to give its end, so it is stated: 100
    // for the run stopped at 150, whose second segment opened at 101 and stayed open.
    std::uint64_t lastEnd;  // the last tick of the last ended segment
};

// A segment's first tick is its order's tick plus one, the first record that can show the change:
// orders at 0, 50 and 100 open segments at 1, 51 and 101.
TEST(RunPlayer, CutsSegmentsWhereTheOrdersAreFirstSeen) {
    const std::vector<SegmentCase> cases = {
        {"a step and a load on one tick: the step's segment",
         {{0, Kind::Setpoint, 50}, {100, Kind::Setpoint, 70}, {100, Kind::Load, -20}},
         200, 200, {{1, false}, {101, false}}, 200},
        {"the load given first on the step's tick: still the step's",
         {{0, Kind::Setpoint, 50}, {100, Kind::Load, -20}, {100, Kind::Setpoint, 70}},
         200, 200, {{1, false}, {101, false}}, 200},
        {"a load before a step: a segment of its own",
         {{0, Kind::Setpoint, 50}, {50, Kind::Load, 10}, {100, Kind::Setpoint, 70}},
         200, 200, {{1, false}, {51, true}, {101, false}}, 200},
        {"a mode switch opens nothing",
         {{0, Kind::Setpoint, 50}, {30, Kind::Mode, 0, false}, {60, Kind::Setpoint, 20}},
         100, 100, {{1, false}, {61, false}}, 100},
        {"stopped mid-segment: the open one is not ended",
         {{0, Kind::Setpoint, 50}, {100, Kind::Setpoint, 70}},
         200, 150, {{1, false}}, 100},
        {"ticks past the run are not measured",
         {{0, Kind::Setpoint, 50}, {100, Kind::Setpoint, 70}},
         120, 300, {{1, false}, {101, false}}, 120},
    };
    for (const SegmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The player writes to the loop, so each case gets a new one; a set point or load left by
        // the case before would show in the first record.
        Station s;
        RunPlayer player;
        player.Arm(c.schedule, c.runTicks, s.loop, true);
        Feed(player, s, c.fed);
        player.Disarm();
        // Fatal on a mismatch, since the loop below indexes both the player's segments and the
        // expected ones by the same count.
        ASSERT_EQ(player.SegmentsEnded(), c.segments.size());
        for (std::size_t i = 0; i < c.segments.size(); ++i) {
            const analysis::SegmentMetrics m = player.Segment(i);
            EXPECT_EQ(m.k0, c.segments[i].first) << "segment " << i;
            EXPECT_EQ(m.kind == analysis::SegmentKind::Load, c.segments[i].second) << "segment " << i;
            // A segment ends on the tick before the next one begins. In the third case the ends
            // are 50, 100 and 200, which gives lengths of 50, 50 and 100 ticks.
            const std::uint64_t end = i + 1 < c.segments.size() ? c.segments[i + 1].first - 1 : c.lastEnd;
            EXPECT_EQ(m.ticks, end - m.k0 + 1) << "segment " << i;
        }
        // Ticks past the armed length are not counted: 300 fed to a run of 120 count as 120, while
        // 150 fed to a run of 200 count as 150.
        EXPECT_EQ(player.TicksRun(), std::min(c.fed, c.runTicks));
    }
}

TEST(RunPlayer, WritesEachOrderAtTheEndOfItsTick) {
    Station s;
    RunPlayer player;
    player.Arm({{0, Kind::Setpoint, 40}, {0, Kind::Mode, 0, false}, {3, Kind::Load, -15}, {5, Kind::Setpoint, 60},
                {5, Kind::Mode, 0, true}},
               10, s.loop, false);
    // Orders at 0 are in place before the first tick.
    EXPECT_EQ(s.loop.SetpointLimiter()->GetRequestedLevel(), 40);
    EXPECT_FALSE(s.loop.Auto);
    EXPECT_EQ(player.EntriesApplied(), 2u);
    // Only the tick number varies; the zero readings show that orders are applied by tick, not by
    // what the record measures.
    const auto tick = [&](std::uint64_t k) { player.OnLoopTick(TickRecord{k, 0, 0, 0, 0, 0}); };
    for (std::uint64_t k = 1; k <= 2; ++k) tick(k);
    EXPECT_EQ(s.loop.Plant()->GetLoad(), 0);
    tick(3);  // seen by tick 4
    EXPECT_EQ(s.loop.Plant()->GetLoad(), -15);
    EXPECT_EQ(player.EntriesApplied(), 3u);
    tick(4);
    EXPECT_EQ(s.loop.SetpointLimiter()->GetRequestedLevel(), 40);
    tick(5);
    EXPECT_EQ(s.loop.SetpointLimiter()->GetRequestedLevel(), 60);
    EXPECT_TRUE(s.loop.Auto);
    EXPECT_EQ(player.EntriesApplied(), 5u);
    EXPECT_EQ(player.SegmentsEnded(), 0u) << "an unmeasured run keeps no segments";
    // Disarmed, the ticks change nothing.
    player.Disarm();
    // The run was armed for 10 ticks, so it is Disarm, not the run's end, that keeps tick 6 out of
    // the count.
    tick(6);
    EXPECT_EQ(player.TicksRun(), 5u);
}

// An exercise's segments as the reader predicts them (goals are mapped on
// those) are the segments the player measures on its schedule.
TEST(RunPlayer, MeasuresTheSegmentsTheExerciseNames) {
    const std::string text = R"(titulo = "t"
[corrida]
segundos = 8
[[escalon]]
t_s = 0
sp = 50
[[escalon]]
t_s = 3
sp = 60
modo = "manual"
[[escalon]]
t_s = 6
sp = 30
modo = "automatico"
[[perturbacion]]
t_s = 1
carga = 10
[[perturbacion]]
t_s = 3
carga = 0
[[perturbacion]]
t_s = 7.5
carga = -5
)";
    exercise::Exercise ex;
    std::string error;
    ASSERT_TRUE(exercise::ParseExercise(text, "t.toml", ex, error)) << error;
    const Schedule schedule = ScheduleOf(ex);
    // Three set points, two modes and three loads. Fatal, because the entries are indexed next.
    ASSERT_EQ(schedule.size(), 8u);
    EXPECT_EQ(schedule[2].kind, Kind::Setpoint) << "a step before a load on its tick";
    EXPECT_EQ(schedule[3].kind, Kind::Mode);
    EXPECT_EQ(schedule[4].kind, Kind::Load);

    Station s;
    RunPlayer player;
    player.Arm(schedule, ex.RunTicks(), s.loop, true);
    // Fed to its full length, so that the segment opened by the load at 7.5 s is ended and counted
    // too.
    Feed(player, s, ex.RunTicks());
    const std::vector<exercise::ExerciseSegment> named = ex.Segments();
    ASSERT_EQ(player.SegmentsEnded(), named.size());
    for (std::size_t i = 0; i < named.size(); ++i) {
        // The exercise names the tick of the order, the player the first tick that sees it, hence
        // the one added.
        EXPECT_EQ(player.Segment(i).k0, named[i].tick + 1) << "segment " << i;
        EXPECT_EQ(player.Segment(i).kind == analysis::SegmentKind::Load, named[i].load) << "segment " << i;
    }
}

TEST(RunPlayer, ScheduleOfPutsStepsOnTheCallersGrid) {
    exercise::Exercise ex;
    ex.steps = {{0, 0, 33.3, std::nullopt}, {2, 200, 66.6, exercise::ControlMode::Manual}};
    // The grid here is half a percent, rounded to the nearest: 33.3 becomes 67.1, cut to 67, so
    // 33.5; 66.6 becomes 133.7, cut to 133, so 66.5. Only the second step names a mode, which
    // makes three entries of two steps.
    const Schedule s = ScheduleOf(ex, [](double sp) { return static_cast<double>(static_cast<int>(sp * 2 + 0.5)) / 2; });
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].value, 33.5);
    EXPECT_EQ(s[1].value, 66.5);
    EXPECT_EQ(s[1].tick, 200u);
    EXPECT_FALSE(s[2].autoMode);
}

}  // namespace
}  // namespace corvelan::run
