#pragma once
// A floating panel follows the mouse while a button is held. Installed on
// the application only during a drag, so it sees the moves whichever widget
// holds the mouse. A panel keeps kPanelGrip pixels inside its parent, so the
// operator can always take hold of it again.
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QWidget>

namespace corvelan::ui {

class PanelDrag : public QObject {
public:
    static constexpr int kPanelGrip = 20;

    explicit PanelDrag(QObject* parent) : QObject(parent) {}
    ~PanelDrag() override { End(); }

    // A press at globalPos on the panel's free area starts the drag.
    void Begin(QWidget* panel, QPointF globalPos);
    void End();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MoveTo(QPointF globalPos);

    QPointer<QWidget> panel_;
    QPointF startGlobal_;
    QPoint startPos_;
    bool installed_ = false;
};

}  // namespace corvelan::ui
