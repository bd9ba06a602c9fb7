#pragma once
// The value cursor of the trend graph: while the mouse is over the graph, a
// thin vertical line at the sample under it and a small label with that
// sample's time relative to the newest one and its three values. Window
// thread only.
#include <QString>
#include <QWidget>
#include <cstdint>

namespace corvelan::ui {

class TrendGraph;

// The label for history sample i (newest first; samples sampleMs apart),
// values in tenths of a percent, numbers in the locale's format:
// "−3,2 s · SP 50,0 % · PV 48,7 % · Salida 62,3 %".
QString GraphCursorText(int sampleIndex, double sampleMs, std::int32_t sp, std::int32_t in, std::int32_t ou);

// An overlay over the graph's paint box that passes every mouse event on to
// the box. It is shown only while the mouse is over the box, and follows the
// graph's redraws, so a running or paused graph keeps its label current.
class GraphCursor : public QWidget {
    Q_OBJECT
public:
    // The graph must draw into a paint box; the overlay is deleted with the
    // graph.
    GraphCursor(TrendGraph& graph, double sampleMs);
    // The time between two display samples: 4 x LoopInterval.
    void SetSampleMs(double ms) { sampleMs_ = ms; }
    double SampleMs() const { return sampleMs_; }
    // The history sample under the mouse, newest first; -1 when the mouse is
    // away or no sample lies there.
    int SampleIndex() const;
    // The label shown now; empty when nothing is shown.
    QString Text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TrendGraph& graph_;
    double sampleMs_;
    int mouseX_ = -1;  // the box's column under the mouse; -1 away
};

// The one call that gives the graph its cursor.
GraphCursor* AttachGraphCursor(TrendGraph& graph, double sampleMs);

}  // namespace corvelan::ui
