#include "trendgraph.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include <QWidget>

#include "widgets.h"

namespace corvelan::ui {

// Antialiased coverage rasteriser for the graph's thin strokes and its band.
// Shapes are added as edges; each edge adds, row by row, the signed area it
// leaves to its right into an accumulation buffer, and a running sum along
// the row gives each pixel's coverage (non-zero rule, clamped to full). Row
// heights are kept in 1/256 px integers so that the edges of a closed shape
// cancel exactly at the end of every row. Qt's own stroker is far slower on
// the zig-zag of a noisy output because it resolves every self-overlap.
// Pixel (i, j) covers [i, i + 1) x [j, j + 1).
class CoverageRaster {
public:
    CoverageRaster(int w, int h)
        : w_(w), h_(h), stride_(w + 2), acc_(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(h), 0),
          rowBlocks_(static_cast<std::size_t>(h), 0), blockShift_(BlockShift(w + 2)) {
        tmp_.reserve(static_cast<std::size_t>(w) + 16);
    }

    // Restricts the next shapes to the marked columns (w flags, 1 = drawn):
    // pieces that cannot reach them are skipped and Composite writes only
    // them. Every piece is a closed shape, so one left out adds nothing to
    // the running sum of a column right of it, and one right of a column
    // does not reach its sum at all: the marked columns come out exactly as
    // a whole drawing leaves them. Null lifts the restriction.
    void SetColumnWindow(const std::uint8_t* marked) {
        window_ = marked;
        if (marked == nullptr) return;
        windowCount_.assign(static_cast<std::size_t>(w_) + 1, 0);
        for (int x = 0; x < w_; ++x)
            windowCount_[static_cast<std::size_t>(x) + 1] = windowCount_[static_cast<std::size_t>(x)] + marked[x];
    }

    // A closed polygon, filled with the non-zero rule.
    void FillPolygon(const QPointF* p, int n) {
        for (int i = 0; i < n; ++i) {
            const QPointF& a = p[i];
            const QPointF& b = p[i + 1 < n ? i + 1 : 0];
            AddEdge(a.x(), a.y(), b.x(), b.y());
        }
    }

    // The same filling as FillPolygon, taken as the sum of one trapezoid per
    // edge down to the row baseY: the vertical sides of neighbours cancel
    // exactly, and under a column window only the edges near it are drawn.
    void FillPolygonOver(const QPointF* p, int n, double baseY) {
        if (window_ == nullptr) {
            FillPolygon(p, n);
            return;
        }
        for (int i = 0; i < n; ++i) {
            const QPointF& a = p[i];
            const QPointF& b = p[i + 1 < n ? i + 1 : 0];
            if (!Wanted(std::min(a.x(), b.x()), std::max(a.x(), b.x()))) continue;
            AddEdge(a.x(), baseY, a.x(), a.y());
            AddEdge(a.x(), a.y(), b.x(), b.y());
            AddEdge(b.x(), b.y(), b.x(), baseY);
        }
    }

    // A polyline (or a closed outline) of the given width with bevel joins
    // and butt ends: one quadrilateral per segment and one bevel triangle on
    // the outer side of every joint, all wound the same way so that their
    // overlaps add up instead of cancelling.
    void StrokePolyline(const QPointF* p, int n, double width, bool closed) {
        tmp_.clear();
        for (int i = 0; i < n; ++i) {
            if (!tmp_.empty() && std::abs(p[i].x() - tmp_.back().x()) < 1e-9 &&
                std::abs(p[i].y() - tmp_.back().y()) < 1e-9)
                continue;
            tmp_.push_back(p[i]);
        }
        if (closed && tmp_.size() > 1 && std::abs(tmp_.front().x() - tmp_.back().x()) < 1e-9 &&
            std::abs(tmp_.front().y() - tmp_.back().y()) < 1e-9)
            tmp_.pop_back();
        const int m = static_cast<int>(tmp_.size());
        if (m < 2) return;
        const double hw = width / 2.0;
        const int segments = closed ? m : m - 1;
        for (int s = 0; s < segments; ++s) {
            const QPointF a = tmp_[static_cast<std::size_t>(s)];
            const QPointF b = tmp_[static_cast<std::size_t>(s + 1 < m ? s + 1 : 0)];
            if (!Wanted(std::min(a.x(), b.x()) - hw, std::max(a.x(), b.x()) + hw)) continue;
            const QPointF nv = Normal(a, b, hw);
            const QPointF q[4] = {a + nv, b + nv, b - nv, a - nv};
            FillPolygon(q, 4);
        }
        const int first = closed ? 0 : 1;
        const int last = closed ? m - 1 : m - 2;
        for (int k = first; k <= last; ++k) {
            const QPointF prev = tmp_[static_cast<std::size_t>(k > 0 ? k - 1 : m - 1)];
            const QPointF pt = tmp_[static_cast<std::size_t>(k)];
            if (!Wanted(pt.x() - hw, pt.x() + hw)) continue;
            const QPointF next = tmp_[static_cast<std::size_t>(k + 1 < m ? k + 1 : 0)];
            const QPointF na = Normal(prev, pt, hw);
            const QPointF nb = Normal(pt, next, hw);
            // na and nb are the segments' directions turned a quarter; their
            // cross product has the sign of the turn, the outer side is
            // opposite to it.
            const double cross = na.x() * nb.y() - na.y() * nb.x();
            if (std::abs(cross) < 1e-12 * hw * hw) continue;
            const double side = cross > 0 ? -1.0 : 1.0;
            QPointF q1 = pt + side * na;
            QPointF q2 = pt + side * nb;
            // Same winding as the segment quadrilaterals (negative area).
            const double area2 = (q1.x() - pt.x()) * (q2.y() - pt.y()) - (q1.y() - pt.y()) * (q2.x() - pt.x());
            if (area2 > 0) std::swap(q1, q2);
            const QPointF tri[3] = {pt, q1, q2};
            FillPolygon(tri, 3);
        }
    }

    void AddEdge(double x0, double y0, double x1, double y1) {
        // Guard the fixed-point rows against absurd coordinates.
        constexpr double kLimit = 1.0e7;
        y0 = std::clamp(y0, -kLimit, kLimit);
        y1 = std::clamp(y1, -kLimit, kLimit);
        x0 = std::clamp(x0, -kLimit, kLimit);
        x1 = std::clamp(x1, -kLimit, kLimit);
        std::int64_t fy0 = std::llrint(y0 * kOne);
        std::int64_t fy1 = std::llrint(y1 * kOne);
        if (fy0 == fy1) return;
        int dir = 1;
        if (fy0 > fy1) {
            std::swap(fy0, fy1);
            std::swap(x0, x1);
            dir = -1;
        }
        const std::int64_t rowFirst = std::max<std::int64_t>(0, FloorDiv(fy0, kOne));
        const std::int64_t rowLast = std::min<std::int64_t>(h_ - 1, FloorDiv(fy1 - 1, kOne));
        if (rowFirst > rowLast) return;
        if (x0 >= w_ && x1 >= w_) return;  // only cells right of the surface
        const double dxdy = (x1 - x0) / static_cast<double>(fy1 - fy0);
        if (rowFirst < yMin_) yMin_ = static_cast<int>(rowFirst);
        if (rowLast > yMax_) yMax_ = static_cast<int>(rowLast);
        const bool inside = std::min(x0, x1) >= 0 && std::max(x0, x1) <= w_;
        for (std::int64_t r = rowFirst; r <= rowLast; ++r) {
            const std::int64_t ya = std::max(fy0, r * kOne);
            const std::int64_t yb = std::min(fy1, (r + 1) * kOne);
            const double xa = x0 + static_cast<double>(ya - fy0) * dxdy;
            const double xb = x0 + static_cast<double>(yb - fy0) * dxdy;
            const int d = static_cast<int>(yb - ya) * dir;
            if (inside) {
                Span(static_cast<int>(r), std::min(xa, xb), std::max(xa, xb), d);
            } else {
                RowPart(static_cast<int>(r), xa, xb, d);
            }
        }
    }

    // Blends colour (0xAARRGGBB) by the accumulated coverage onto an RGB32
    // image and clears the buffer for the next shape.
    void Composite(QImage& img, QRgb colour) {
        const int ca = qAlpha(colour);
        const std::uint32_t src = colour | 0xFF000000u;
        const std::uint32_t srcRb = src & 0x00FF00FFu;
        const std::uint32_t srcG = src & 0x0000FF00u;
        for (int r = yMin_; r <= yMax_; ++r) {
            std::uint64_t& blocks = rowBlocks_[static_cast<std::size_t>(r)];
            if (blocks == 0) continue;
            std::int32_t* a = &acc_[static_cast<std::size_t>(r) * static_cast<std::size_t>(stride_)];
            auto* line = reinterpret_cast<std::uint32_t*>(img.scanLine(r));
            std::int32_t sum = 0;
            int x = 0;
            while (x < w_) {
                // Between shapes the running sum is 0 and untouched blocks
                // hold only zeros: jump to the next touched block.
                if (sum == 0) {
                    const int b = x >> blockShift_;
                    const std::uint64_t ahead = b < 64 ? blocks >> b : 0;
                    if (ahead == 0) break;
                    x = std::max(x, (b + std::countr_zero(ahead)) << blockShift_);
                    if (x >= w_) break;
                }
                const int end = std::min(w_, ((x >> blockShift_) + 1) << blockShift_);
                for (; x < end; ++x) {
                    sum += a[x];
                    a[x] = 0;
                    if (sum == 0 || (window_ != nullptr && window_[x] == 0)) continue;
                    const int cov = std::min(sum < 0 ? -sum : sum, kOne);
                    const auto alpha = static_cast<std::uint32_t>(ca == 255 ? cov : (cov * ca + 127) / 255);  // 0 .. 256
                    if (alpha == 256) {
                        line[x] = src;
                        continue;
                    }
                    // Red and blue, then green, blended in one multiply each.
                    const std::uint32_t d = line[x];
                    const std::uint32_t inv = 256 - alpha;
                    const std::uint32_t rb = ((srcRb * alpha + (d & 0x00FF00FFu) * inv) >> 8) & 0x00FF00FFu;
                    const std::uint32_t g = ((srcG * alpha + (d & 0x0000FF00u) * inv) >> 8) & 0x0000FF00u;
                    line[x] = 0xFF000000u | rb | g;
                }
            }
            for (int i = x; i < stride_; ++i) a[i] = 0;  // what lay past the surface
            blocks = 0;
        }
        yMin_ = h_;
        yMax_ = -1;
    }

private:
    static constexpr int kOne = 256;  // sub-pixel steps per pixel row
    // Cells per touched-block bit: rows of up to 64 blocks.
    static int BlockShift(int cells) {
        int shift = 5;
        while ((cells >> shift) >= 64) ++shift;
        return shift;
    }

    void Mark(int row, int from, int to) {  // cells from .. to
        const int b0 = from >> blockShift_;
        const int b1 = to >> blockShift_;
        const std::uint64_t hi = b1 >= 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << b1) - 1;
        rowBlocks_[static_cast<std::size_t>(row)] |= hi & (~std::uint64_t{0} << b0);
    }

    // Nearest integer, halves away from zero; inline where lrint is a call.
    static int Round(double v) { return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5); }

    static std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
        const std::int64_t q = a / b;
        return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
    }

    static QPointF Normal(const QPointF& a, const QPointF& b, double hw) {
        const double dx = b.x() - a.x();
        const double dy = b.y() - a.y();
        const double len = std::sqrt(dx * dx + dy * dy);
        return QPointF(-dy / len * hw, dx / len * hw);
    }

    // One row's part of an edge: from xa at its top to xb at its bottom,
    // covering d/256 of the row's height (signed by the edge's direction).
    void RowPart(int row, double xa, double xb, int d) {
        if (d == 0) return;
        const double w = w_;
        if (xa >= w && xb >= w) return;
        // Left of the surface an edge covers all of the row to its right:
        // its share goes to column 0 whole.
        if (xa < 0 || xb < 0) {
            if (xa <= 0 && xb <= 0) {
                Mark(row, 0, 0);
                Cell(row, 0) += d;
                return;
            }
            const double t = (0.0 - xa) / (xb - xa);  // where x = 0, from xa towards xb
            const int dl = Round(d * (xa < 0 ? t : 1.0 - t));
            Mark(row, 0, 0);
            Cell(row, 0) += dl;
            d -= dl;
            if (xa < 0) xa = 0; else xb = 0;
            if (d == 0) return;
        }
        // The part right of the surface never reaches a visible pixel.
        if (xa > w || xb > w) {
            const double t = (w - xa) / (xb - xa);  // from xa towards xb
            const int din = Round(d * (xa > w ? 1.0 - t : t));
            d = din;
            if (xa > w) xa = w; else xb = w;
            if (d == 0) return;
        }
        Span(row, std::min(xa, xb), std::max(xa, xb), d);
    }

    // A row part inside the surface, 0 <= x0 <= x1 <= w.
    void Span(int row, double x0, double x1, int d) {
        const int c0 = static_cast<int>(x0);
        const int c1 = static_cast<int>(std::ceil(x1));
        std::int32_t* a = &Cell(row, 0);
        if (c1 <= c0 + 1) {
            rowBlocks_[static_cast<std::size_t>(row)] |=
                (std::uint64_t{1} << (c0 >> blockShift_)) | (std::uint64_t{1} << ((c0 + 1) >> blockShift_));
            const double xm = 0.5 * (x0 + x1) - c0;
            const int k = Round(d * xm);
            a[c0] += d - k;
            a[c0 + 1] += k;
            return;
        }
        // The edge crosses several cells: cell i holds the mean share of
        // [i, i + 1] right of the edge; store the running differences.
        Mark(row, c0, c1);
        const double inv = 1.0 / (x1 - x0);
        int prev = 0;
        for (int i = c0; i < c1; ++i) {
            const double cov = 1.0 - (Ramp(x1, i) - Ramp(x0, i)) * inv;
            const int ci = Round(d * cov);
            a[i] += ci - prev;
            prev = ci;
        }
        a[c1] += d - prev;
    }

    // Integral of clamp(t - i, 0, 1) dt from i to x.
    static double Ramp(double x, int i) {
        const double u = x - i;
        if (u <= 0) return 0;
        if (u <= 1) return 0.5 * u * u;
        return u - 0.5;
    }

    // Whether a piece over xmin .. xmax can reach a marked column: its cells
    // run from floor(xmin) to ceil(xmax), and a margin of two more is free.
    bool Wanted(double xmin, double xmax) const {
        if (window_ == nullptr) return true;
        const double lo = std::max(0.0, std::floor(xmin) - 2.0);
        const double hi = std::min(static_cast<double>(w_) - 1.0, std::ceil(xmax) + 2.0);
        if (!(lo <= hi)) return false;
        return windowCount_[static_cast<std::size_t>(hi) + 1] != windowCount_[static_cast<std::size_t>(lo)];
    }

    std::int32_t& Cell(int row, int x) {
        return acc_[static_cast<std::size_t>(row) * static_cast<std::size_t>(stride_) + static_cast<std::size_t>(x)];
    }

    int w_, h_, stride_;
    std::vector<std::int32_t> acc_;
    std::vector<std::uint64_t> rowBlocks_;  // per row, one bit per block of cells written
    int blockShift_;
    int yMin_ = std::numeric_limits<int>::max();
    int yMax_ = -1;
    std::vector<QPointF> tmp_;
    const std::uint8_t* window_ = nullptr;
    std::vector<int> windowCount_;  // marked columns left of each column
};

// The previous run's traces over the background's rows, kept from one redraw
// to the next in a ring of columns. A new sample turns the ring by GraphSpeed
// and only the right end is drawn again: a few segments instead of three
// whole traces per display update. The vertical grid lines stay where they
// are while the traces scroll, so they are not in the ring; each redraw puts
// them back where no trace covers them.
class GhostLayer {
public:
    static constexpr int kStrip = 32;    // the strip drawn again at an end
    static constexpr int kMargin = 6;    // strip columns not kept: where its strokes may end
    static constexpr int kEndReach = 6;  // columns the newest end reached before it moved

    struct Key {
        int speed;
        bool setPoint, input, output;
        std::uint64_t previous, history, background;
        bool operator==(const Key&) const = default;
    };

    GhostLayer(int w, int h)
        : ring(w, h, QImage::Format_RGB32), strip(kStrip, h, QImage::Format_RGB32), stripRaster(kStrip, h),
          rowColour(static_cast<std::size_t>(h), 0) {
        gridColumns.reserve(static_cast<std::size_t>(w));
    }

    // Row colours and grid columns of the background (column 0 never holds
    // a grid line, row 0 never a grid row).
    void ReadBackground(const QImage& back) {
        for (int y = 0; y < back.height(); ++y)
            rowColour[static_cast<std::size_t>(y)] = reinterpret_cast<const QRgb*>(back.constScanLine(y))[0];
        gridColumns.clear();
        const auto* top = reinterpret_cast<const QRgb*>(back.constScanLine(0));
        for (int x = 0; x < back.width(); ++x)
            if (top[x] != rowColour[0]) gridColumns.push_back(x);
        gridColour = gridColumns.empty() ? 0 : top[gridColumns.front()];
    }

    // The bare rows in the image's columns from .. from + columns - 1.
    void FillRows(QImage& img, int from, int columns) {
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y)) + from;
            std::fill(line, line + columns, rowColour[static_cast<std::size_t>(y)]);
        }
    }

    // The strip's columns from .. from + columns - 1 become the surface's
    // columns at .. at + columns - 1.
    void StoreStrip(int from, int at, int columns) {
        const int w = ring.width();
        for (int y = 0; y < ring.height(); ++y) {
            const auto* src = reinterpret_cast<const QRgb*>(strip.constScanLine(y)) + from;
            auto* dst = reinterpret_cast<QRgb*>(ring.scanLine(y));
            int x = (origin + at) % w;
            for (int done = 0; done < columns;) {
                const int run = std::min(columns - done, w - x);
                std::memcpy(dst + x, src + done, static_cast<std::size_t>(run) * sizeof(QRgb));
                done += run;
                x = 0;
            }
        }
    }

    // The ring onto the surface, then the vertical grid wherever the ring
    // shows the bare row.
    void Show(QImage& img) const {
        const int w = ring.width();
        const auto head = static_cast<std::size_t>(w - origin) * sizeof(QRgb);
        const auto tail = static_cast<std::size_t>(origin) * sizeof(QRgb);
        for (int y = 0; y < ring.height(); ++y) {
            const auto* src = reinterpret_cast<const QRgb*>(ring.constScanLine(y));
            auto* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
            std::memcpy(dst, src + origin, head);
            std::memcpy(dst + (w - origin), src, tail);
            const QRgb bare = rowColour[static_cast<std::size_t>(y)] & 0x00FFFFFFu;
            for (int x : gridColumns)
                if ((dst[x] & 0x00FFFFFFu) == bare) dst[x] = gridColour;
        }
    }

    // The same for the given column spans (first, last) only; marked flags
    // the same columns.
    void ShowColumns(QImage& img, const std::vector<std::pair<int, int>>& spans, const std::uint8_t* marked) const {
        const int w = ring.width();
        for (int y = 0; y < ring.height(); ++y) {
            const auto* src = reinterpret_cast<const QRgb*>(ring.constScanLine(y));
            auto* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (const auto& [first, last] : spans)
                for (int x = first; x <= last; ++x) dst[x] = src[x + origin < w ? x + origin : x + origin - w];
            const QRgb bare = rowColour[static_cast<std::size_t>(y)] & 0x00FFFFFFu;
            for (int x : gridColumns)
                if (marked[x] != 0 && (dst[x] & 0x00FFFFFFu) == bare) dst[x] = gridColour;
        }
    }

    QImage ring;
    int origin = 0;  // the ring's column shown at the surface's left edge
    QImage strip;
    CoverageRaster stripRaster;
    std::vector<QRgb> rowColour;
    std::vector<int> gridColumns;
    QRgb gridColour = 0;  // a vertical grid line is one colour from top to bottom
    bool valid = false;
    Key key{};
    std::int64_t appended = 0;
};

HistoryList::HistoryList(int capacity) : buf_(static_cast<std::size_t>(std::max(capacity, 1)), 0) {}

void HistoryList::Insert0(std::int32_t v) noexcept {
    head_ = head_ == 0 ? Capacity() - 1 : head_ - 1;
    buf_[static_cast<std::size_t>(head_)] = v;
    if (count_ < Capacity()) ++count_;
}

RunRecording::RunRecording(int capacity)
    : sp_(static_cast<std::size_t>(std::max(capacity, 1)), 0),
      in_(sp_.size(), 0),
      ou_(sp_.size(), 0) {}

int RunRecording::Append(std::int32_t sp, std::int32_t in, std::int32_t ou) noexcept {
    if (Full()) return -1;
    const auto k = static_cast<std::size_t>(count_);
    sp_[k] = sp;
    in_[k] = in;
    ou_[k] = ou;
    return count_++;
}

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
    // Fixed rows near 25, 50 and 75 %; row 124 is also the error band's zero.
    for (int y : {188, 124, 61}) {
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

// Sample i lies at x = W - i * GraphSpeed. Samples at x <= -2 and older
// cannot reach the surface (half a 1.5 px stroke plus the half-pixel offset
// stays left of column 0), so the polyline ends at the first of them.
static int VisibleCount(int n, int w, int speed) {
    const int lastVisible = (w + 2 + speed - 1) / speed;  // first i with w - i * speed <= -2
    return std::min(n, lastVisible + 1);
}

// Integer coordinates are pixel centres.
static constexpr double kHalf = 0.5;

// The row of a value in tenths of a percent: 0 % on the bottom row, 100 %
// one row above the top.
static double TraceY(int h, std::int32_t v) { return static_cast<double>(h - v / 4 - 1) + kHalf; }

int TrendGraph::tracePoints(const HistoryList& list) {
    const int w = Width();
    const int h = Height();
    const int n = VisibleCount(list.Count(), w, GraphSpeed);
    pts_.clear();
    pts_.emplace_back(w + 1 + kHalf, TraceY(h, list[0]));
    for (int i = 0; i < n; ++i) pts_.emplace_back(w - i * GraphSpeed + kHalf, TraceY(h, list[i]));
    return static_cast<int>(pts_.size());
}

TrendGraph::GhostSpan TrendGraph::ghostSpan() const noexcept {
    const int n = VisibleCount(runIndex_.Count(), Width(), GraphSpeed);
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
    const int n = VisibleCount(total, w, GraphSpeed);
    auto z = [h, this](int i) { return static_cast<double>(h / 2 - (SetpointList[i] - InputList[i]) - 1) + kHalf; };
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
                layer.stripRaster.StrokePolyline(pts_.data(), count, TraceWidth, false);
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
                raster_->StrokePolyline(pts_.data(), count, TraceWidth, false);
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
        raster_->StrokePolyline(pts_.data(), count, BandLineWidth, true);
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
        raster_->StrokePolyline(pts_.data(), count, TraceWidth, false);
        raster_->Composite(img, t.colour);
    }
}

}  // namespace corvelan::ui
