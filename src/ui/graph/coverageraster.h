#pragma once
// The graph's own antialiased rasteriser. Header-only: its per-edge loops are
// the graph's hot path and are meant to be inlined into the redraw.
#include <QPointF>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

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
            StrokeSegment(tmp_[static_cast<std::size_t>(s)], tmp_[static_cast<std::size_t>(s + 1 < m ? s + 1 : 0)], hw);
        }
        const int first = closed ? 0 : 1;
        const int last = closed ? m - 1 : m - 2;
        for (int k = first; k <= last; ++k) {
            StrokeJoint(tmp_[static_cast<std::size_t>(k > 0 ? k - 1 : m - 1)], tmp_[static_cast<std::size_t>(k)],
                        tmp_[static_cast<std::size_t>(k + 1 < m ? k + 1 : 0)], hw);
        }
    }

    // An open polyline whose x falls from each point to the next (a trace,
    // newest sample first): the same pieces as StrokePolyline draws. Under a
    // column window the pieces near each run of marked columns are found by
    // bisection, so the work follows the marked columns, not the trace's
    // length. The buffer sums integers, so the pieces' order changes no
    // pixel.
    void StrokeFallingPolyline(const QPointF* p, int n, double width) {
        bool falling = true;
        for (int i = 1; i < n && falling; ++i) falling = p[i - 1].x() - p[i].x() >= 1e-6;
        if (window_ == nullptr || !falling || n < 2) {
            StrokePolyline(p, n, width, false);
            return;
        }
        const double hw = width / 2.0;
        // Past what Wanted lets through on either side: the bisection may
        // take a piece too many, never one too few.
        const double reach = hw + 4.0;
        int nextSegment = 0;
        int nextJoint = 1;
        // Runs of marked columns from the right: their points come in index
        // order, and no piece is taken twice.
        for (int b = w_ - 1; b >= 0;) {
            if (window_[b] == 0) {
                --b;
                continue;
            }
            int a = b;
            while (a > 0 && window_[a - 1] != 0) --a;
            const double lo = a - reach;
            const double hi = b + 1 + reach;
            // The first point at or left of hi, the last at or right of lo.
            const int i0 = static_cast<int>(std::partition_point(p, p + n, [hi](const QPointF& q) { return q.x() > hi; }) - p);
            const int i1 =
                static_cast<int>(std::partition_point(p, p + n, [lo](const QPointF& q) { return q.x() >= lo; }) - p) - 1;
            // A segment from the point before i0 may cross the whole run.
            for (int s = std::max({i0 - 1, 0, nextSegment}); s <= std::min(i1, n - 2); ++s) {
                StrokeSegment(p[s], p[s + 1], hw);
                nextSegment = s + 1;
            }
            for (int k = std::max({i0, 1, nextJoint}); k <= std::min(i1, n - 2); ++k) {
                StrokeJoint(p[k - 1], p[k], p[k + 1], hw);
                nextJoint = k + 1;
            }
            b = a - 1;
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

    // A stroke's quadrilateral from a to b, when it can reach a marked column.
    void StrokeSegment(const QPointF& a, const QPointF& b, double hw) {
        if (!Wanted(std::min(a.x(), b.x()) - hw, std::max(a.x(), b.x()) + hw)) return;
        const QPointF nv = Normal(a, b, hw);
        const QPointF q[4] = {a + nv, b + nv, b - nv, a - nv};
        FillPolygon(q, 4);
    }

    // The bevel triangle on the outer side of the joint at pt.
    void StrokeJoint(const QPointF& prev, const QPointF& pt, const QPointF& next, double hw) {
        if (!Wanted(pt.x() - hw, pt.x() + hw)) return;
        const QPointF na = Normal(prev, pt, hw);
        const QPointF nb = Normal(pt, next, hw);
        // na and nb are the segments' directions turned a quarter; their
        // cross product has the sign of the turn, the outer side is
        // opposite to it.
        const double cross = na.x() * nb.y() - na.y() * nb.x();
        if (std::abs(cross) < 1e-12 * hw * hw) return;
        const double side = cross > 0 ? -1.0 : 1.0;
        QPointF q1 = pt + side * na;
        QPointF q2 = pt + side * nb;
        // Same winding as the segment quadrilaterals (negative area).
        const double area2 = (q1.x() - pt.x()) * (q2.y() - pt.y()) - (q1.y() - pt.y()) * (q2.x() - pt.x());
        if (area2 > 0) std::swap(q1, q2);
        const QPointF tri[3] = {pt, q1, q2};
        FillPolygon(tri, 3);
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

}  // namespace corvelan::ui
