#pragma once
// The trend graph as a picture to keep: the traces and the error band as the
// graph shows them, plus what the live graph has no room for (a time axis in
// seconds, a percent axis, a legend and a caption), saved as PNG or SVG. The
// drawing takes any QPainter and rectangle, so that a printed report can draw
// a whole run with the same code. Window thread only.
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/graph/trendgraph.h"

class QPainter;

namespace corvelan::ui {

// A switch of the control mode at a time of the plot.
struct ModeMark {
    double t_s = 0;
    bool automatic = true;
};

inline constexpr std::int32_t kNoSample = INT32_MIN;

struct GraphPlot {
    // Tenths of a percent, oldest first; the three hold the same count.
    std::vector<std::int32_t> setPoint, input, output;
    double sampleMs = 40.0;   // between two samples
    double lastTime_s = 0.0;  // the time axis at the newest sample
    double span_s = 0.0;      // the time axis' length; 0: as long as the samples
    TraceSwitches show;
    QStringList caption;  // lines above the plot: date, tuning, plant, metrics
    double minTextPx = 0;
    // The previous run beneath, sample for sample (kNoSample where it has
    // none); empty when no ghost is shown.
    std::vector<std::int32_t> ghostSetPoint, ghostInput, ghostOutput;
    std::vector<ModeMark> modes;  // the smallest text, in the target's pixels (print: 8 pt at its resolution)
};

// What the graph shows now: the samples within its span (15 or 30 s at the
// default rate), the newest at 0 s, with the switches given.
GraphPlot PlotOfGraph(const TrendGraph& graph, const TraceSwitches& show, double sampleMs,
                      const QStringList& caption = {});
// A whole recorded run, from 0 s at "Activar".
GraphPlot PlotOfRun(const RunRecording& run, const TraceSwitches& show, double sampleMs,
                    const QStringList& caption = {});

// Draws the plot with its axes, legend and caption into target (device
// units; text and lines scale with the target's height).
void DrawGraphPlot(QPainter& painter, const QRectF& target, const GraphPlot& plot);

inline constexpr QSize kExportImageSize{1600, 900};

// Saves a drawing of the given size as PNG or SVG, by the file's extension,
// made in memory and written whole; description goes into the SVG when not
// empty. Returns "" or why the file could not be written, in Spanish.
QString ExportPicture(const QString& path, QSize size, const QString& description,
                      const std::function<void(QPainter&, const QRectF&)>& draw);

// Saves the plot as PNG (kExportImageSize) or SVG, by the file's extension.
// Returns an empty text, or why the file could not be written, in Spanish:
// "No se puede guardar «…»: …". A file that fails is left as it was.
QString ExportGraph(const QString& path, const GraphPlot& plot);

}  // namespace corvelan::ui
