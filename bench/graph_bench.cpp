// Trend-graph redraw: a straightforward antialiased QPainter version, the
// same clipped to the visible points, and the graph's own rasteriser, for a full history (750 samples) with the error band and
// the three traces, on smooth traces and on noise 10 (the output zig-zags
// between 0 and 100 % from one sample to the next). The graph's rasteriser
// again with the previous run's traces beneath (the ghost): once as every
// display update finds it (one new sample each time) and once drawn whole.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstring>
#include <vector>
#include <algorithm>

#include "ui/graph/trendgraph.h"

using corvelan::ui::HistoryList;
using corvelan::ui::TraceSwitches;
using corvelan::ui::TrendGraph;

namespace {

enum Scenario { kSmooth = 0, kNoise10 = 1 };

// phase_s shifts the curves, so that a previous run differs from the current.
void Fill(TrendGraph& g, int scenario, double phase_s = 0.0) {
    g.ClearHistory();
    for (int i = 0; i < g.GraphWidth; ++i) {
        const double t = i * 0.04 + phase_s;  // s
        const double sp = 50.0 + 30.0 * std::sin(t * 0.5);
        double in = 50.0 + 28.0 * std::sin(t * 0.5 - 0.3);
        double ou = 50.0 + 40.0 * std::sin(t * 0.5 + 0.4);
        if (scenario == kNoise10) {
            ou = (i % 2 == 0) ? 0.0 : 100.0;
            in += ((i * 7919) % 21 - 10) * 0.1;
        }
        g.Append(sp, in, ou);
    }
}

// The plain way: every point of every list, a QPainterPath rebuilt per trace.
void NaiveRedraw(const TrendGraph& g, const QImage& back, QImage& img) {
    img = back.copy();
    const int w = img.width();
    const int h = img.height();
    const int sp = g.GraphSpeed;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(0.5, 0.5);
    {
        const int n = g.InputList.Count();
        auto z = [&](int i) { return double(h / 2 - (g.SetpointList[i] - g.InputList[i]) - 1); };
        QPainterPath path;
        path.moveTo(w + 2, h / 2);
        path.lineTo(w + 1, z(0));
        for (int i = 0; i < n; ++i) path.lineTo(w - i * sp, z(i));
        path.lineTo(-1, z(n - 1));
        path.lineTo(-2, h / 2);
        path.closeSubpath();
        path.setFillRule(Qt::WindingFill);
        p.fillPath(path, QColor::fromRgba(TrendGraph::BandFillColor));
        p.strokePath(path, QPen(QColor::fromRgba(TrendGraph::BandLineColor), 1.0, Qt::SolidLine, Qt::FlatCap,
                                Qt::BevelJoin));
    }
    const struct {
        const HistoryList& list;
        QRgb colour;
    } traces[] = {{g.SetpointList, TrendGraph::SetPointColor},
                  {g.InputList, TrendGraph::InputColor},
                  {g.OutputList, TrendGraph::OutputColor}};
    for (const auto& t : traces) {
        auto y = [&](int v) { return double(h - v / 4 - 1); };
        QPainterPath path;
        path.moveTo(w + 1, y(t.list[0]));
        for (int i = 0; i < t.list.Count(); ++i) path.lineTo(w - i * sp, y(t.list[i]));
        p.strokePath(path, QPen(QColor::fromRgba(t.colour), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    }
}

// QPainter again, but only the points that can reach the surface, in one
// reused array, drawn with drawPolyline / drawPolygon.
void ClippedPainterRedraw(const TrendGraph& g, const QImage& back, QImage& img, std::vector<QPointF>& pts) {
    const int w = img.width();
    const int h = img.height();
    const int sp = g.GraphSpeed;
    std::memcpy(img.bits(), back.constBits(), static_cast<std::size_t>(back.sizeInBytes()));
    const int visible = std::min(g.InputList.Count(), (w + 2 + sp - 1) / sp + 1);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(0.5, 0.5);
    {
        auto z = [&](int i) { return double(h / 2 - (g.SetpointList[i] - g.InputList[i]) - 1); };
        pts.clear();
        pts.emplace_back(w + 2, h / 2);
        pts.emplace_back(w + 1, z(0));
        for (int i = 0; i < visible; ++i) pts.emplace_back(w - i * sp, z(i));
        pts.emplace_back(w - (visible - 1) * sp, h / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(TrendGraph::BandFillColor));
        p.drawPolygon(pts.data(), static_cast<int>(pts.size()), Qt::WindingFill);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgba(TrendGraph::BandLineColor), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        p.drawPolygon(pts.data(), static_cast<int>(pts.size()), Qt::WindingFill);
    }
    const struct {
        const HistoryList& list;
        QRgb colour;
    } traces[] = {{g.SetpointList, TrendGraph::SetPointColor},
                  {g.InputList, TrendGraph::InputColor},
                  {g.OutputList, TrendGraph::OutputColor}};
    for (const auto& t : traces) {
        auto y = [&](int v) { return double(h - v / 4 - 1); };
        pts.clear();
        pts.emplace_back(w + 1, y(t.list[0]));
        for (int i = 0; i < visible; ++i) pts.emplace_back(w - i * sp, y(t.list[i]));
        p.setPen(QPen(QColor::fromRgba(t.colour), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        p.drawPolyline(pts.data(), static_cast<int>(pts.size()));
    }
}

const TraceSwitches kAll{true, true, true, true};
const TraceSwitches kTraces{true, true, true, false};  // the window's switches at start

// A full history of the benchmark's scenario at its span.
void Prepare(TrendGraph& g, const benchmark::State& state) {
    g.GraphSpeed = static_cast<int>(state.range(1));
    g.DrawGraphBackground(g.GraphSpeed == 2 ? 15 : 30, false);
    Fill(g, static_cast<int>(state.range(0)));
}

void BM_Naive(benchmark::State& state) {
    TrendGraph g(nullptr);
    Prepare(g, state);
    QImage img;
    for (auto _ : state) {
        NaiveRedraw(g, g.BackBmp(), img);
        benchmark::DoNotOptimize(img.constBits());
    }
}

void BM_ClippedPainter(benchmark::State& state) {
    TrendGraph g(nullptr);
    Prepare(g, state);
    QImage img(g.BackBmp().size(), QImage::Format_RGB32);
    std::vector<QPointF> pts;
    pts.reserve(800);
    for (auto _ : state) {
        ClippedPainterRedraw(g, g.BackBmp(), img, pts);
        benchmark::DoNotOptimize(img.constBits());
    }
}

void BM_Graph(benchmark::State& state) {
    TrendGraph g(nullptr);
    Prepare(g, state);
    for (auto _ : state) {
        g.Redraw(kAll);
        benchmark::DoNotOptimize(g.RenderBmp().constBits());
    }
}

// A full history over a previous run of the same kind that lasted an hour.
void PrepareGhost(TrendGraph& g, const benchmark::State& state, bool ghost) {
    Prepare(g, state);
    const int scenario = static_cast<int>(state.range(0));
    g.BeginRunRecording();
    for (double phase_s = 1.5; !g.CurrentRun().Full(); phase_s += 30.0) Fill(g, scenario, phase_s);
    g.EndRunRecording();
    g.BeginRunRecording();
    Fill(g, scenario);
    g.SetGhostVisible(ghost);
}

// Display updates as the window makes them: one new sample, then a redraw
// (the band off, so that the traces' share shows).
void Steps(benchmark::State& state, bool ghost) {
    TrendGraph g(nullptr);
    PrepareGhost(g, state, ghost);
    g.Redraw(kAll);
    int i = 0;
    for (auto _ : state) {
        const double v = 50.0 + 30.0 * std::sin(i++ * 0.02);
        g.Step(v, v - 2.0, state.range(0) == kNoise10 ? (i % 2) * 100.0 : v + 5.0, false, kTraces);
        benchmark::DoNotOptimize(g.RenderBmp().constBits());
    }
}
void BM_GraphStep(benchmark::State& state) { Steps(state, false); }
void BM_GraphGhost(benchmark::State& state) { Steps(state, true); }

// The ghost drawn whole at every redraw (what a trace or span switch costs once).
void BM_GraphGhostWhole(benchmark::State& state) {
    TrendGraph g(nullptr);
    PrepareGhost(g, state, true);
    TraceSwitches flip = kAll;
    for (auto _ : state) {
        flip.setPoint = !flip.setPoint;
        g.Redraw(flip);
        benchmark::DoNotOptimize(g.RenderBmp().constBits());
    }
}

// Args: scenario (0 smooth, 1 noise 10), GraphSpeed (2 = 15 s, 1 = 30 s).
void Cases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"noise10", "speed"});
    for (int s : {kSmooth, kNoise10})
        for (int speed : {2, 1}) b->Args({s, speed});
    b->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true)->MinTime(0.2);
}

}  // namespace

BENCHMARK(BM_Naive)->Apply(Cases);
BENCHMARK(BM_ClippedPainter)->Apply(Cases);
BENCHMARK(BM_Graph)->Apply(Cases);
BENCHMARK(BM_GraphStep)->Apply(Cases);
BENCHMARK(BM_GraphGhost)->Apply(Cases);
BENCHMARK(BM_GraphGhostWhole)->Apply(Cases);
