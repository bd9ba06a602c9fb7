/*
 * Moves a floating panel with the mouse by filtering the application's events between Begin and
 * End. MoveTo adds the whole mouse travel since the press to the panel's first position, so being
 * held at an edge causes no drift. A release, a move with no button down or a window deactivation
 * ends the drag.
 */
#include "paneldrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <algorithm>

namespace corvelan::ui {

void PanelDrag::Begin(QWidget* panel, QPointF globalPos) {
    if (!panel_.isNull() && panel_ == panel) return;  // the press came up from one of its labels
    panel_ = panel;
    startGlobal_ = globalPos;
    startPos_ = panel->pos();
    if (!installed_ && qApp != nullptr) {
        qApp->installEventFilter(this);
        installed_ = true;
    }
}

void PanelDrag::End() {
    // Clearing this lets the next press on the same panel pass the guard in Begin.
    panel_ = nullptr;
    if (installed_ && qApp != nullptr) qApp->removeEventFilter(this);
    installed_ = false;
}

bool PanelDrag::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->buttons() == Qt::NoButton) {  // the release went elsewhere
                End();
                return false;
            }
            MoveTo(me->globalPosition());
            me->accept();
            return true;
        }
        case QEvent::MouseButtonRelease:
            // Must come before End, since MoveTo does nothing once panel_ is null.
            MoveTo(static_cast<QMouseEvent*>(event)->globalPosition());
            event->accept();
            End();
            return true;
        case QEvent::MouseButtonPress:
            // The press that started the drag, on its way up to the parents.
            event->accept();
            return true;
        case QEvent::WindowDeactivate:
            End();
            return false;
        default:
            return false;
    }
}

void PanelDrag::MoveTo(QPointF globalPos) {
    if (panel_.isNull()) return;
    QPoint pos = startPos_ + (globalPos - startGlobal_).toPoint();
    if (const QWidget* area = panel_->parentWidget()) {
        const int w = panel_->width();
        // A 200 wide panel in an 800 wide parent may go from -180 to 780. The inner max keeps the
        // upper bound from falling below the lower one in a tiny parent, which std::clamp does not
        // allow.
        pos.setX(std::clamp(pos.x(), kPanelGrip - w, std::max(kPanelGrip - w, area->width() - kPanelGrip)));
        pos.setY(std::clamp(pos.y(), 0, std::max(0, area->height() - kPanelGrip)));
    }
    panel_->move(pos);
}

}  // namespace corvelan::ui
