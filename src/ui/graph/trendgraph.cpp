#include "trendgraph.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include <QWidget>

#include "ui/graph/coverageraster.h"
#include "ui/graph/ghostlayer.h"
#include "ui/platform/widgets.h"

namespace corvelan::ui {

TrendGraph::TrendGraph(TPaintBox32* box, QSize sizeWithoutBox)
    : GraphWidth(box != nullptr ? box->width() : sizeWithoutBox.width()),
      SetpointList(GraphWidth),
      InputList(GraphWidth),
      OutputList(GraphWidth),
      box_(box),
      raster_(std::make_unique<CoverageRaster>(GraphWidth, box != nullptr ? box->height() : sizeWithoutBox.height())),
      runIndex_(GraphWidth),
      current_(std::make_unique<RunRecording>()),
      previous_(std::make_unique<RunRecording>()),
      ghostLayer_(std::make_unique<GhostLayer>(GraphWidth, box != nullptr ? box->height() : sizeWithoutBox.height())) {
    const QSize size = box != nullptr ? box->size() : sizeWithoutBox;
    back_ = QImage(size, QImage::Format_RGB32);
    if (box == nullptr) own_ = QImage(size, QImage::Format_RGB32);
    RenderBmp().fill(BackColor);
    // Start point, GraphWidth samples and two closing points.
    pts_.reserve(static_cast<std::size_t>(GraphWidth) + 8);
}

TrendGraph::~TrendGraph() { delete overlay_.data(); }

void TrendGraph::AdoptOverlay(QWidget* overlay) {
    delete overlay_.data();
    overlay_ = overlay;
}

QImage& TrendGraph::boxBuffer() {
    QImage& buf = box_->Buffer();
    // The box sizes its buffer only when it is first shown; the graph draws
    // before that.
    if (buf.size() != back_.size() || buf.format() != QImage::Format_RGB32) {
        buf = QImage(back_.size(), QImage::Format_RGB32);
        buf.fill(BackColor);
    }
    return buf;
}

std::int32_t TrendGraph::Tenths(double value) noexcept {
    const double t = std::nearbyint(value * 10.0);  // ties to even in the default rounding mode
    if (!(t == t)) return 0;
    return static_cast<std::int32_t>(std::clamp(t, -1.0e9, 1.0e9));
}

void TrendGraph::DrawGraphBackground(int divisions, bool refresh) {
    const int w = back_.width();
    const int h = back_.height();
    const int spacing = divisions > 0 ? w / divisions : 0;
    ++backGen_;
    back_.fill(BackColor);
    // Fixed rows near 25, 50 and 75 % of the station's 250 rows, in
    // proportion on a taller surface; row 124 is also the error band's zero.
    for (int row : {188, 124, 61}) {
        const int y = row * h / 250;
        if (y < 0 || y >= h) continue;
        auto* line = reinterpret_cast<QRgb*>(back_.scanLine(y));
        std::fill(line, line + w, GridColor);
    }
    gridColumns_.clear();
    if (spacing > 0) {
        for (int x = spacing; x < w; x += spacing) gridColumns_.push_back(x);
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(back_.scanLine(y));
            for (int x = spacing; x < w; x += spacing) line[x] = GridColor;
        }
    }
    if (refresh) ShowBackground();
}

std::int32_t TrendGraph::record(std::int32_t sp, std::int32_t in, std::int32_t ou) noexcept {
    return recording_ ? current_->Append(sp, in, ou) : -1;
}

void TrendGraph::insertSample(std::int32_t sp, std::int32_t in, std::int32_t ou, std::int32_t runIndex) noexcept {
    SetpointList.Insert0(sp);
    InputList.Insert0(in);
    OutputList.Insert0(ou);
    runIndex_.Insert0(runIndex);
    ++appended_;
}

void TrendGraph::Append(double spVal, double inVal, double ouVal) noexcept {
    const std::int32_t sp = Tenths(spVal), in = Tenths(inVal), ou = Tenths(ouVal);
    insertSample(sp, in, ou, record(sp, in, ou));
}

void TrendGraph::Step(double spVal, double inVal, double ouVal, bool paused, const TraceSwitches& show) {
    if (paused) {
        record(Tenths(spVal), Tenths(inVal), Tenths(ouVal));
    } else {
        Append(spVal, inVal, ouVal);
    }
    Redraw(show);
}

void TrendGraph::ClearHistory() noexcept {
    SetpointList.Clear();
    InputList.Clear();
    OutputList.Clear();
    runIndex_.Clear();
    ++historyGen_;
}

void TrendGraph::BeginRunRecording() noexcept {
    current_->Clear();
    recording_ = true;
}

void TrendGraph::EndRunRecording() noexcept {
    if (!recording_) return;
    recording_ = false;
    // A run stopped before its first display update leaves the comparison
    // as it was.
    if (!current_->Empty()) {
        std::swap(current_, previous_);
        ++previousGen_;
    }
    current_->Clear();
}

void TrendGraph::Follow(const TrendGraph& source) {
    ghost_ = source.ghost_;
    const std::int64_t added = source.appended_ - followed_.appended;
    const bool same = followed_.source == &source && followed_.history == source.historyGen_ &&
                      followed_.previous == source.previousGen_ && added >= 0 &&
                      added <= source.SetpointList.Count();
    if (same) {
        // Oldest first, so that the newest ends at index 0.
        for (auto i = static_cast<int>(added) - 1; i >= 0; --i)
            insertSample(source.SetpointList[i], source.InputList[i], source.OutputList[i], source.runIndex_[i]);
    } else {
        ClearHistory();
        const int n = std::min(source.SetpointList.Count(), GraphWidth);
        for (int i = n - 1; i >= 0; --i)
            insertSample(source.SetpointList[i], source.InputList[i], source.OutputList[i], source.runIndex_[i]);
        *previous_ = *source.previous_;
        ++previousGen_;
    }
    followed_ = {&source, source.appended_, source.historyGen_, source.previousGen_};
}

void TrendGraph::copyBackground() {
    QImage& dst = RenderBmp();
    const auto bytes = static_cast<std::size_t>(back_.bytesPerLine());
    for (int y = 0; y < back_.height(); ++y) std::memcpy(dst.scanLine(y), back_.constScanLine(y), bytes);
}

void TrendGraph::invalidate() {
    // Only the graph box repaints, never the whole window.
    if (box_ != nullptr) box_->ForceFullInvalidate();
}

void TrendGraph::ShowBackground() {
    pictureValid_ = false;
    copyBackground();
    invalidate();
}

// Sample i lies at x = W - i * GraphSpeed. Samples at x <= -reach and older
// cannot reach the surface (half the stroke plus the half-pixel offset stays
// left of column 0), so the polyline ends at the first of them.
static int VisibleCount(int n, int w, int speed, int reach) {
    const int lastVisible = (w + reach + speed - 1) / speed;  // first i with w - i * speed <= -reach
    return std::min(n, lastVisible + 1);
}

int TrendGraph::strokeReach() const noexcept {
    // 2 for the station's 1.5 px strokes.
    return std::max(2, static_cast<int>(std::ceil(TraceWidth * strokeScale_ / 2 + 0.5)));
}

void TrendGraph::SetStrokeScale(double s) {
    if (s == strokeScale_) return;
    strokeScale_ = s;
    pictureValid_ = false;
    ghostLayer_->valid = false;
}

// Integer coordinates are pixel centres.
static constexpr double kHalf = 0.5;

// The row of a value in tenths of a percent: 0 % on the bottom row, 100 %
// one row above the top. At the station's 250 rows this is h - v / 4 - 1.
static double TraceY(int h, std::int32_t v) {
    return static_cast<double>(h - static_cast<std::int64_t>(v) * h / 1000 - 1) + kHalf;
}

int TrendGraph::tracePoints(const HistoryList& list) {
    const int w = Width();
    const int h = Height();
    const int n = VisibleCount(list.Count(), w, GraphSpeed, strokeReach());
    pts_.clear();
    pts_.emplace_back(w + 1 + kHalf, TraceY(h, list[0]));
    for (int i = 0; i < n; ++i) pts_.emplace_back(w - i * GraphSpeed + kHalf, TraceY(h, list[i]));
    return static_cast<int>(pts_.size());
}

TrendGraph::GhostSpan TrendGraph::ghostSpan() const noexcept {
    const int n = VisibleCount(runIndex_.Count(), Width(), GraphSpeed, strokeReach());
    const auto last = static_cast<std::int32_t>(previous_->Count());
    // The newest samples may lie past the previous run's end.
    int i = 0;
    while (i < n && runIndex_[i] >= last) ++i;
    const int first = i;
    // Within one run the indices fall from the newest sample on; samples
    // from before the recording, or from an earlier one, end the trace.
    for (std::int32_t prev = last; i < n && runIndex_[i] >= 0 && runIndex_[i] < prev; ++i) prev = runIndex_[i];
    return {first, i};
}

int TrendGraph::ghostPoints(std::span<const std::int32_t> previous, GhostSpan span, int from, int to, double dx) {
    const int w = Width();
    const int h = Height();
    from = std::max(from, span.first);
    to = std::min(to, span.end);
    pts_.clear();
    if (from >= to) return 0;
    auto y = [&](int k) { return TraceY(h, previous[static_cast<std::size_t>(runIndex_[k])]); };
    if (from == 0) pts_.emplace_back(w + 1 + kHalf + dx, y(0));
    for (int i = from; i < to; ++i) pts_.emplace_back(w - i * GraphSpeed + kHalf + dx, y(i));
    return static_cast<int>(pts_.size());
}

int TrendGraph::bandPoints() {
    const int w = Width();
    const int h = Height();
    const int total = InputList.Count();
    const int n = VisibleCount(total, w, GraphSpeed, strokeReach());
    // A tenth of a percent of error per row at the station's 250 rows.
    auto z = [h, this](int i) {
        const std::int64_t e = static_cast<std::int64_t>(SetpointList[i]) - InputList[i];
        return static_cast<double>(h / 2 - e * h / 250 - 1) + kHalf;
    };
    const double base = h / 2 + kHalf;
    pts_.clear();
    pts_.emplace_back(w + 2 + kHalf, base);
    pts_.emplace_back(w + 1 + kHalf, z(0));
    for (int i = 0; i < n; ++i) pts_.emplace_back(w - i * GraphSpeed + kHalf, z(i));
    if (n == total) {
        pts_.emplace_back(-1 + kHalf, z(total - 1));
        pts_.emplace_back(-2 + kHalf, base);
    } else {
        // The band goes on left of the surface; closing it straight down
        // from the last point drawn leaves every visible pixel the same.
        pts_.emplace_back(w - (n - 1) * GraphSpeed + kHalf, base);
    }
    return static_cast<int>(pts_.size());
}

bool TrendGraph::ghostShown(const TraceSwitches& show) const noexcept {
    return ghost_ && !previous_->Empty() && !runIndex_.Empty() && (show.setPoint || show.input || show.output);
}

bool TrendGraph::updateGhost(const TraceSwitches& show) {
    GhostLayer& layer = *ghostLayer_;
    const int w = Width();
    const GhostLayer::Key key{GraphSpeed,  show.setPoint, show.input, show.output,
                              previousGen_, historyGen_,  backGen_};
    const std::int64_t added = appended_ - layer.appended;
    const std::int64_t shift = added * GraphSpeed;
    const bool whole = !layer.valid || !(layer.key == key) || shift < 0 ||
                       shift + GhostLayer::kEndReach > GhostLayer::kStrip - GhostLayer::kMargin ||
                       w < 2 * GhostLayer::kStrip;
    if (whole || added > 0) {
        const struct {
            bool on;
            std::span<const std::int32_t> samples;
            QRgb colour;
        } ghosts[] = {{show.setPoint, previous_->SetPoint(), GhostSetPointColor},
                      {show.input, previous_->Input(), GhostInputColor},
                      {show.output, previous_->Output(), GhostOutputColor}};
        const GhostSpan span = ghostSpan();
        // History samples from .. to - 1 drawn into the strip, whose column
        // 0 is the surface's column stripLeft; its columns keepFrom ..
        // keepFrom + columns - 1 go into the ring.
        auto strip = [&](int from, int to, int stripLeft, int keepFrom, int columns) {
            layer.FillRows(layer.strip, keepFrom, columns);
            for (const auto& g : ghosts) {
                if (!g.on) continue;
                const int count = ghostPoints(g.samples, span, from, to, -stripLeft);
                if (count < 2) continue;
                layer.stripRaster.StrokePolyline(pts_.data(), count, TraceWidth * strokeScale_, false);
                layer.stripRaster.Composite(layer.strip, g.colour);
            }
            layer.StoreStrip(keepFrom, stripLeft + keepFrom, columns);
        };
        if (whole) {
            if (!layer.valid || layer.key.background != backGen_) layer.ReadBackground(back_);
            layer.origin = 0;
            layer.FillRows(layer.ring, 0, w);
            for (const auto& g : ghosts) {
                if (!g.on) continue;
                const int count = ghostPoints(g.samples, span, 0, span.end, 0.0);
                if (count < 2) continue;
                raster_->StrokePolyline(pts_.data(), count, TraceWidth * strokeScale_, false);
                raster_->Composite(layer.ring, g.colour);
            }
        } else {
            layer.origin = static_cast<int>((layer.origin + shift) % w);
            // The newest end, at the surface's right edge. The strokes reach
            // a margin past the columns kept, so that no stroke's end shows.
            const int kept = static_cast<int>(shift) + GhostLayer::kEndReach;
            const int reach = kept + GhostLayer::kMargin + 2;
            strip(0, reach / GraphSpeed + 2, w - GhostLayer::kStrip, GhostLayer::kStrip - kept, kept);
            // A full history at the 30 s span starts inside the surface (at
            // x = 1) and loses its oldest sample at every append: that end too.
            if (runIndex_.Count() == runIndex_.Capacity() && span.end == runIndex_.Count() && span.end > span.first) {
                const int oldestX = w - (span.end - 1) * GraphSpeed;
                if (oldestX > -2) {
                    const int keptLeft = oldestX + 3;
                    const int samples = (keptLeft + GhostLayer::kMargin + 2) / GraphSpeed + 2;
                    strip(span.end - samples, span.end, 0, 0, keptLeft);
                }
            }
        }
        layer.key = key;
        layer.appended = appended_;
        layer.valid = true;
    }
    return whole;
}

// Between two display updates the history moves by whole samples, so the
// picture kept from the last redraw, scrolled left by the samples' spacing,
// is the new picture everywhere except where something is not carried along:
// the newest end, the surface's left edge (a dropped oldest sample, the band's
// closing), and the vertical grid lines, which stay where they are. Only
// those columns are drawn again.
void TrendGraph::Redraw(const TraceSwitches& show) {
    QImage& img = RenderBmp();
    const bool ghost = ghostShown(show);
    const PictureKey key{GraphSpeed, show.setPoint, show.input, show.output, show.error, ghost,
                         previousGen_, historyGen_,  backGen_,    img.bits()};
    const std::int64_t shift = (appended_ - pictureAppended_) * GraphSpeed;
    bool whole = !pictureValid_ || !(pictureKey_ == key) || shift < 0 || shift > Width() / 4;
    if (ghost && updateGhost(show)) whole = true;
    if (!whole && shift == 0) return;  // nothing moved: the picture shown stands
    if (whole) {
        if (ghost) {
            ghostLayer_->Show(img);
        } else {
            copyBackground();
        }
        drawLayers(img, show);
    } else {
        scrollPicture(img, static_cast<int>(shift));
        if (ghost) {
            ghostLayer_->ShowColumns(img, dirty_, marked_.data());
        } else {
            for (int y = 0; y < Height(); ++y) {
                const auto* src = reinterpret_cast<const QRgb*>(back_.constScanLine(y));
                auto* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
                for (const auto& [first, last] : dirty_) std::copy(src + first, src + last + 1, dst + first);
            }
        }
        raster_->SetColumnWindow(marked_.data());
        drawLayers(img, show);
        raster_->SetColumnWindow(nullptr);
    }
    pictureKey_ = key;
    pictureAppended_ = appended_;
    pictureValid_ = true;
    invalidate();
}

void TrendGraph::scrollPicture(QImage& img, int shift) {
    const int w = Width();
    const auto kept = static_cast<std::size_t>(w - shift) * sizeof(QRgb);
    for (int y = 0; y < Height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        std::memmove(line, line + shift, kept);
    }
    // A piece of a stroke reaches this many columns past its points, with
    // its antialiased edge.
    constexpr int kReach = 6;
    marked_.assign(static_cast<std::size_t>(w), 0);
    auto mark = [&](int first, int last) {
        first = std::max(first, 0);
        last = std::min(last, w - 1);
        for (int x = first; x <= last; ++x) marked_[static_cast<std::size_t>(x)] = 1;
    };
    // The newest end: the samples come in there, and the head's stub moves.
    // It also holds the columns the ghost's newest end drew again.
    mark(w - shift - GraphSpeed - kReach, w - 1);
    // The left edge: the oldest sample of a full history leaves there, the
    // band closes there, and strokes are cut there.
    mark(0, GraphSpeed + kReach);
    // A grid column took what lay right of it, and the one shift left of it
    // took the grid.
    for (int gx : gridColumns_) mark(gx - shift, gx);
    dirty_.clear();
    for (int x = 0; x < w; ++x) {
        if (marked_[static_cast<std::size_t>(x)] == 0) continue;
        if (!dirty_.empty() && dirty_.back().second == x - 1) {
            dirty_.back().second = x;
        } else {
            dirty_.emplace_back(x, x);
        }
    }
}

void TrendGraph::drawLayers(QImage& img, const TraceSwitches& show) {
    // The band first, under the traces; the output trace last, on top.
    if (show.error && !InputList.Empty()) {
        const int count = bandPoints();
        raster_->FillPolygonOver(pts_.data(), count, Height() / 2 + kHalf);
        raster_->Composite(img, BandFillColor);
        raster_->StrokePolyline(pts_.data(), count, BandLineWidth * strokeScale_, true);
        raster_->Composite(img, BandLineColor);
    }
    const struct {
        bool on;
        const HistoryList& list;
        QRgb colour;
    } traces[] = {{show.setPoint, SetpointList, SetPointColor},
                  {show.input, InputList, InputColor},
                  {show.output, OutputList, OutputColor}};
    for (const auto& t : traces) {
        if (!t.on || t.list.Empty()) continue;
        const int count = tracePoints(t.list);
        raster_->StrokeFallingPolyline(pts_.data(), count, TraceWidth * strokeScale_);
        raster_->Composite(img, t.colour);
    }
}

}  // namespace corvelan::ui
