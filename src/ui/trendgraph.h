#pragma once
// The trend graph: three history lists of the loop values and the picture
// drawn from them into the paint box's buffer. Window thread only; nothing
// here is shared with the timer thread, so no lock is taken.
#include <QImage>
#include <QPointF>
#include <cstdint>
#include <memory>
#include <vector>

namespace corvelan::ui {

class TPaintBox32;
class CoverageRaster;

// A fixed-capacity history, newest first. Index 0 is the newest sample; an
// insert beyond the capacity drops the oldest. Storage is allocated once.
class HistoryList {
public:
    explicit HistoryList(int capacity);
    int Count() const noexcept { return count_; }
    bool Empty() const noexcept { return count_ == 0; }
    int Capacity() const noexcept { return static_cast<int>(buf_.size()); }
    // i in 0 .. Count() - 1.
    std::int32_t operator[](int i) const noexcept {
        int k = head_ + i;
        if (k >= Capacity()) k -= Capacity();
        return buf_[static_cast<std::size_t>(k)];
    }
    void Insert0(std::int32_t v) noexcept;
    void Clear() noexcept { count_ = 0; }

private:
    std::vector<std::int32_t> buf_;
    int head_ = 0;
    int count_ = 0;
};

// Which parts the redraw shows; read from the trace switches at each redraw.
struct TraceSwitches {
    bool setPoint = true;
    bool input = true;
    bool output = true;
    bool error = false;
};

class TrendGraph {
public:
    // Draws into box's buffer, sized here to the box; with no box, into an
    // image of its own of the given size.
    explicit TrendGraph(TPaintBox32* box, QSize sizeWithoutBox = QSize(750, 250));
    ~TrendGraph();
    TrendGraph(const TrendGraph&) = delete;
    TrendGraph& operator=(const TrendGraph&) = delete;

    static constexpr QRgb GridColor = 0x00CCCCCC;
    static constexpr QRgb BackColor = 0x00FFFFFF;
    static constexpr QRgb BandFillColor = 0x4B7F7F7F;
    static constexpr QRgb BandLineColor = 0xFF7F7F7F;
    static constexpr QRgb SetPointColor = 0xFF0000FF;
    static constexpr QRgb InputColor = 0xFF007F00;
    static constexpr QRgb OutputColor = 0xFFFF0000;
    static constexpr double TraceWidth = 1.5;
    static constexpr double BandLineWidth = 1.0;

    const int GraphWidth;  // the cap on the history: the surface's width
    int GraphSpeed = 2;    // pixels between neighbouring samples: 2 = 15 s, 1 = 30 s
    // Tenths of a percent, newest first.
    HistoryList SetpointList, InputList, OutputList;

    // Paints the background (white, grid); with refresh also shows it bare.
    void DrawGraphBackground(int divisions, bool refresh);
    // Appends round(value x 10) to each list (ties to even).
    void Append(double spVal, double inVal, double ouVal) noexcept;
    void ClearHistory() noexcept;
    // Copies the background onto the shown surface and repaints the box.
    void ShowBackground();
    // Rebuilds the picture from the history and repaints the box.
    void Redraw(const TraceSwitches& show);
    // One display update: appends unless paused ("Pausa" freezes the
    // history, not the picture), then redraws.
    void Step(double spVal, double inVal, double ouVal, bool paused, const TraceSwitches& show);

    const QImage& BackBmp() const { return back_; }
    QImage& RenderBmp() { return box_ != nullptr ? boxBuffer() : own_; }
    int Width() const { return back_.width(); }
    int Height() const { return back_.height(); }

    static std::int32_t Tenths(double value) noexcept;

private:
    QImage& boxBuffer();
    void copyBackground();
    void invalidate();
    // Fills pts_ with the visible part of a trace; returns the point count.
    int tracePoints(const HistoryList& list);
    int bandPoints();

    TPaintBox32* box_;
    QImage own_;
    QImage back_;
    std::vector<QPointF> pts_;  // reused by every redraw
    std::unique_ptr<CoverageRaster> raster_;
};

}  // namespace corvelan::ui
