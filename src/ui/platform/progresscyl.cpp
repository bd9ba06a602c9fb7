#include "progresscyl.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

namespace corvelan::ui {

namespace {

QColor Mix(const QColor& a, const QColor& b, double t) {
    auto lerp = [t](int x, int y) { return static_cast<int>(x + (y - x) * t + 0.5); };
    return {lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue())};
}

// Light falls from the upper left: a highlight a third of the way across,
// darkening towards both edges, the far edge most.
QLinearGradient CylinderShade(const QRect& r, const QColor& base) {
    QLinearGradient g(r.left(), 0, r.right() + 1, 0);
    g.setColorAt(0.0, Mix(base, Qt::black, 0.18));
    g.setColorAt(0.33, Mix(base, Qt::white, 0.55));
    g.setColorAt(1.0, Mix(base, Qt::black, 0.42));
    return g;
}

}  // namespace

TProgressCyl::TProgressCyl(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TProgressCyl::setMin(int value) {
    if (value == min_) return;
    min_ = value;
    max_ = std::max(max_, min_);
    setPositionClamped(position_);
    update();
}

void TProgressCyl::setMax(int value) {
    if (value == max_) return;
    max_ = value;
    min_ = std::min(min_, max_);
    setPositionClamped(position_);
    update();
}

void TProgressCyl::setPosition(int value) {
    const int clamped = std::clamp(value, min_, max_);
    if (clamped == position_) return;
    position_ = clamped;
    update();
}

void TProgressCyl::setPositionClamped(int value) { position_ = std::clamp(value, min_, max_); }

void TProgressCyl::setForeColor(const QColor& colour) {
    if (colour == foreColour_) return;
    foreColour_ = colour;
    update();
}

void TProgressCyl::setForeLineColor(const QColor& colour) {
    if (colour == foreLineColour_) return;
    foreLineColour_ = colour;
    update();
}

int TProgressCyl::filledHeight() const {
    const int inner = std::max(0, height() - 2);
    const int span = max_ - min_;
    if (span <= 0) return 0;
    // Rounded to the nearest pixel, in integers so every build paints alike.
    const long long num = static_cast<long long>(position_ - min_) * inner;
    return static_cast<int>((2 * num + span) / (2LL * span));
}

// The shade changes only across, so it is drawn once per colour and size and
// copied at each repaint. Filled afresh, a gradient this tall goes through
// Qt's span path, which splits it over the GUI thread pool and wakes two
// threads at every display update.
const QImage& TProgressCyl::ShadeImage(Shade& shade, const QColor& colour, const QRect& inner) {
    if (shade.image.size() != inner.size() || shade.colour != colour) {
        shade.colour = colour;
        shade.image = QImage(inner.size(), QImage::Format_RGB32);
        QPainter p(&shade.image);
        p.translate(-inner.topLeft());
        p.fillRect(inner, CylinderShade(inner, colour));
    }
    return shade.image;
}

void TProgressCyl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    const int fill = filledHeight();
    const QRect empty(inner.left(), inner.top(), inner.width(), inner.height() - fill);
    const QRect filled(inner.left(), inner.bottom() + 1 - fill, inner.width(), fill);

    // Every row of a shade is alike, so each part copies from the top row on.
    if (!empty.isEmpty()) {
        p.drawImage(empty.topLeft(), ShadeImage(emptyShade_, palette().color(QPalette::Button), inner),
                    QRect(QPoint(0, 0), empty.size()));
    }
    if (!filled.isEmpty()) {
        p.drawImage(filled.topLeft(), ShadeImage(filledShade_, foreColour_, inner), QRect(QPoint(0, 0), filled.size()));
        p.fillRect(QRect(filled.left(), filled.top(), filled.width(), 1), foreLineColour_);
    }
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace corvelan::ui
