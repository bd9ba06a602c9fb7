#pragma once
// The trend graph: three history lists of the loop values and the picture
// drawn from them into the paint box's buffer. Window thread only; nothing
// here is shared with the timer thread, so no lock is taken.
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "ui/graph/history.h"

class QWidget;

namespace corvelan::ui {

class TPaintBox32;
class CoverageRaster;
class GhostLayer;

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
    // The previous run's traces: the live colours at 40 % on white.
    static constexpr QRgb GhostSetPointColor = 0xFF9999FF;
    static constexpr QRgb GhostInputColor = 0xFF99CC99;
    static constexpr QRgb GhostOutputColor = 0xFFFF9999;

    const int GraphWidth;  // the cap on the history: the surface's width
    int GraphSpeed = 2;    // pixels between neighbouring samples: 2 = 15 s, 1 = 30 s
    // Tenths of a percent, newest first.
    HistoryList SetpointList, InputList, OutputList;

    // Strokes s times as wide as the station's (the enlarged graph on a big
    // screen); 1 by default. Draws the picture whole at the next redraw.
    void SetStrokeScale(double s);
    double StrokeScale() const noexcept { return strokeScale_; }

    // Paints the background (white, grid); with refresh also shows it bare.
    void DrawGraphBackground(int divisions, bool refresh);
    // Appends round(value x 10) to each list (ties to even), and to the
    // run's recording while one is going.
    void Append(double spVal, double inVal, double ouVal) noexcept;
    void ClearHistory() noexcept;
    // Copies the background onto the shown surface and repaints the box.
    void ShowBackground();
    // Brings the picture up to the history and repaints the box; does
    // nothing when neither has changed since the last redraw.
    void Redraw(const TraceSwitches& show);
    // The next redraw draws the whole picture, not only what moved.
    void InvalidatePicture() noexcept { pictureValid_ = false; }
    // One display update: appends unless paused ("Pausa" freezes the
    // history, not the picture; the run's recording goes on), then redraws.
    void Step(double spVal, double inVal, double ouVal, bool paused, const TraceSwitches& show);

    // The run's recording, from "Activar" (Begin) to "Detener" (End). At the
    // end it becomes the previous run, unless it holds no sample; the run
    // just ended is then PreviousRun().
    void BeginRunRecording() noexcept;
    void EndRunRecording() noexcept;
    bool RunRecordingActive() const noexcept { return recording_; }
    const RunRecording& CurrentRun() const noexcept { return *current_; }
    const RunRecording& PreviousRun() const noexcept { return *previous_; }
    // The previous run drawn in light tints beneath the current traces, each
    // of its samples where the current sample of the same index in the run
    // lies; shown from the next redraw on.
    void SetGhostVisible(bool on) noexcept { ghost_ = on; }
    // The run's sample index of history sample i (newest first); -1 when it
    // was taken outside a run's recording.
    int RunIndexOf(int i) const noexcept { return i < runIndex_.Count() ? runIndex_[i] : -1; }
    bool GhostVisible() const noexcept { return ghost_; }

    // Brings the history, its run indices, the previous run and the ghost
    // switch up to another graph's: the samples it appended since the last
    // call, or all of it (as many as fit) after anything else changed there.
    // The other graph's switches and span are the caller's to copy.
    void Follow(const TrendGraph& source);

    // The box's overlay (the value cursor) goes with the graph, as it reads
    // the graph's history when it paints.
    void AdoptOverlay(QWidget* overlay);
    TPaintBox32* Box() const noexcept { return box_; }

    const QImage& BackBmp() const { return back_; }
    QImage& RenderBmp() { return box_ != nullptr ? boxBuffer() : own_; }
    int Width() const { return back_.width(); }
    int Height() const { return back_.height(); }

    static std::int32_t Tenths(double value) noexcept;

private:
    QImage& boxBuffer();
    void copyBackground();
    void invalidate();
    // Columns left of the surface past which a sample's stroke cannot reach it.
    int strokeReach() const noexcept;
    // Fills pts_ with the visible part of a trace; returns the point count.
    int tracePoints(const HistoryList& list);
    int bandPoints();
    // The visible history samples first .. end - 1 have a previous-run
    // sample beneath them.
    struct GhostSpan {
        int first = 0, end = 0;
    };
    GhostSpan ghostSpan() const noexcept;
    // The previous run's samples of one trace under history samples from ..
    // to - 1 (within span), shifted by dx.
    int ghostPoints(std::span<const std::int32_t> previous, GhostSpan span, int from, int to, double dx);
    bool ghostShown(const TraceSwitches& show) const noexcept;
    // Brings the ghost layer up to the history; true when it was drawn whole.
    bool updateGhost(const TraceSwitches& show);
    // The band and the traces over what the surface holds.
    void drawLayers(QImage& img, const TraceSwitches& show);
    // Moves the picture shift columns left and marks the columns that must
    // be drawn again (marked_, dirty_).
    void scrollPicture(QImage& img, int shift);
    void insertSample(std::int32_t sp, std::int32_t in, std::int32_t ou, std::int32_t runIndex) noexcept;
    std::int32_t record(std::int32_t sp, std::int32_t in, std::int32_t ou) noexcept;

    TPaintBox32* box_;
    QImage own_;
    QImage back_;
    std::vector<QPointF> pts_;  // reused by every redraw
    std::unique_ptr<CoverageRaster> raster_;
    // Per history sample, its index in the run's recording; -1 outside one.
    HistoryList runIndex_;
    std::unique_ptr<RunRecording> current_, previous_;
    bool recording_ = false;
    bool ghost_ = false;
    std::unique_ptr<GhostLayer> ghostLayer_;
    // What the ghost layer was drawn from changes with these.
    std::uint64_t previousGen_ = 0, historyGen_ = 0, backGen_ = 0;
    std::int64_t appended_ = 0;
    QPointer<QWidget> overlay_;
    // What Follow last saw of its source.
    struct Followed {
        const TrendGraph* source = nullptr;
        std::int64_t appended = 0;
        std::uint64_t history = 0, previous = 0;
    };
    Followed followed_;

    // What the kept picture was drawn from: any change draws it whole.
    struct PictureKey {
        int speed = 0;
        bool setPoint = false, input = false, output = false, error = false, ghost = false;
        std::uint64_t previous = 0, history = 0, background = 0;
        const uchar* bits = nullptr;
        bool operator==(const PictureKey&) const = default;
    };
    PictureKey pictureKey_;
    bool pictureValid_ = false;
    double strokeScale_ = 1.0;
    std::int64_t pictureAppended_ = 0;
    std::vector<int> gridColumns_;                // the vertical grid lines of the background
    std::vector<std::uint8_t> marked_;            // per column, to be drawn again
    std::vector<std::pair<int, int>> dirty_;      // the same as spans (first, last)
};

}  // namespace corvelan::ui
