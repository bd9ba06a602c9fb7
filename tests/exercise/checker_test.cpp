/*
 * Tests how the goals of an exercise become verdicts, given the exercise text and a set of
 * measurements. Each exercise is parsed from TOML text; CheckGoals then judges a whole run, and
 * CheckGoalsSoFar judges one at a given tick count and progress. Step metrics are pulled through a
 * callback, which Metrics answers from a map while recording each request, so a test can tell what
 * was asked as well as what was concluded. Figures of the loop come separately, through a pointer
 * that may be left out. Step goals are decided step by step, loop goals only with the end of the
 * run, and an unstable loop overrides whatever was measured.
 */
#include "exercise/checker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace corvelan::exercise {
namespace {

// Two steps (ticks 0 and 1000 of a 2000-tick run); keys in an order that
// differs from the sorted one.
Exercise TwoStepExercise() {
    // 20 s make 2000 ticks, so a tick is 10 ms and the second step, at 10 s, falls on tick 1000.
    const std::string text =
        "titulo = \"T\"\n"
        "[corrida]\nsegundos = 20\n"
        "[[escalon]]\nt_s = 0\nsp = 60\n"
        "[[escalon]]\nt_s = 10\nsp = 30\n"
        "[[objetivo]]\nescalon = 1\nsobrepaso_max = 10\nestablecimiento_max_ms = 4000\niae_max = 50\n"
        "[[objetivo]]\nescalon = 2\nsubida_max_ms = 900\n";
    Exercise ex;
    std::string error;
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // an Exercise cannot do.
    EXPECT_TRUE(ParseExercise(text, "ej.toml", ex, error)) << error;
    return ex;
}

// Hand-made metrics; a missing entry is an undefined metric.
struct Metrics {
    // Keyed by step number, counted from 1 as in the exercise text, and metric.
    std::map<std::pair<int, Metric>, double> values;
    // Mutable because Fn is const and its callback still has to append here. Requests pile up over
    // calls until a test clears them.
    mutable std::vector<std::pair<int, Metric>> asked;

    // The callback holds a pointer to this object, so the object must outlive it; values changed
    // later are seen by callbacks already made.
    MeasuredFn Fn() const {
        return [this](int step, Metric m) -> std::optional<double> {
            asked.emplace_back(step, m);
            const auto it = values.find({step, m});
            if (it == values.end()) return std::nullopt;
            return it->second;
        };
    }
};

TEST(ExerciseChecker, OneCheckPerKeyInFileOrder) {
    const Exercise ex = TwoStepExercise();
    Metrics m;
    m.values = {{{1, Metric::OvershootPct}, 10.0},  // at the limit: passes
                {{1, Metric::Iae}, 50.000001},       // just over
                {{2, Metric::RiseMs}, 850}};
    // Step 1 never settled: establecimiento has no value.
    const std::vector<GoalCheck> checks = CheckGoals(ex, m.Fn());
    ASSERT_EQ(checks.size(), 4u);

    struct Expect {
        int goal, step;
        const char* key;
        Metric metric;
        double limit;
        std::optional<double> value;
        GoalState state;
    };
    // The order is that of the text: sobrepaso, establecimiento, iae. Sorted keys would put
    // establecimiento first and sobrepaso last, so a checker that walked a sorted map would fail
    // on the first row.
    const Expect expected[] = {
        {1, 1, "sobrepaso_max", Metric::OvershootPct, 10, 10.0, GoalState::Passed},
        {1, 1, "establecimiento_max_ms", Metric::SettlingMs, 4000, std::nullopt, GoalState::Failed},
        {1, 1, "iae_max", Metric::Iae, 50, 50.000001, GoalState::Failed},
        {2, 2, "subida_max_ms", Metric::RiseMs, 900, 850.0, GoalState::Passed},
    };
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const GoalCheck& c = checks[i];
        const Expect& e = expected[i];
        EXPECT_EQ(c.goal, e.goal) << i;
        EXPECT_EQ(c.step, e.step) << i;
        EXPECT_EQ(c.key, e.key) << i;
        EXPECT_EQ(c.metric, e.metric) << i;
        EXPECT_EQ(c.limit, e.limit) << i;
        EXPECT_EQ(c.value, e.value) << i;
        EXPECT_EQ(c.state, e.state) << i;
        // The flag and the state say the same thing twice and must agree: anything other than
        // Passed leaves the flag false.
        EXPECT_EQ(c.passed, e.state == GoalState::Passed) << i;
    }
    // Each metric asked once, in the order of the checks.
    EXPECT_EQ(m.asked, (std::vector<std::pair<int, Metric>>{
                           {1, Metric::OvershootPct}, {1, Metric::SettlingMs}, {1, Metric::Iae}, {2, Metric::RiseMs}}));
}

// A response that never passes its target has its "peak" where the step
// ended: a peak-time goal on it is met, whatever that time.
TEST(ExerciseChecker, PeakGoalOnAStepWithoutOvershoot) {
    Exercise ex;
    std::string error;
    ASSERT_TRUE(ParseExercise("titulo = \"T\"\n[corrida]\nsegundos = 10\n[[escalon]]\nt_s = 0\nsp = 60\n"
                              "[[objetivo]]\nescalon = 1\npico_max_ms = 1500\n",
                              "ej.toml", ex, error))
        << error;
    struct Case {
        std::optional<double> peakMs, overshootPct;
        GoalState state;
        bool noOvershoot;
    };
    // The limit is 1500 ms. In the first row 10000 is far over it, yet an overshoot of exactly 0
    // passes the goal and sets the flag. With 0.5 % of overshoot the same 10000 is a real peak and
    // fails. 1200 passes on its time alone, so the flag stays clear, and with nothing measured the
    // goal fails.
    const Case cases[] = {
        {10000, 0.0, GoalState::Passed, true},
        {10000, 0.5, GoalState::Failed, false},
        {1200, 3.0, GoalState::Passed, false},
        {std::nullopt, std::nullopt, GoalState::Failed, false},
    };
    for (const Case& k : cases) {
        Metrics m;
        // A metric the case leaves empty must stay out of the map, so that the checker receives no
        // value rather than a zero.
        if (k.peakMs) m.values[{1, Metric::PeakMs}] = *k.peakMs;
        if (k.overshootPct) m.values[{1, Metric::OvershootPct}] = *k.overshootPct;
        const std::vector<GoalCheck> checks = CheckGoals(ex, m.Fn());
        ASSERT_EQ(checks.size(), 1u);
        EXPECT_EQ(checks[0].state, k.state) << k.peakMs.value_or(-1);
        EXPECT_EQ(checks[0].noOvershoot, k.noOvershoot) << k.peakMs.value_or(-1);
        // The measured time is reported as it came, even where the verdict rests on the overshoot.
        EXPECT_EQ(checks[0].value, k.peakMs);
    }
}

TEST(ExerciseChecker, NonFiniteMeasurementFails) {
    const Exercise ex = TwoStepExercise();
    // Negative infinity is the telling case: it lies below every maximum in this exercise, so a
    // bare comparison with the limit would pass it.
    for (double bad : {std::nan(""), -HUGE_VAL, HUGE_VAL}) {
        const auto checks = CheckGoals(ex, [bad](int, Metric) { return std::optional<double>(bad); });
        for (const GoalCheck& c : checks) EXPECT_EQ(c.state, GoalState::Failed) << bad;
    }
}

TEST(ExerciseChecker, StepsAreDecidedWhenTheNextStartsOrTheRunEnds) {
    const Exercise ex = TwoStepExercise();
    Metrics m;
    // Step 1 is inside its limits (5 of 10, 3000 of 4000, 9 of 50) and step 2 is outside (2000
    // over 900). Once decided, the two steps give different states and cannot be mistaken for each
    // other.
    m.values = {{{1, Metric::OvershootPct}, 5}, {{1, Metric::SettlingMs}, 3000}, {{1, Metric::Iae}, 9},
                {{2, Metric::RiseMs}, 2000}};
    const GoalState P = GoalState::Pending, Ok = GoalState::Passed, No = GoalState::Failed, Nd = GoalState::NoData;
    // Undecided steps are not measured: their metrics are not final.
    using Asked = std::vector<std::pair<int, Metric>>;
    // The cases below keep references to these lists, so they are named locals that outlive the
    // table.
    const Asked none;
    const Asked step1{{1, Metric::OvershootPct}, {1, Metric::SettlingMs}, {1, Metric::Iae}};
    const Asked both{{1, Metric::OvershootPct}, {1, Metric::SettlingMs}, {1, Metric::Iae}, {2, Metric::RiseMs}};
    struct Case {
        std::uint64_t ticks;
        RunProgress progress;
        GoalState goal1, goal2;
        bool decided1, decided2;
        const Asked& asked;
    };
    // What differs between progress values is the undecided step: while running it is pending,
    // after an early stop it has no data. At 1500 ticks stopped, step 1 was closed at 1001 and
    // keeps its verdict, while step 2 has none. The last row shows that Finished decides every
    // step whatever the tick count, even 0.
    const Case cases[] = {
        {0, RunProgress::Running, P, P, false, false, none},
        {1000, RunProgress::Running, P, P, false, false, none},    // step 2 applies on tick 1001
        {1001, RunProgress::Running, Ok, P, true, false, step1},
        {1999, RunProgress::Running, Ok, P, true, false, step1},
        {2000, RunProgress::Running, Ok, No, true, true, both},  // the run's last tick has run
        {500, RunProgress::Stopped, Nd, Nd, false, false, none},
        {1500, RunProgress::Stopped, Ok, Nd, true, false, step1},
        {2000, RunProgress::Stopped, Ok, No, true, true, both},
        {0, RunProgress::Finished, Ok, No, true, true, both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ticks) + " ticks, progress " + std::to_string(static_cast<int>(c.progress)));
        // Without this the requests of earlier cases would still be in the list compared below.
        m.asked.clear();
        const std::vector<GoalCheck> checks = CheckGoalsSoFar(ex, c.ticks, c.progress, m.Fn());
        ASSERT_EQ(checks.size(), 4u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(checks[i].state, c.goal1);
        EXPECT_EQ(checks[3].state, c.goal2);
        EXPECT_EQ(m.asked, c.asked);
        EXPECT_EQ(StepDecided(ex, 1, c.ticks, c.progress), c.decided1);
        EXPECT_EQ(StepDecided(ex, 2, c.ticks, c.progress), c.decided2);
        for (const GoalCheck& ch : checks) {
            if (ch.state == P || ch.state == Nd) {
                // The map holds values for both steps, so an empty value here means the check
                // withheld it, not that it was missing.
                EXPECT_FALSE(ch.value.has_value());
            }
        }
    }
    // Steps are numbered 1 and 2 here; a number outside that range is never decided, not even in a
    // finished run.
    EXPECT_FALSE(StepDecided(ex, 0, 2000, RunProgress::Finished));
    EXPECT_FALSE(StepDecided(ex, 3, 2000, RunProgress::Finished));
}

// An unstable loop fails every decided check, whatever was measured: the
// value goes, the reason is the loop's; an undecided check stays pending.
TEST(ExerciseChecker, AnUnstableLoopFailsEveryDecidedCheck) {
    const Exercise ex = TwoStepExercise();
    Metrics m;
    // Every value is well within its limit, so the failures below can come only from the
    // instability.
    m.values = {{{1, Metric::OvershootPct}, 0}, {{1, Metric::SettlingMs}, 10}, {{1, Metric::Iae}, 1},
                {{2, Metric::RiseMs}, 10}};
    LoopFigures unstable;
    unstable.stable = false;
    const std::vector<GoalCheck> all = CheckGoals(ex, m.Fn(), &unstable);
    ASSERT_EQ(all.size(), 4u);
    for (const GoalCheck& c : all) {
        EXPECT_EQ(c.state, GoalState::Failed) << c.key;
        EXPECT_FALSE(c.passed || c.value.has_value()) << c.key;
        EXPECT_TRUE(c.unstable) << c.key;
    }
    // At tick 1001 step 1 is decided and step 2 is not: the instability fails the first check and
    // leaves the last one pending, with its flag clear.
    const std::vector<GoalCheck> running = CheckGoalsSoFar(ex, 1001, RunProgress::Running, m.Fn(), &unstable);
    EXPECT_EQ(running[0].state, GoalState::Failed);
    EXPECT_EQ(running[3].state, GoalState::Pending);
    EXPECT_FALSE(running[3].unstable);
    // Stopped early: the undecided goal cannot be met either.
    EXPECT_EQ(CheckGoalsSoFar(ex, 500, RunProgress::Stopped, m.Fn(), &unstable)[3].state, GoalState::Failed);
    // A stable loop changes nothing.
    const LoopFigures stable{};
    // Default figures describe a stable loop, so the verdict is again that of the measurements.
    const std::vector<GoalCheck> met = CheckGoals(ex, m.Fn(), &stable);
    EXPECT_TRUE(met[0].passed && !met[0].unstable);
}

// Margin goals are decided with the run's end, from the loop's figures: Ms
// a maximum, the margins minimums (inclusive), a missing margin unbounded.
TEST(ExerciseChecker, GoalsOnTheLoop) {
    Exercise ex;
    std::string error;
    ASSERT_TRUE(ParseExercise("titulo = \"T\"\n[corrida]\nsegundos = 20\n[[escalon]]\nt_s = 0\nsp = 60\n"
                              "[[objetivo]]\nms_max = 1.6\nmargen_ganancia_min = 2\nmargen_fase_min = 45\n",
                              "ej.toml", ex, error))
        << error;
    // No step metric is available at all: goals on the loop must be settled without one.
    const MeasuredFn none = [](int, Metric) { return std::optional<double>(); };
    struct Case {
        const char* what;
        LoopFigures loop;
        bool ms, gm, pm;
    };
    // Figures are listed as stability, Ms, gain margin and phase margin. The first row equals the
    // limits 1.6, 2 and 45 exactly and passes; the second misses each by a hundredth or a tenth.
    const Case cases[] = {
        {"all met, at the limits", {true, 1.6, 2.0, 45.0}, true, true, true},
        {"all missed", {true, 1.61, 1.99, 44.9}, false, false, false},
        {"no crossing of -180 degrees nor of |L| = 1", {true, 1.2, std::nullopt, std::nullopt}, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<GoalCheck> checks = CheckGoals(ex, none, &c.loop);
        ASSERT_EQ(checks.size(), 3u);
        for (const GoalCheck& ch : checks) {
            EXPECT_TRUE(ch.OnLoop());
            EXPECT_EQ(ch.goal, 1);
        }
        // The checks follow the keys in the text: Ms, then gain margin, then phase margin.
        EXPECT_EQ(checks[0].passed, c.ms);
        EXPECT_EQ(checks[0].value, c.loop.ms);
        EXPECT_EQ(checks[1].passed, c.gm);
        EXPECT_EQ(checks[1].value, c.loop.gainMargin);
        EXPECT_EQ(checks[1].noCrossing, !c.loop.gainMargin.has_value());
        EXPECT_EQ(checks[2].passed, c.pm);
        EXPECT_EQ(checks[2].noCrossing, !c.loop.phaseMarginDeg.has_value());
    }
    const LoopFigures good{true, 1.2, 3.0, 60.0};
    // The figures are good in all these calls, so only the tick count and the progress move the
    // state. At 2000 ticks the 20 s run is complete, and the goal is decided though the progress
    // still says Running.
    EXPECT_EQ(CheckGoalsSoFar(ex, 100, RunProgress::Running, none, &good)[0].state, GoalState::Pending);
    EXPECT_EQ(CheckGoalsSoFar(ex, 100, RunProgress::Stopped, none, &good)[0].state, GoalState::NoData);
    EXPECT_EQ(CheckGoalsSoFar(ex, 2000, RunProgress::Running, none, &good)[0].state, GoalState::Passed);
    EXPECT_EQ(CheckGoals(ex, none)[0].state, GoalState::Pending) << "without the loop's figures";
    // Unstable: the margins say nothing.
    const LoopFigures unstable{false, 1.2, 3.0, 60.0};
    // Each figure here would meet its goal; the stability flag alone fails them.
    for (const GoalCheck& ch : CheckGoals(ex, none, &unstable)) EXPECT_TRUE(ch.unstable && !ch.passed);
}

TEST(ExerciseChecker, StateTexts) {
    EXPECT_EQ(GoalStateText(GoalState::Pending), "pendiente");
    EXPECT_EQ(GoalStateText(GoalState::Passed), "cumplido");
    EXPECT_EQ(GoalStateText(GoalState::Failed), "no cumplido");
    EXPECT_EQ(GoalStateText(GoalState::NoData), "sin datos");
}

}  // namespace
}  // namespace corvelan::exercise
