#pragma once
// The previous run's traces, kept between redraws. Header-only, used by the
// trend graph alone.
#include <QImage>
#include <QPointF>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace corvelan::ui {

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

}  // namespace corvelan::ui
