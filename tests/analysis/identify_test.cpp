#include "analysis/identify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/capacitor.h"

namespace corvelan::analysis {
namespace {

constexpr double DeltaT = 0.01;  // s
constexpr double IntervalMs = 10;

struct StepRecord {
    std::vector<double> u, y;
};

// An element resting at level.
std::unique_ptr<TCapac> Element(double k, double level) {
    auto e = std::make_unique<TCapac>();
    e->SetK(1);
    e->SetLevel(level);
    e->Update();
    e->SetK(k);
    return e;
}

// The open-loop step test as the loop runs it in manual mode, on the real
// elements: each tick the set-point limiter (K 0.1) and then the plant are
// stepped, the output is the limiter's level, and the plant is handed g times
// the output of deadTicks ticks before. Stage i of a ladder moves toward
// stage i-1's level of the tick before. The step is requested before tick
// preTicks; everything rests at from until then.
StepRecord RunStep(double k, double g, std::uint32_t deadTicks, int stages, double from, double to,
                   int ticks, int preTicks = 5) {
    auto limiter = Element(0.1, from);
    std::vector<std::unique_ptr<TCapac>> plant;
    for (int i = 0; i < stages; ++i) {
        plant.push_back(Element(k, g * from));
        plant.back()->SetLevel(g * from);
    }
    std::vector<double> line(deadTicks, from);
    std::size_t pos = 0;
    StepRecord r;
    for (int t = 0; t < ticks; ++t) {
        if (t == preTicks) limiter->SetLevel(to);
        const double out = limiter->UpdateAndGetLevel();
        for (int i = stages - 1; i > 0; --i) {
            plant[i]->SetLevel(plant[i - 1]->GetLevel());
            plant[i]->Update();
        }
        plant[0]->Update();
        double toPlant = out;
        if (deadTicks != 0) {
            toPlant = line[pos];
            line[pos] = out;
            pos = (pos + 1) % deadTicks;
        }
        plant[0]->SetLevel(g * toPlant);
        r.u.push_back(out);
        r.y.push_back(plant.back()->GetLevel());
    }
    return r;
}

// The single stage is the model itself: T = -DeltaT / ln(1 - K), L = N DeltaT.
TEST(IdentifyStep, FindsTheSingleStagePlantAcrossItsRange) {
    struct Case {
        double k, g;
        std::uint32_t deadTicks;
        double from, to;
    };
    const Case cases[] = {
        {0.001, 0.2, 0, 10, 90},    {0.001, 5, 200, 2, 18},   {0.01, 1, 20, 10, 60},  {0.02, 2.5, 100, 4, 30},
        {0.065, 0.2, 200, 10, 90},  {0.065, 5, 0, 18, 2},     {0.005, 0.7, 3, 80, 30}, {0.04, 3, 150, 0, 25},
        {0.0137, 1.9, 77, 40, 45},  {0.065, 1, 1, 50, 20},
    };
    for (const Case& c : cases) {
        const double tMs = -DeltaT * 1000 / std::log(1 - c.k);
        const int ticks = 5 + 60 + static_cast<int>(c.deadTicks) + static_cast<int>(4 * tMs / IntervalMs);
        const StepRecord r = RunStep(c.k, c.g, c.deadTicks, 1, c.from, c.to, ticks);
        const IdentifyResult id = IdentifyStep(r.u, r.y, DeltaT, IntervalMs);
        ASSERT_TRUE(id) << "K " << c.k << ", N " << c.deadTicks << ": " << "error " << static_cast<int>(id.error);
        EXPECT_NEAR(id.fit.model.gain / c.g, 1, 0.01) << "K " << c.k << ", g " << c.g << ", N " << c.deadTicks;
        EXPECT_NEAR(id.fit.model.tMs / tMs, 1, 0.01) << "K " << c.k << ", g " << c.g << ", N " << c.deadTicks;
        EXPECT_EQ(id.fit.deadTicks, c.deadTicks) << "K " << c.k << ", g " << c.g;
        EXPECT_EQ(id.fit.model.lMs, c.deadTicks * IntervalMs);
        // Only the plant's dead band keeps it from fitting to rounding.
        EXPECT_LT(id.fit.rmse, 1e-3 * std::fabs(c.g * (c.to - c.from)));
    }
}

// With the count left to the fit, ladders of one to four stages are the
// model itself: the count, each stage's T, the gain and the dead time come
// back; the drawn response is the ladder's.
TEST(IdentifyStep, FitsTheLadderItselfWhenTheCountIsFree) {
    struct Case {
        int stages;
        double k, g;
        std::uint32_t deadTicks;
        double from, to;
    };
    const Case cases[] = {
        {1, 0.02, 1.5, 30, 20, 50},  {2, 0.01, 1, 0, 10, 90},    {2, 0.065, 3, 100, 5, 25},
        {3, 0.02, 0.5, 20, 10, 80},  {3, 0.005, 2, 200, 0, 30},  {4, 0.065, 1, 500, 80, 20},
        {4, 0.01, 0.3, 0, 10, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stages << " stages, K " << c.k << ", g " << c.g << ", N " << c.deadTicks);
        const double tMs = -DeltaT * 1000 / std::log(1 - c.k);
        const int ticks = 5 + 60 + static_cast<int>(c.deadTicks) + static_cast<int>((c.stages + 5) * tMs / IntervalMs);
        const StepRecord r = RunStep(c.k, c.g, c.deadTicks, c.stages, c.from, c.to, ticks);
        const IdentifyResult id = IdentifyStep(r.u, r.y, DeltaT, IntervalMs, 0);
        ASSERT_TRUE(id) << "error " << static_cast<int>(id.error);
        EXPECT_EQ(id.fit.stages, c.stages);
        EXPECT_NEAR(id.fit.model.gain / c.g, 1, 0.01);
        EXPECT_NEAR(id.fit.model.tMs / tMs, 1, 0.01);
        EXPECT_EQ(id.fit.deadTicks, c.deadTicks);
        const std::vector<double> model = ModelResponse(id.fit, r.u, r.y[0], DeltaT);
        double worst = 0;
        for (std::size_t k = 0; k < model.size(); ++k) worst = std::fmax(worst, std::fabs(model[k] - r.y[k]));
        EXPECT_LT(worst, 1e-2 * std::fabs(c.g * (c.to - c.from)));
    }
    // A count given is kept, and 1 is the first-order fit, figure for figure.
    const StepRecord r = RunStep(0.02, 1, 10, 3, 10, 60, 1500);
    const IdentifyResult one = IdentifyStep(r.u, r.y, DeltaT, IntervalMs, 1);
    const IdentifyResult plain = IdentifyStep(r.u, r.y, DeltaT, IntervalMs);
    EXPECT_EQ(one.fit.model.tMs, plain.fit.model.tMs);
    EXPECT_EQ(one.fit.rmse, plain.fit.rmse);
    EXPECT_EQ(IdentifyStep(r.u, r.y, DeltaT, IntervalMs, 2).fit.stages, 2);
}

// The model drawn over the measurement follows it.
TEST(IdentifyStep, ModelResponseReproducesTheFit) {
    const StepRecord r = RunStep(0.02, 1.5, 30, 2, 20, 50, 800);
    const IdentifyResult id = IdentifyStep(r.u, r.y, DeltaT, IntervalMs);
    ASSERT_TRUE(id) << "error " << static_cast<int>(id.error);
    const std::vector<double> model = ModelResponse(id.fit, r.u, r.y[0], DeltaT);
    ASSERT_EQ(model.size(), r.y.size());
    double sum = 0;
    std::size_t from = 0;
    while (r.u[from] == r.u[0]) ++from;
    for (std::size_t k = from; k < model.size(); ++k) sum += (model[k] - r.y[k]) * (model[k] - r.y[k]);
    EXPECT_NEAR(std::sqrt(sum / static_cast<double>(model.size() - from)), id.fit.rmse, 1e-6);
    EXPECT_EQ(model[0], r.y[0]);
}

// The model curve and the RMSE's window, held apart from the fit: a curve
// of a model given by hand against the closed form of a first-order step
// response, and the RMSE of a record with a long rest before the step
// against the model recomputed here, over the ticks from the step on.
TEST(IdentifyStep, ModelCurveAndRmseWindowWorkedApart) {
    // g 2, T 500 ms (a = exp(-0.02)), 3 ticks of delay; the output steps from
    // 10 to 30 at sample 4: the model answers from sample 4 + 1 + 3 = 8 on,
    // x = g x 20 x (1 - a^(k - 7)).
    StepFit fit;
    fit.model = FopdtModel{2, 500, 30};
    fit.deadTicks = 3;
    std::vector<double> u(60, 10.0);
    for (std::size_t k = 4; k < u.size(); ++k) u[k] = 30;
    const std::vector<double> curve = ModelResponse(fit, u, 5, DeltaT);
    ASSERT_EQ(curve.size(), u.size());
    for (std::size_t k = 0; k < curve.size(); ++k) {
        const double expected = k < 8 ? 5.0 : 5 + 2 * 20 * (1 - std::exp(-0.02 * static_cast<double>(k - 7)));
        EXPECT_NEAR(curve[k], expected, 1e-12) << k;
    }

    // Two stages fitted with one: a residual that is not 0, and 300 ticks of
    // rest before the step that a window from the first sample would count.
    const StepRecord r = RunStep(0.02, 1.5, 30, 2, 20, 50, 900, 300);
    const IdentifyResult id = IdentifyStep(r.u, r.y, DeltaT, IntervalMs);
    ASSERT_TRUE(id) << "error " << static_cast<int>(id.error);
    const double a = std::exp(-DeltaT * 1000 / id.fit.model.tMs);
    const std::size_t d = id.fit.deadTicks;
    std::size_t step = 0;
    while (r.u[step] == r.u[0]) ++step;
    double x = 0, sum = 0;
    for (std::size_t k = 1; k < r.y.size(); ++k) {
        const double du = k >= 1 + d ? r.u[k - 1 - d] - r.u[0] : 0.0;
        x = a * x + id.fit.model.gain * (1 - a) * du;
        if (k >= step) sum += (r.y[0] + x - r.y[k]) * (r.y[0] + x - r.y[k]);
    }
    EXPECT_GT(id.fit.rmse, 0.01);
    EXPECT_NEAR(id.fit.rmse, std::sqrt(sum / static_cast<double>(r.y.size() - step)), 1e-9 * id.fit.rmse + 1e-12);
}

// Ladders of equal stages have no exact such model; the best one must still
// be close and have a lag and a delay. The fitted models are printed for the
// record (K 0.01, g 1).
TEST(IdentifyStep, GivesLaddersTheirClosestModel) {
    for (int stages : {2, 3, 4}) {
        const StepRecord r = RunStep(0.01, 1, 0, stages, 10, 90, 3000);
        const IdentifyResult id = IdentifyStep(r.u, r.y, DeltaT, IntervalMs);
        ASSERT_TRUE(id) << stages << " stages: " << "error " << static_cast<int>(id.error);
        const FopdtModel& m = id.fit.model;
        std::printf("%d stages, K 0.01, g 1: g %.4f  T %.1f ms  L %.0f ms  rmse %.4f (of a step of 80)\n", stages,
                    m.gain, m.tMs, m.lMs, id.fit.rmse);
        EXPECT_NEAR(m.gain, 1, 0.02) << stages;
        EXPECT_GT(m.tMs, 0) << stages;
        EXPECT_GT(m.lMs, 0) << stages;
        EXPECT_LT(id.fit.rmse, 0.03 * 80) << stages;
        // A chain of n lags of 995 ms: the lag and the delay share its total.
        EXPECT_NEAR(m.tMs + m.lMs, stages * 995, 0.25 * stages * 995) << stages;
    }
}

TEST(IdentifyStep, RefusesRecordsItCannotFit) {
    struct Case {
        const char* what;
        StepRecord record;
        IdentifyError error;
    };
    const StepRecord full = RunStep(0.01, 1, 20, 1, 10, 60, 700);
    StepRecord shortRecord = full;  // a dead time and 1.5 T after the step
    shortRecord.u.resize(5 + 20 + 150);
    shortRecord.y.resize(5 + 20 + 150);
    StepRecord flat = full;
    std::fill(flat.u.begin(), flat.u.end(), 10.0);
    StepRecord mismatched = full;
    mismatched.y.pop_back();
    StepRecord notFinite = full;
    notFinite.y[100] = std::nan("");
    const Case cases[] = {
        {"too short", shortRecord, IdentifyError::TooShort},
        {"pv moves 0.5 % of the step", RunStep(0.01, 0.005, 0, 1, 10, 60, 700), IdentifyError::NoResponse},
        // Not a plant that does not answer: the record ends before the longest dead time could.
        {"the delay outlasts the record", RunStep(0.01, 1, 300, 1, 10, 60, 300), IdentifyError::NoResponseYet},
        {"one tick after the step", RunStep(0.01, 1, 0, 1, 10, 60, 7), IdentifyError::NoResponseYet},
        {"no step", flat, IdentifyError::NoStep},
        {"lengths differ", mismatched, IdentifyError::BadRecord},
        {"not finite", notFinite, IdentifyError::BadRecord},
    };
    for (const Case& c : cases) {
        const IdentifyResult id = IdentifyStep(c.record.u, c.record.y, DeltaT, IntervalMs);
        EXPECT_EQ(id.error, c.error) << c.what;
        EXPECT_FALSE(id) << c.what;
    }
    const IdentifyResult shortId = IdentifyStep(shortRecord.u, shortRecord.y, DeltaT, IntervalMs);
    // The dead time and 3 T: 200 + 3 x 995 ms.
    EXPECT_NEAR(shortId.neededMs, 200 + 3 * 995, 20);
}

// What a record too short asks for is what the fit then needs: on four slow
// stages a first-order fit of the early response extrapolates a time
// constant of hours, while a few minutes do. The figure asked for is enough,
// and not much more than enough.
TEST(IdentifyStep, ATooShortRecordAsksForWhatTheFitNeeds) {
    constexpr int Pre = 5, Dead = 500;  // ticks before the step; 5 s of dead time
    for (int stages : {0, 1, 2}) {  // auto, first order, a ladder of two
        SCOPED_TRACE(stages);
        const StepRecord early = RunStep(0.001, 1, Dead, 4, 10, 60, Pre + 2000);
        const IdentifyResult asked = IdentifyStep(early.u, early.y, DeltaT, IntervalMs, stages);
        ASSERT_EQ(asked.error, IdentifyError::TooShort);
        EXPECT_EQ(asked.afterStepMs, (2000 - 1) * IntervalMs);
        const int needed = static_cast<int>(asked.neededMs / IntervalMs);
        // A four-stage ladder of 10 s stages settles in minutes, not in hours.
        EXPECT_LT(needed, 20000);
        const StepRecord enough = RunStep(0.001, 1, Dead, 4, 10, 60, Pre + 1 + needed);
        EXPECT_TRUE(IdentifyStep(enough.u, enough.y, DeltaT, IntervalMs, stages)) << needed;
        const StepRecord less = RunStep(0.001, 1, Dead, 4, 10, 60, Pre + 1 + needed * 97 / 100);
        EXPECT_EQ(IdentifyStep(less.u, less.y, DeltaT, IntervalMs, stages).error, IdentifyError::TooShort) << needed;
    }
}

}  // namespace
}  // namespace corvelan::analysis
