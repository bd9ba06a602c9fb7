/*
 * Thin Qt widgets: labels and panels emit a signal on a mouse press before the base class handles
 * it, and the paint box copies an image it owns to the screen, which other code fills through
 * Buffer().
 */
#include "widgets.h"

#include <QMouseEvent>
#include <QPainter>

namespace corvelan::ui {

TLabel::TLabel(QWidget* parent) : QLabel(parent) {}

void TLabel::setAutoSize(bool on) {
    autoSize_ = on;
    if (on) setCaption(text());
}

void TLabel::setCaption(const QString& text) {
    if (text == this->text()) return;
    setText(text);
    if (!autoSize_) return;
    const QRect old = geometry();
    const QSize fit = sizeHint();
    if (alignment() & Qt::AlignRight) {
        // QRect::right() is left + width - 1, hence the + 1: left 10, width 40 gives 49, and a fit
        // of 25 moves left to 25, ending at 49 again.
        setGeometry(old.right() + 1 - fit.width(), old.top(), fit.width(), fit.height());
    } else {
        setGeometry(old.left(), old.top(), fit.width(), fit.height());
    }
}

void TLabel::mousePressEvent(QMouseEvent* event) {
    emit mousePressed(event);
    QLabel::mousePressEvent(event);
}

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(false);
}

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
    // Lets Qt fill the panel with the palette's Window colour, which setColor() changes.
    setAutoFillBackground(true);
    setBevel(Bevel::Raised);
}

void TPanel::setColor(const QColor& colour) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colour);
    setPalette(pal);
}

void TPanel::setBevel(Bevel bevel) {
    setFrameStyle(QFrame::Panel | (bevel == Bevel::Raised ? QFrame::Raised : QFrame::Sunken));
    setLineWidth(1);
}

void TPanel::mousePressEvent(QMouseEvent* event) {
    emit mousePressed(event);
    QFrame::mousePressEvent(event);
}

TPaintBox32::TPaintBox32(QWidget* parent) : QWidget(parent) {
    // Qt no longer erases the background, so paintEvent() must cover the whole exposed area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::TabFocus);
}

void TPaintBox32::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.drawImage(event->rect(), buffer_, event->rect());
}

void TPaintBox32::resizeEvent(QResizeEvent*) {
    if (buffer_.size() != size()) {
        // The old picture is dropped, leaving white until the next drawing.
        buffer_ = QImage(size(), QImage::Format_RGB32);
        buffer_.fill(Qt::white);
    }
}

}  // namespace corvelan::ui
