/*
 * Paints a small lamp as a lit or dark plastic face inside a one-pixel raised border. The setters
 * store state and ask for a repaint, and paintEvent derives its shades from that state through
 * Mix. The widget is declared opaque, so paintEvent has to cover its whole area itself.
 */
#include "led.h"

#include <QPainter>
#include <QRadialGradient>

namespace corvelan::ui {

namespace {

// Linear blend per channel: t = 0 gives a, t = 1 gives b. Adding 0.5 before the cast rounds to
// nearest, so red 255 taken 0.62 towards black is 96.9 and becomes 97.
QColor Mix(const QColor& a, const QColor& b, double t) {
    auto lerp = [t](int x, int y) { return static_cast<int>(x + (y - x) * t + 0.5); };
    return {lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue())};
}

}  // namespace

TLed::TLed(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(sizeHint());
}

void TLed::setLedOn(bool on) {
    if (on == on_) return;
    on_ = on;
    update();
}

void TLed::setPlasticColor(const QColor& colour) {
    if (colour == plastic_) return;
    plastic_ = colour;
    update();
}

void TLed::setLampSize(const QSize& size) {
    lamp_ = size;
    resize(sizeHint());
    update();
}

void TLed::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect outer = rect();
    // Raised border in the border colour: lit top and left, shaded bottom and right.
    const QColor border = BorderColour();
    p.fillRect(outer, border);
    p.fillRect(QRect(outer.left(), outer.top(), outer.width(), 1), Qt::white);
    p.fillRect(QRect(outer.left(), outer.top(), 1, outer.height()), Qt::white);
    p.fillRect(QRect(outer.left(), outer.bottom(), outer.width(), 1), Mix(border, Qt::black, 0.45));
    p.fillRect(QRect(outer.right(), outer.top(), 1, outer.height()), Mix(border, Qt::black, 0.45));

    const QRect lamp = outer.adjusted(1, 1, -1, -1);
    // With a width or height of 2 pixels or less, the border leaves no face to paint.
    if (lamp.isEmpty()) return;
    // In bounding-box units the gradient stretches into an ellipse that meets the middle of each
    // edge; the corners keep the last colour.
    QRadialGradient g(0.5, 0.5, 0.5);
    g.setCoordinateMode(QGradient::ObjectBoundingMode);
    if (on_) {
        // Lit: a bright core in the plastic colour with a glow towards the rim.
        g.setColorAt(0.0, Mix(plastic_, Qt::white, 0.65));
        g.setColorAt(0.6, Mix(plastic_, Qt::white, 0.15));
        g.setColorAt(1.0, plastic_);
    } else {
        // Off: the same plastic, dark.
        const QColor dark = Mix(plastic_, Qt::black, 0.62);
        g.setColorAt(0.0, Mix(dark, Qt::white, 0.12));
        g.setColorAt(1.0, Mix(dark, Qt::black, 0.2));
    }
    p.fillRect(lamp, g);
}

}  // namespace corvelan::ui
