#pragma once
// The trend graph in a window of its own, big enough to project: the same
// history, switches and previous run as the station's graph, drawn at the
// window's size with a time axis in seconds, a percent axis, a legend and the
// value cursor. The station is left as it is. Window thread only.
#include <QWidget>
#include <functional>
#include <memory>

#include "ui/graph/trendgraph.h"

namespace corvelan::ui {

class TPaintBox32;

class EnlargedGraphWindow : public QWidget {
    Q_OBJECT
public:
    // source gives the station's graph (null while there is none); sampleMs
    // is the time between two display samples.
    EnlargedGraphWindow(std::function<const TrendGraph*()> source, double sampleMs, QWidget* parent = nullptr);
    ~EnlargedGraphWindow() override;

    // One display update: follows the station's graph with its switches.
    // Does nothing while the window is hidden.
    void Follow(const TraceSwitches& show);
    // F11 in the window: full screen and back (the window it is in: its own,
    // or the dock it floats in).
    void ToggleFullScreen();

    TrendGraph* Graph() const { return graph_.get(); }
    TPaintBox32* Plot() const { return plot_; }
    // Pixels between two samples for a plot this wide: the station's 750
    // columns' span, kept on the wider surface in whole pixels.
    static int SpeedFor(int plotWidth, int stationSpeed);
    // How many times the station's stroke width a plot this high draws with.
    static double StrokeScaleFor(int plotHeight);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Sizes the plot to the window and draws the graph there whole.
    void rebuild();
    // The area left for the plot inside the axes and the legend.
    QRect plotArea() const;

    std::function<const TrendGraph*()> source_;
    double sampleMs_;
    TPaintBox32* plot_;
    std::unique_ptr<TrendGraph> graph_;
    TraceSwitches show_;
    int stationSpeed_ = 0;
    int secondsPx_ = 0;  // grid spacing: one second's columns
};

}  // namespace corvelan::ui
