/*
 * Turns the trend graph's visible window or a recorded run into a GraphPlot, draws it with any
 * painter and saves the drawing as PNG or SVG. PlotOfGraph and PlotOfRun copy the samples oldest
 * first and set the time axis, so that DrawGraphPlot needs nothing of the live graph but its
 * colour constants. DrawGraphPlot scales its measures by the target's height and places everything
 * through one time-to-x and one tenths-to-y mapping. ExportGraph passes that drawing to
 * ExportPicture, which checks name and target first, composes the file in memory and hands the
 * finished bytes to SaveWholeFile.
 */
#include "graphexport.h"

#include <QCoreApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>
#include <span>

#include "core/formats.h"
#include "ui/platform/wholefile.h"

namespace corvelan::ui {

namespace {
// This file's words, translated in i18n/corvelan_en.ts.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(GraphExport)
};
}  // namespace

namespace {

const QColor kFrameColour(96, 96, 96);
const QColor kTextColour(0, 0, 0);
const QColor kErrorAxisColour(112, 112, 112);

// The locale's number with the decimals a tick step needs and a true minus.
QString TickLabel(double v, int decimals) {
    QString s = QString::fromStdString(FormatFixed(v, decimals, decimals));
    if (s.startsWith(QLatin1Char('-'))) s.replace(0, 1, QChar(0x2212));
    return s;
}

// 1, 2 or 5 times a power of ten, so that range / step is at most maxTicks.
double NiceStep(double range, int maxTicks) {
    // The range must be above zero, as its logarithm is taken. A range of 30 with 8 ticks gives
    // raw = 3.75 and magnitude 1, so the step is 5; a range of 60 gives raw = 7.5, which passes 5
    // and ends at 10. The small tolerance in the loop keeps a raw value that is 2 but for rounding
    // from being pushed up to 5.
    const double raw = range / std::max(maxTicks, 1);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * magnitude >= raw * (1 - 1e-9)) return m * magnitude;
    return 10.0 * magnitude;
}

// A step of 0.5 has logarithm -0.3, floor -1, so one decimal; 0.05 needs two and 20 none. The 1e-9
// keeps an exact power such as 0.01 from falling to the next lower integer by rounding and gaining
// a decimal.
int StepDecimals(double step) { return std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9))); }

// The polyline of n samples; where several samples share a device pixel
// column only their lowest and highest stay, in their order, so that an
// hour-long run keeps its envelope at a few thousand points.
template <class X, class Y>
QPolygonF Series(int n, X x, Y y) {
    QPolygonF out;
    if (n <= 0) return out;
    // Thinning starts when samples lie less than half a unit apart on average: 9001 samples over
    // 1400 units are 0.16 apart. Below that limit a column yields at most two points, which is
    // what the reserve counts on.
    const bool thin = n > 1 && std::abs(x(n - 1) - x(0)) / (n - 1) < 0.5;
    out.reserve(thin ? static_cast<int>(std::abs(x(n - 1) - x(0))) * 2 + 4 : n);
    if (!thin) {
        for (int i = 0; i < n; ++i) out.append(QPointF(x(i), y(i)));
        return out;
    }
    int i = 0;
    while (i < n) {
        // The samples of a column must be neighbours, so x has to run in one direction over the
        // index.
        const double column = std::floor(x(i));
        int lo = i, hi = i;
        int j = i + 1;
        for (; j < n && std::floor(x(j)) == column; ++j) {
            if (y(j) < y(lo)) lo = j;
            if (y(j) > y(hi)) hi = j;
        }
        // The earlier extreme goes first, to keep the line running forward in time: values 5, 9,
        // 2, 6 in one column leave 9 and then 2. A flat column has lo equal to hi and leaves one
        // point.
        const int a = std::min(lo, hi), b = std::max(lo, hi);
        out.append(QPointF(x(a), y(a)));
        if (b != a) out.append(QPointF(x(b), y(b)));
        i = j;
    }
    return out;
}

}  // namespace

GraphPlot PlotOfGraph(const TrendGraph& graph, const TraceSwitches& show, double sampleMs, const QStringList& caption) {
    GraphPlot plot;
    // The speed is a divisor below, so zero must not get through.
    const int speed = std::max(graph.GraphSpeed, 1);
    // Sample i lies at x = W - i x speed: those down to x = 0 are shown.
    const int n = std::min(graph.SetpointList.Count(), graph.Width() / speed + 1);
    // A width of 600 at speed 4 shows at most 600 / 4 + 1 = 151 samples, the oldest of them at x =
    // 0; a shorter history gives fewer.
    const auto count = static_cast<std::size_t>(n);
    plot.setPoint.resize(count);
    plot.input.resize(count);
    plot.output.resize(count);
    for (int i = 0; i < n; ++i) {
        // The graph's lists run newest first and the plot oldest first, so index 0 goes to the
        // last place.
        const auto k = count - 1 - static_cast<std::size_t>(i);
        plot.setPoint[k] = graph.SetpointList[i];
        plot.input[k] = graph.InputList[i];
        plot.output[k] = graph.OutputList[i];
    }
    // The previous run as the graph shows it: beneath the current sample of
    // the same index in the run.
    const RunRecording& previous = graph.PreviousRun();
    if (graph.GhostVisible() && !previous.Empty()) {
        // The ghost vectors get the length of the traces even where the previous run has no
        // sample, because DrawGraphPlot uses the same index for both and skips the ghosts when the
        // lengths differ.
        for (auto* ghost : {&plot.ghostSetPoint, &plot.ghostInput, &plot.ghostOutput}) ghost->assign(count, kNoSample);
        for (int i = 0; i < n; ++i) {
            const int r = graph.RunIndexOf(i);
            // Samples from before the run, or past the end of the previous one, keep kNoSample and
            // become gaps in the drawing.
            if (r < 0 || r >= previous.Count()) continue;
            const auto k = count - 1 - static_cast<std::size_t>(i);
            const auto at = static_cast<std::size_t>(r);
            plot.ghostSetPoint[k] = previous.SetPoint()[at];
            plot.ghostInput[k] = previous.Input()[at];
            plot.ghostOutput[k] = previous.Output()[at];
        }
    }
    plot.sampleMs = sampleMs;
    // The newest sample is time zero and the axis runs back from it. The span is that of the whole
    // window, 150 steps of 40 ms = 6 s for the width above, so a short history fills just the
    // right end.
    plot.lastTime_s = 0.0;
    plot.span_s = graph.Width() / speed * sampleMs / 1000.0;
    plot.show = show;
    plot.caption = caption;
    return plot;
}

GraphPlot PlotOfRun(const RunRecording& run, const TraceSwitches& show, double sampleMs, const QStringList& caption) {
    GraphPlot plot;
    plot.setPoint.assign(run.SetPoint().begin(), run.SetPoint().end());
    plot.input.assign(run.Input().begin(), run.Input().end());
    plot.output.assign(run.Output().begin(), run.Output().end());
    plot.sampleMs = sampleMs;
    // Here the first sample is time zero: 101 samples at 40 ms end at 4 s. The zero span below
    // tells DrawGraphPlot to take the span from the samples.
    plot.lastTime_s = run.Count() > 1 ? (run.Count() - 1) * sampleMs / 1000.0 : 0.0;
    plot.span_s = 0.0;
    plot.show = show;
    plot.caption = caption;
    return plot;
}

void DrawGraphPlot(QPainter& painter, const QRectF& target, const GraphPlot& plot) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(target, Qt::white);

    // One unit is a pixel of the 1600 x 900 picture.
    const double u = target.height() / 900.0;
    // The text has a lower limit in pixels while other measures shrink with u. On a small target
    // it is larger in proportion, which is why the layout below reserves room by line height and
    // text width.
    QFont font = painter.font();
    font.setPixelSize(std::max(6, static_cast<int>(std::lround(std::max(15 * u, plot.minTextPx)))));
    painter.setFont(font);
    const QFontMetricsF fm(font, painter.device());
    const double line = fm.lineSpacing();
    const double pad = 16 * u;
    const double tick = 6 * u;

    // The shortest of the three sets the count, so that one index is valid in each trace.
    const int n = static_cast<int>(std::min({plot.setPoint.size(), plot.input.size(), plot.output.size()}));
    const double dt_s = plot.sampleMs / 1000.0;
    const double tMax = plot.lastTime_s;
    // With a single sample the span is one sample interval instead of zero, as xOf divides by it;
    // sampleMs must be above zero for this to hold.
    const double span = plot.span_s > 0 ? plot.span_s : std::max((n - 1) * dt_s, dt_s);
    const double tMin = tMax - span;
    // The band's outline takes its first and last points, so it needs at least one sample.
    const bool band = plot.show.error && n > 0;

    // The plot area: the caption above, the time axis and the legend below,
    // the percent axis left and the error axis right.
    const double captionHeight = plot.caption.isEmpty() ? 0 : static_cast<double>(plot.caption.size()) * line + pad / 2;
    const double leftAxis = fm.horizontalAdvance(QStringLiteral("100")) + tick + 6 * u;
    const double rightAxis =
        band ? fm.horizontalAdvance(QStringLiteral("\u221210")) + tick + 6 * u : fm.horizontalAdvance(QStringLiteral("0"));
    // Above the plot: the axes' titles, clear of the top tick labels.
    QRectF area = target.adjusted(pad + leftAxis, pad + captionHeight + 1.5 * line + 4 * u, -(pad + rightAxis),
                                  -(pad + 3 * line + tick + pad / 2));
    // With no room left inside the margins the target stays plain white. The early return must
    // still undo the save made at the start.
    if (area.width() < 10 || area.height() < 10) {
        painter.restore();
        return;
    }

    auto xOf = [&](double t) { return area.left() + (t - tMin) / (tMax - tMin) * area.width(); };
    // Samples are tenths of a percent: 0 lies on the bottom edge, 1000 on the top edge, and 500 in
    // the middle.
    auto yOf = [&](double tenths) { return area.bottom() - tenths / 1000.0 * area.height(); };
    // Counted back from the newest sample, so that sample n - 1 falls exactly on tMax.
    auto sampleX = [&](int k) { return xOf(tMax - (n - 1 - k) * dt_s); };

    // Caption.
    painter.setPen(kTextColour);
    for (int i = 0; i < plot.caption.size(); ++i)
        painter.drawText(QPointF(target.left() + pad, target.top() + pad + fm.ascent() + i * line), plot.caption[i]);

    // Grid and ticks: every 10 % and every time step.
    const QPen gridPen(QColor::fromRgb(TrendGraph::GridColor), std::max(1.0, u));
    const QPen framePen(kFrameColour, std::max(1.0, u));
    // Measured with a minus sign and one decimal on the larger end of the axis, as an estimate of
    // the widest label. If it is 40 wide and u is 1, an area of 1400 allows 1400 / 80 = 17 ticks;
    // a span of 60 s then gets a step of 5 s.
    const double widest = fm.horizontalAdvance(TickLabel(-std::max(std::abs(tMin), std::abs(tMax)), 1));
    const double tStep = NiceStep(span, std::max(2, static_cast<int>(area.width() / (widest + 40 * u))));
    const int tDecimals = StepDecimals(tStep);
    // The tolerance keeps a tick that lies on either end of the axis when the division is off by a
    // rounding error. Times are made from the integer k, so no error builds up from tick to tick
    // and zero comes out exact.
    const auto tFirst = static_cast<long long>(std::ceil(tMin / tStep - 1e-9));
    const auto tLast = static_cast<long long>(std::floor(tMax / tStep + 1e-9));
    for (long long k = tFirst; k <= tLast; ++k) {
        const double t = static_cast<double>(k) * tStep;
        const double x = xOf(t);
        painter.setPen(gridPen);
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        painter.setPen(framePen);
        painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + tick));
        painter.setPen(kTextColour);
        const QString label = TickLabel(t, tDecimals);
        painter.drawText(QRectF(x - 100 * u, area.bottom() + tick, 200 * u, line), Qt::AlignHCenter | Qt::AlignTop,
                         label);
    }
    for (int p = 0; p <= 100; p += 10) {
        const double y = yOf(p * 10.0);
        painter.setPen(gridPen);
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        painter.setPen(framePen);
        painter.drawLine(QPointF(area.left() - tick, y), QPointF(area.left(), y));
        painter.setPen(kTextColour);
        painter.drawText(QRectF(target.left(), y - line / 2, area.left() - tick - 4 * u - target.left(), line),
                         Qt::AlignRight | Qt::AlignVCenter, TickLabel(p, 0));
    }
    // The top tick label is centred on the plot's upper edge and reaches half a line above it, so
    // the titles end just above that.
    const double titleBottom = area.top() - line / 2 - 2 * u;
    painter.drawText(QRectF(target.left(), titleBottom - line, area.left() - tick - 4 * u - target.left(), line),
                     Qt::AlignRight | Qt::AlignBottom, QStringLiteral("%"));
    painter.drawText(QRectF(area.left(), area.bottom() + tick + line, area.width(), line), Qt::AlignHCenter | Qt::AlignTop,
                     Words::tr("Tiempo [s]"));

    // The error band, four times the scale of the traces, about 50 %.
    if (band) {
        for (int e = -10; e <= 10; e += 5) {
            // An error of 5 % is 50 tenths, and 500 + 4 * 50 = 700 puts its tick level with 70 %.
            // The band's samples below use the same formula, and the two must change together.
            const double y = yOf(500.0 + 4.0 * e * 10.0);
            painter.setPen(framePen);
            painter.drawLine(QPointF(area.right(), y), QPointF(area.right() + tick, y));
            painter.setPen(kErrorAxisColour);
            painter.drawText(QRectF(area.right() + tick + 4 * u, y - line / 2, rightAxis, line),
                             Qt::AlignLeft | Qt::AlignVCenter, TickLabel(e, 0));
        }
        painter.drawText(QRectF(area.right() - 200 * u, titleBottom - line, 200 * u + rightAxis, line),
                         Qt::AlignRight | Qt::AlignBottom, Words::tr("Error [%]"));
    }

    painter.save();
    // An error beyond 12.5 % would leave the plot, since 500 + 4 * 125 = 1000; the clip cuts it at
    // the edge, along with traces outside 0 to 100 %.
    painter.setClipRect(area);
    const double traceWidth = 2.0 * u;
    if (band) {
        const double base = yOf(500.0);
        QPolygonF outline = Series(n, sampleX, [&](int k) {
            return yOf(500.0 + 4.0 * (plot.setPoint[static_cast<std::size_t>(k)] - plot.input[static_cast<std::size_t>(k)]));
        });
        // The two added points drop the ends to the zero-error line, so the polygon closes along
        // that line and encloses the area between it and the error.
        outline.prepend(QPointF(outline.first().x(), base));
        outline.append(QPointF(outline.last().x(), base));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(TrendGraph::BandFillColor));
        painter.drawPolygon(outline, Qt::WindingFill);
        // The second pass strokes the outline over the fill without filling again, so the
        // translucent colour is not laid on twice.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor::fromRgba(TrendGraph::BandLineColor), std::max(1.0, u), Qt::SolidLine, Qt::FlatCap,
                            Qt::BevelJoin));
        painter.drawPolygon(outline);
    }
    // The previous run first, in light tints, broken where it has no sample.
    const bool ghost = !plot.ghostSetPoint.empty() && plot.ghostSetPoint.size() == static_cast<std::size_t>(n);
    // The ghosts are drawn before the current traces, which therefore cover them where they meet.
    // All three ghost vectors are read with the index k and must have the n entries of the traces.
    if (ghost) {
        const struct {
            bool on;
            const std::vector<std::int32_t>& samples;
            QRgb colour;
        } ghosts[] = {{plot.show.setPoint, plot.ghostSetPoint, TrendGraph::GhostSetPointColor},
                      {plot.show.input, plot.ghostInput, TrendGraph::GhostInputColor},
                      {plot.show.output, plot.ghostOutput, TrendGraph::GhostOutputColor}};
        for (const auto& g : ghosts) {
            if (!g.on) continue;
            painter.setPen(QPen(QColor::fromRgba(g.colour), traceWidth, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
            QPolygonF run;
            // The step k = n reads no sample; it takes the same path as a gap and so draws the
            // last stretch.
            for (int k = 0; k <= n; ++k) {
                if (k < n && g.samples[static_cast<std::size_t>(k)] != kNoSample) {
                    run.append(QPointF(sampleX(k), yOf(static_cast<double>(g.samples[static_cast<std::size_t>(k)]))));
                    continue;
                }
                // With samples 480, none, 490, 495 the first stretch is a single point and is
                // dropped, while the second is drawn as a line.
                if (run.size() > 1) painter.drawPolyline(run);
                run.clear();
            }
        }
    }
    const struct {
        bool on;
        const std::vector<std::int32_t>& samples;
        QRgb colour;
    } traces[] = {{plot.show.setPoint, plot.setPoint, TrendGraph::SetPointColor},
                  {plot.show.input, plot.input, TrendGraph::InputColor},
                  {plot.show.output, plot.output, TrendGraph::OutputColor}};
    for (const auto& t : traces) {
        if (!t.on || n == 0) continue;
        painter.setPen(QPen(QColor::fromRgba(t.colour), traceWidth, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        const QPolygonF pts =
            Series(n, sampleX, [&](int k) { return yOf(static_cast<double>(t.samples[static_cast<std::size_t>(k)])); });
        // A line needs two points, so a single sample is drawn as a dot.
        if (pts.size() == 1) {
            painter.drawPoint(pts.first());
        } else {
            painter.drawPolyline(pts);
        }
    }
    // Switches of the control mode: a dashed line and its new mode.
    for (const ModeMark& m : plot.modes) {
        // A mark outside the time window is skipped, its mode text included; the clip alone could
        // let through the text of a mark just left of the plot.
        if (m.t_s < tMin || m.t_s > tMax) continue;
        const double x = xOf(m.t_s);
        painter.setPen(QPen(kFrameColour, std::max(1.0, u), Qt::DashLine));
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        painter.setPen(kTextColour);
        painter.drawText(QPointF(x + 4 * u, area.top() + fm.ascent() + 2 * u),
                         m.automatic ? Words::tr("automático") : QStringLiteral("manual"));
    }
    // Ends the clip before the frame and the legend, which lies outside the plot area.
    painter.restore();
    painter.setPen(framePen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area);

    // Legend: what is drawn, in the order drawn.
    const struct {
        bool on;
        QString name;
        QRgb colour;
        bool fill;
    } entries[] = {{band, Words::tr("Error"), TrendGraph::BandLineColor, true},
                   {plot.show.setPoint, Words::tr("Set Point"), TrendGraph::SetPointColor, false},
                   {plot.show.input, Words::tr("Entrada"), TrendGraph::InputColor, false},
                   {plot.show.output, Words::tr("Salida"), TrendGraph::OutputColor, false},
                   {ghost, Words::tr("Corrida anterior"), TrendGraph::GhostInputColor, false}};
    double x = area.left();
    // The middle of the legend row; swatches are centred on it, and the text's baseline is set
    // from it so that its line is centred too.
    const double y = target.bottom() - pad - line / 2;
    const double swatch = 28 * u;
    for (const auto& e : entries) {
        if (!e.on) continue;
        if (e.fill) {
            painter.setPen(QPen(QColor::fromRgba(e.colour), std::max(1.0, u)));
            painter.setBrush(QColor::fromRgba(TrendGraph::BandFillColor));
            painter.drawRect(QRectF(x, y - 5 * u, swatch, 10 * u));
            painter.setBrush(Qt::NoBrush);
        } else {
            painter.setPen(QPen(QColor::fromRgba(e.colour), 3 * u, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(QPointF(x, y), QPointF(x + swatch, y));
        }
        painter.setPen(kTextColour);
        painter.drawText(QPointF(x + swatch + 6 * u, y - line / 2 + fm.ascent()), e.name);
        // The next entry starts after the measured name, so translated names of other lengths
        // don't overlap, and entries switched off leave no hole.
        x += swatch + 6 * u + fm.horizontalAdvance(e.name) + 24 * u;
    }
    painter.restore();
}

QString ExportPicture(const QString& path, QSize size, const QString& description,
                      const std::function<void(QPainter&, const QRectF&)>& draw) {
    // Compared in lower case, so that a name ending in .PNG is accepted too.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QStringLiteral("png") && suffix != QStringLiteral("svg"))
        return CannotSaveText(path, Words::tr("el nombre debe terminar en .png o .svg"));
    // Asked before drawing, so that a target already known to be unsuitable costs no rendering.
    if (const QString fault = TargetFault(path); !fault.isEmpty()) return CannotSaveText(path, fault);

    // Made in memory and written whole: neither the image writer nor the SVG
    // generator reports a short write.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QRectF whole(QPointF(0, 0), QSizeF(size));
    bool drawn = false;
    if (suffix == QStringLiteral("png")) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        draw(painter, whole);
        // The painter must be ended before the image is encoded; && keeps that order and skips the
        // encoding if ending fails.
        drawn = painter.end() && image.save(&buffer, "PNG");
    } else {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        // The view box equals the size, so one unit is one pixel and draw gets the same rectangle
        // as for PNG.
        svg.setViewBox(whole);
        svg.setResolution(96);  // the CSS pixel: viewers show it at its size in pixels
        svg.setTitle(QStringLiteral("Corvelan RC"));
        if (!description.isEmpty()) svg.setDescription(description);
        QPainter painter;
        if (painter.begin(&svg)) {
            draw(painter, whole);
            // Ending the painter completes the SVG text in the buffer, so it has to come before
            // the buffer is closed.
            drawn = painter.end();
        }
    }
    buffer.close();
    // A failed begin, end or encoding, or an empty result, ends here with nothing passed on for
    // saving.
    if (!drawn || bytes.isEmpty()) return CannotSaveText(path, Words::tr("no se pudo componer la imagen"));
    return SaveWholeFile(path, bytes);
}

QString ExportGraph(const QString& path, const GraphPlot& plot) {
    // The caption lines become the SVG's description; the PNG branch doesn't use them. Capturing
    // the plot by reference is enough because ExportPicture calls draw before it returns.
    return ExportPicture(path, kExportImageSize, plot.caption.join(QLatin1Char('\n')),
                         [&plot](QPainter& painter, const QRectF& target) { DrawGraphPlot(painter, target, plot); });
}

}  // namespace corvelan::ui
