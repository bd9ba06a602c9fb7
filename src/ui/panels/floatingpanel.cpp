/*
 * Gives panels a common frame and two ways of living: free, where the mouse handlers move the
 * panel inside its parent, or hosted, where showing and hiding are passed on to host_. The switch
 * is host_ itself: null means free, and SetHost changes it. A panel starts hidden and appears
 * through Open or show().
 */
#include "floatingpanel.h"

#include <QMouseEvent>
#include <algorithm>

namespace corvelan::ui {

namespace {
const QColor kFloatingGrey(205, 205, 205);
}

FloatingPanel::FloatingPanel(QWidget* parent, const char* name, const QString& title, QSize size) : TPanel(parent) {
    setObjectName(QLatin1String(name));
    setColor(kFloatingGrey);
    resize(size);

    title_ = new TLabel(this);
    title_->setObjectName(QLatin1String(name) + QStringLiteral("Title"));
    title_->setGeometry(10, 8, size.width() - 40, 13);
    title_->setCaption(title);
    // The title is a handle: presses go through to the panel.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);

    close_ = new TSpeedButton(this);
    close_->setObjectName(QLatin1String(name) + QStringLiteral("CloseBt"));
    close_->setGeometry(size.width() - 25, 2, 23, 22);
    close_->setAutoRaise(true);
    close_->setIcon(QIcon(CloseGlyph()));
    close_->setIconSize(QSize(16, 16));
    close_->setCursor(Qt::PointingHandCursor);
    close_->setToolTip(tr("Cerrar"));
    // closed() comes from the cross alone; a hide() called by other code does not emit it.
    connect(close_, &QToolButton::clicked, this, [this] {
        hide();
        emit closed();
    });

    auto* bevel = new TBevel(this);
    bevel->setObjectName(QLatin1String(name) + QStringLiteral("Bevel"));
    bevel->place(1, 27, size.width() - 2, 2);
    hide();
}

void FloatingPanel::Open() {
    show();
    raise();
    if (host_ != nullptr) host_->raise();
}

void FloatingPanel::SetHost(QWidget* host) {
    host_ = host;
    // The qualified call marks the panel itself as shown; the override would show the host too.
    TPanel::setVisible(true);
}

void FloatingPanel::setVisible(bool visible) {
    if (host_ == nullptr) {
        TPanel::setVisible(visible);
        return;
    }
    host_->setVisible(visible);
    // Showing inside a hidden host is only a mark; the host shows it.
    if (visible) TPanel::setVisible(true);
}

TLabel* FloatingPanel::AddLabel(const char* name, QRect place, const QString& text) {
    auto* l = new TLabel(this);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(place);
    l->setCaption(text);
    l->show();
    return l;
}

void FloatingPanel::mousePressEvent(QMouseEvent* event) {
    TPanel::mousePressEvent(event);
    event->accept();
    if (host_ != nullptr) return;  // the host's title bar moves it
    raise();
    dragging_ = true;
    // Screen coordinates are used because positions relative to the panel would shift as it moves
    // under the mouse.
    grabGlobal_ = event->globalPosition().toPoint();
    grabPos_ = pos();
    event->accept();
}

void FloatingPanel::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    QPoint to = grabPos_ + (event->globalPosition().toPoint() - grabGlobal_);
    if (const QWidget* area = parentWidget()) {
        // With a panel 300 wide in an area of 800, x runs from -280 to 780. The inner max keeps
        // the upper bound from falling below the lower one in a tiny parent, which std::clamp does
        // not allow.
        to.setX(std::clamp(to.x(), kGrip - width(), std::max(kGrip - width(), area->width() - kGrip)));
        to.setY(std::clamp(to.y(), 0, std::max(0, area->height() - kGrip)));
    }
    move(to);
    event->accept();
}

void FloatingPanel::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    event->accept();
}

}  // namespace corvelan::ui
