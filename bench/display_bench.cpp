// One display update of the window: the work of WMLoopTick on every fourth
// tick message (snapshot, gauges, labels, error terms, period panel, graph
// step, log step, loop rate, run lamp), with a run active but no timer
// ticking, so that only the window's own work is measured. The tools case
// runs in the whole window with the response-analysis panel open and a
// previous run of an hour drawn beneath the current traces (the noisy worst
// case of the ghost is in graph_bench).
//
// The graph cases time the graph's own drawing at one display update, with
// its cost per pixel of the surface ("s/px"): the station's 750 x 250, and
// the enlarged window at 1920 x 1080 following a station graph that only
// takes samples (its own drawing is the first case).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <memory>

#include "ui/graph/enlargedgraph.h"
#include "ui/graph/trendgraph.h"
#include "ui/platform/widgets.h"
#include "ui/shell/mainwindow.h"
#include "ui/station/mainform.h"

namespace {

using namespace corvelan;
using namespace corvelan::ui;

void DisplayUpdates(benchmark::State& state, bool tools) {
    std::unique_ptr<TMainWindow> window;
    std::unique_ptr<TMainForm> own;
    TMainForm* form = nullptr;
    if (tools) {
        window = std::make_unique<TMainWindow>();
        window->show();
        form = window->Form;
        window->MetricsAction->trigger();
        // A step the panel has figures for.
        for (std::uint64_t k = 1; k <= 500; ++k) {
            window->LiveMetrics.OnLoopTick(TickRecord{k, 50, 50, 50.0 * (1 - 1.0 / static_cast<double>(k)), 0, 0});
        }
    } else {
        own = std::make_unique<TMainForm>();
        own->show();
        form = own.get();
    }
    if (tools) {
        TrendGraph& g = *form->Graph;
        g.BeginRunRecording();
        // The run before, like this one a little later.
        for (int i = 0; i < RunRecording::HourAt25PerSecond; ++i) {
            const double v = ((i + 30) % 200) * 0.5;
            g.Append(v, 100 - v, v / 2);
        }
        g.EndRunRecording();
        g.ClearHistory();
        g.BeginRunRecording();
        window->CompareAction->trigger();
    }
    form->PeriodBt->click();  // the period panel open: its labels are written too
    form->ErrorBt->click();
    form->Loop.HRTimer.IsStarted = true;
    form->Loop.Running = true;
    std::uint32_t n = 0;
    for (auto _ : state) {
        // New values every time, so that every text really changes.
        const double v = (n % 200) * 0.5;
        form->Loop.LockLoop();
        form->Loop.SpVal = v;
        form->Loop.InVal = 100 - v;
        form->Loop.OuVal = v / 2;
        form->Loop.ErrPro = v - 50;
        form->Loop.ErrInt = v / 10;
        form->Loop.ErrDer = -v;
        form->Loop.Period.lastMs = 10 * (n % 300);
        form->Loop.UsedCycle = 95 + n % 10;
        form->Loop.UsedTime = v / 7;
        form->Loop.UnlockLoop();
        form->DisplayPhase = 3;  // this message is the fourth
        form->WMLoopTick(static_cast<int>(n % 3) - 1);
        ++n;
    }
    benchmark::DoNotOptimize(form->SpValLabel->text());
    form->Loop.HRTimer.IsStarted = false;
    form->Loop.Running = false;
    if (window) {
        window->close();
    } else {
        form->close();
    }
}

void BM_DisplayUpdate(benchmark::State& state) { DisplayUpdates(state, false); }
void BM_DisplayUpdateTools(benchmark::State& state) { DisplayUpdates(state, true); }
BENCHMARK(BM_DisplayUpdate)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_DisplayUpdateTools)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// A noisy run, as in graph_bench's kept-picture case: sample n of it.
struct Sample {
    double sp, in, ou;
};
Sample RunSample(std::uint32_t n) {
    const double sp = 50 + 30 * std::sin(n * 0.01);
    return {sp, sp - 10 * std::cos(n * 0.07) + ((n * 7919) % 13 - 6) * 0.37, 40 + 20 * std::sin(n * 0.3)};
}

void PerPixel(benchmark::State& state, const TrendGraph& g) {
    const double pixels = static_cast<double>(g.Width()) * g.Height();
    state.counters["px"] = pixels;
    state.counters["s/px"] =
        benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_GraphStation(benchmark::State& state) {
    TrendGraph g(nullptr);
    g.DrawGraphBackground(15, true);
    const TraceSwitches show;
    std::uint32_t n = 0;
    for (; n < 800; ++n) g.Append(RunSample(n).sp, RunSample(n).in, RunSample(n).ou);
    g.Redraw(show);
    for (auto _ : state) {
        const Sample s = RunSample(n++);
        g.Step(s.sp, s.in, s.ou, false, show);
    }
    PerPixel(state, g);
}

void BM_GraphEnlarged(benchmark::State& state) {
    TrendGraph station(nullptr);
    station.DrawGraphBackground(15, true);
    EnlargedGraphWindow window([&station] { return &station; }, 40.0);
    window.resize(1920, 1080);
    window.show();
    QCoreApplication::processEvents();
    const TraceSwitches show;
    std::uint32_t n = 0;
    for (; n < 800; ++n) station.Append(RunSample(n).sp, RunSample(n).in, RunSample(n).ou);
    window.Follow(show);
    // Its history fills up beyond the station's.
    for (; n < 2000; ++n) {
        station.Append(RunSample(n).sp, RunSample(n).in, RunSample(n).ou);
        window.Follow(show);
    }
    for (auto _ : state) {
        const Sample s = RunSample(n++);
        station.Append(s.sp, s.in, s.ou);
        window.Follow(show);
    }
    PerPixel(state, *window.Graph());
    state.counters["w"] = window.Graph()->Width();
    state.counters["h"] = window.Graph()->Height();
}
BENCHMARK(BM_GraphStation)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_GraphEnlarged)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

// Own main: the window needs a QApplication, on the offscreen platform unless
// one is chosen. The object file's main keeps benchmark_main's out of the link.
int main(int argc, char** argv) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
