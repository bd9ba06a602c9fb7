/*
 * Draws a control loop's Bode and Nyquist pictures with their stability margins, and a recorded
 * response with its model traces, into a rectangle of whatever painter it is given. PictureOfLoop
 * computes the curves and margins once; DrawBode and DrawNyquist then just read that picture, so a
 * repaint does not work out the loop again. DrawResponse reads a ResponsePicture in the same way.
 * Text, lines and spacing are multiples of the sizes in Scale, so one layout serves a small widget
 * and a large export. FrequencyPlot stores the picture last set, asks for a repaint, and lets its
 * kind choose the drawing function.
 */
#include "frequencyplot.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "core/formats.h"
#include "ui/graph/graphexport.h"

namespace corvelan::ui {

namespace {
// This file's words, translated in i18n/corvelan_en.ts.
struct Words {
    // Gives Words a static tr(), which the free functions below need because they have no QObject
    // of their own. The name in the macro is the translation context, so changing it detaches
    // these texts from their translations.
    Q_DECLARE_TR_FUNCTIONS(FrequencyPlot)
};
}  // namespace
namespace {

const QColor kAxis(90, 90, 90);
const QColor kGrid(215, 215, 215);
const QColor kCurve(0, 70, 170);
const QColor kMirror(150, 175, 220);
// Marks the margins and the -1 point, and is also the pen of the model trace in DrawResponse and
// its legend; a change here shows in all of them.
const QColor kMargin(200, 40, 40);
const QColor kMs(220, 130, 0);
const QColor kMeasured(0, 130, 0);
const QColor kOutput(60, 60, 200);
const QColor kLadder(200, 120, 0);

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Text and lines scale with the target's height.
struct Scale {
    // Text is 1/34 of the height and never under 9 px, a floor reached at 306 px; lines are 1/300
    // and never under 1 px. A target 680 px high gets 20 px text and a pen of about 2.3.
    double px;  // the text's pixel size
    double pen;
    explicit Scale(const QRectF& r) : px(std::max(9.0, r.height() / 34)), pen(std::max(1.0, r.height() / 300)) {}
};

// Whole pixels are what setPixelSize takes, and it needs more than zero. The smallest size asked
// for here is 0.85 * 9 = 7.65, which rounds to 8.
void SetFont(QPainter& p, double px, bool bold = false) {
    QFont f = p.font();
    f.setPixelSize(static_cast<int>(std::lround(px)));
    f.setBold(bold);
    p.setFont(f);
}

QPen Pen(const QColor& c, double width, Qt::PenStyle style = Qt::SolidLine) {
    QPen pen(c, width, style);
    // Not cosmetic, so the width follows any scaling set on the painter, as the text and the boxes
    // do.
    pen.setCosmetic(false);
    return pen;
}

// A value range widened to whole steps.
void RoundOut(double& lo, double& hi, double step) {
    // With step 20 the range -37 to 12 becomes -40 to 20. A flat range on a step, such as 0 to 0,
    // would stay empty, so it gets one step of height; the axis mappings divide by hi - lo.
    lo = std::floor(lo / step) * step;
    hi = std::ceil(hi / step) * step;
    if (hi <= lo) hi = lo + step;
}

// w in rad/s as a decade's label: 0,01 0,1 1 10 100.
QString DecadeText(int exponent) {
    // Rounded because pow may land a hair beside the whole number, and a plain cast would then cut
    // 1000 to 999.
    if (exponent >= 0) return QString::number(static_cast<long long>(std::llround(std::pow(10.0, exponent))));
    std::string text = FormatF5(std::pow(10.0, exponent));
    while (text.size() > 1 && text.back() == '0') text.pop_back();
    return Q(text);
}

// A log-w axis box: maps w and a value to the box's pixels.
struct LogBox {
    // lw0 and lw1 are the log10 of the frequencies at the left and right edges, v0 and v1 the
    // values at the bottom and top. Each pair must differ, since X and Y divide by the difference,
    // and w must be above zero. From lw0 = -2 to lw1 = 2, w = 1 falls in the middle. Y counts up
    // from the bottom edge because pixel rows grow downwards.
    QRectF box;
    double lw0, lw1, v0, v1;
    double X(double w) const { return box.left() + (std::log10(w) - lw0) / (lw1 - lw0) * box.width(); }
    double Y(double v) const { return box.bottom() - (v - v0) / (v1 - v0) * box.height(); }
};

// The grid goes first and the frame after it, so that the frame is not crossed by grid lines. Unit
// and numbers stand outside the box, which therefore needs free space on the left and above, and
// below as well when wLabels is set.
void DrawLogBox(QPainter& p, const LogBox& b, double step, const QString& unit, bool wLabels, const Scale& s) {
    p.setPen(Pen(kGrid, s.pen));
    // Just the whole decades inside the range: from 0.05 to 200 rad/s the logs are about -1.3 and
    // 2.3, so e runs from -1 to 2 and the lines stand at 0.1, 1, 10 and 100.
    for (int e = static_cast<int>(std::ceil(b.lw0)); e <= static_cast<int>(std::floor(b.lw1)); ++e) {
        p.drawLine(QPointF(b.X(std::pow(10.0, e)), b.box.top()), QPointF(b.X(std::pow(10.0, e)), b.box.bottom()));
    }
    SetFont(p, s.px * 0.85);
    // The small tolerance keeps the top line when the repeated sums end a hair above v1.
    for (double v = b.v0; v <= b.v1 + 1e-9; v += step) {
        p.setPen(Pen(kGrid, s.pen));
        p.drawLine(QPointF(b.box.left(), b.Y(v)), QPointF(b.box.right(), b.Y(v)));
        p.setPen(kAxis);
        p.drawText(QRectF(b.box.left() - s.px * 4.2, b.Y(v) - s.px, s.px * 3.9, s.px * 2),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(static_cast<long long>(std::llround(v))));
    }
    p.setPen(Pen(kAxis, s.pen));
    p.setBrush(Qt::NoBrush);
    p.drawRect(b.box);
    p.drawText(QRectF(b.box.left() - s.px * 4.2, b.box.top() - s.px * 1.6, s.px * 8, s.px * 1.4),
               Qt::AlignLeft | Qt::AlignVCenter, unit);
    // Two boxes stacked over the same frequencies share one set of labels, so the upper one stops
    // here.
    if (!wLabels) return;
    for (int e = static_cast<int>(std::ceil(b.lw0)); e <= static_cast<int>(std::floor(b.lw1)); ++e) {
        const double x = b.X(std::pow(10.0, e));
        p.drawText(QRectF(x - s.px * 3, b.box.bottom() + s.px * 0.2, s.px * 6, s.px * 1.4), Qt::AlignCenter,
                   DecadeText(e));
    }
    p.drawText(QRectF(b.box.right() - s.px * 10, b.box.bottom() + s.px * 1.4, s.px * 10, s.px * 1.4),
               Qt::AlignRight | Qt::AlignVCenter, Words::tr("ω [rad/s]"));
}

// A margin without a value is shown as a dash. The gain margin is a plain factor and is also given
// in dB: 2 is 20 * log10(2), about 6 dB.
QString MarginsText(const analysis::Margins& m) {
    QString gm = Words::tr("MG: —");
    if (m.gainMargin) {
        gm = Words::tr("MG = %1 (%2 dB)")
                 .arg(Q(FormatF2(*m.gainMargin)), Q(FormatF1(20 * std::log10(*m.gainMargin))));
    }
    const QString pm = m.phaseMarginDeg
                           ? Words::tr("MF = %1°").arg(Q(FormatF1(*m.phaseMarginDeg)))
                           : Words::tr("MF: —");
    return gm + QStringLiteral("   ") + pm + QStringLiteral("   Ms = ") + Q(FormatF2(m.ms));
}

// The title, the margins and the caption, one line each: 4.6 text heights.
void DrawTitle(QPainter& p, const QRectF& r, const QString& title, const FrequencyPicture& pic, const Scale& s) {
    p.setPen(Qt::black);
    SetFont(p, s.px, true);
    p.drawText(QRectF(r.left() + s.px, r.top() + s.px * 0.3, r.width() - 2 * s.px, s.px * 1.5),
               Qt::AlignLeft | Qt::AlignVCenter, title);
    p.setPen(kMargin);
    p.drawText(QRectF(r.left() + s.px, r.top() + s.px * 1.8, r.width() - 2 * s.px, s.px * 1.5),
               Qt::AlignLeft | Qt::AlignVCenter, MarginsText(pic.margins));
    p.setPen(Qt::black);
    SetFont(p, s.px * 0.85);
    p.drawText(QRectF(r.left() + s.px, r.top() + s.px * 3.3, r.width() - 2 * s.px, s.px * 1.3),
               Qt::AlignLeft | Qt::AlignVCenter, pic.caption);
}

// The phase of the Bode curve at w, interpolated on the log axis.
double PhaseAt(const std::vector<analysis::BodePoint>& bode, double w) {
    // Needs at least one point and the points in rising w, as the binary search relies on that
    // order. A w outside the curve takes the phase of the nearest end.
    auto it = std::lower_bound(bode.begin(), bode.end(), w,
                               [](const analysis::BodePoint& b, double x) { return b.w < x; });
    if (it == bode.begin()) return it->phaseDeg;
    if (it == bode.end()) return bode.back().phaseDeg;
    const auto prev = it - 1;
    // Here prev->w < w <= it->w, so the divisor is not zero. Between -90 degrees at w = 1 and -150
    // at w = 100, w = 10 gives t = 0.5 and a phase of -120.
    const double t = (std::log(w) - std::log(prev->w)) / (std::log(it->w) - std::log(prev->w));
    return prev->phaseDeg + t * (it->phaseDeg - prev->phaseDeg);
}

}  // namespace

// The curves and the margins come from the same loop here, which is what lets the margin marks
// fall on the curves.
FrequencyPicture PictureOfLoop(const analysis::LoopSpec& loop, const QString& caption) {
    return FrequencyPicture{analysis::Bode(loop), analysis::Nyquist(loop), analysis::ComputeMargins(loop), caption};
}

// Both boxes use the same frequency range and the same left and right edges, so a frequency has
// one x in both and the dotted margin lines can run straight from one to the other.
void DrawBode(QPainter& p, const QRectF& target, const FrequencyPicture& pic) {
    const Scale s(target);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(target, Qt::white);
    DrawTitle(p, target, Words::tr("Bode de L = C·P"), pic, s);
    // One point spans no frequency range and LogBox would divide by zero, so just the title is
    // left. The restore is needed on this way out too, to balance the save.
    if (pic.bode.size() < 2) {
        p.restore();
        return;
    }
    const analysis::Margins& m = pic.margins;
    double magLo = 1e9, magHi = -1e9, phLo = 1e9, phHi = -1e9;
    for (const analysis::BodePoint& b : pic.bode) {
        magLo = std::min(magLo, b.magDb);
        magHi = std::max(magHi, b.magDb);
        phLo = std::min(phLo, b.phaseDeg);
        phHi = std::max(phHi, b.phaseDeg);
    }
    // An integrator's low-frequency gain would squash the rest: 80 dB at most
    // above 0 dB and 80 below, and the phase to four turns below -180.
    magLo = std::clamp(magLo, -80.0, 0.0);
    // The two clamps keep 0 dB inside the range, so its dashed line can be drawn. A curve from 120
    // down to -45 dB gets -45 to 80, which rounds out to -60 to 80.
    magHi = std::clamp(magHi, 0.0, 80.0);
    // The range reaches from -180 or lower to 0 or higher, whatever the curve does, so the -180
    // line lies inside. A phase between -95 and -250 degrees gives -250 to 0, rounded out to -270
    // to 0.
    phLo = std::max(std::min(phLo, -180.0), -900.0);
    phHi = std::min(std::max(phHi, 0.0), 180.0);
    RoundOut(magLo, magHi, 20);
    RoundOut(phLo, phHi, 90);
    const double phStep = phHi - phLo > 540 ? 180 : 90;

    const double left = target.left() + s.px * 5;
    const double right = target.right() - s.px * 1.2;
    // The title block ends at 4.6 text heights and the unit label starts 1.6 above the box, at
    // 5.0, so the two do not meet.
    const double top = target.top() + s.px * 6.6;
    const double bottom = target.bottom() - s.px * 3.2;
    const double gap = s.px * 2.2;
    const double h = (bottom - top - gap) / 2;
    // Takes the first and last points as the ends of the axis, so the points must be in rising w,
    // and all above zero.
    const double lw0 = std::log10(pic.bode.front().w), lw1 = std::log10(pic.bode.back().w);
    const LogBox mag{QRectF(left, top, right - left, h), lw0, lw1, magLo, magHi};
    const LogBox ph{QRectF(left, top + h + gap, right - left, h), lw0, lw1, phLo, phHi};
    DrawLogBox(p, mag, 20, Words::tr("|L| [dB]"), false, s);
    DrawLogBox(p, ph, phStep, Words::tr("fase [°]"), true, s);

    // 0 dB and -180 degrees, the lines the margins are measured from.
    p.setPen(Pen(kAxis, s.pen * 1.2, Qt::DashLine));
    p.drawLine(QPointF(mag.box.left(), mag.Y(0)), QPointF(mag.box.right(), mag.Y(0)));
    p.drawLine(QPointF(ph.box.left(), ph.Y(-180)), QPointF(ph.box.right(), ph.Y(-180)));

    // Values beyond the axis range are held at the box's edge, so a gain above the 80 dB limit
    // runs along the top instead of leaving the picture.
    const auto curve = [&](const LogBox& b, auto value) {
        QPainterPath path;
        bool first = true;
        for (const analysis::BodePoint& pt : pic.bode) {
            const QPointF q(b.X(pt.w), b.Y(std::clamp(value(pt), b.v0, b.v1)));
            if (first) {
                path.moveTo(q);
                first = false;
            } else {
                path.lineTo(q);
            }
        }
        p.setPen(Pen(kCurve, s.pen * 2));
        p.drawPath(path);
    };
    // Each clip lasts until its restore. The margin marks further down cross the gap between the
    // boxes and must be drawn without one.
    p.save();
    p.setClipRect(mag.box);
    curve(mag, [](const analysis::BodePoint& b) { return b.magDb; });
    p.restore();
    p.save();
    p.setClipRect(ph.box);
    curve(ph, [](const analysis::BodePoint& b) { return b.phaseDeg; });
    p.restore();

    SetFont(p, s.px * 0.85, true);
    p.setPen(Pen(kMargin, s.pen * 2));
    // The gain margin: from |L| at w180 up to 0 dB, and the crossing on the phase.
    if (m.w180 && m.gainMargin) {
        const double x = mag.X(*m.w180);
        // |L| at w180 is 1 / gain margin, hence the minus sign: a margin of 2 puts the dot at
        // about -6 dB, below the 0 dB line, and a margin of 0.5 at about +6 dB, above it.
        const double db = std::clamp(-20 * std::log10(*m.gainMargin), magLo, magHi);
        p.drawLine(QPointF(x, mag.Y(db)), QPointF(x, mag.Y(0)));
        p.drawEllipse(QPointF(x, mag.Y(db)), s.pen * 2.5, s.pen * 2.5);
        p.setPen(Pen(kMargin, s.pen, Qt::DotLine));
        // Carries w180 from the magnitude box down to the point where the phase meets -180
        // degrees.
        p.drawLine(QPointF(x, mag.box.bottom()), QPointF(x, ph.Y(-180)));
        p.setPen(kMargin);
        p.drawText(QRectF(x + s.px * 0.3, mag.Y(0) + s.px * 0.2, s.px * 8, s.px * 1.3), Qt::AlignLeft, QStringLiteral("MG"));
    }
    // The phase margin: from -180 degrees up to the phase at wc.
    if (m.wc && m.phaseMarginDeg) {
        const double x = ph.X(*m.wc);
        // Read from the curve rather than worked out from the margin, so that the dot sits on the
        // drawn line. A phase of -135 degrees makes the mark 45 degrees long.
        const double phase = std::clamp(PhaseAt(pic.bode, *m.wc), phLo, phHi);
        p.setPen(Pen(kMargin, s.pen * 2));
        p.drawLine(QPointF(x, ph.Y(-180)), QPointF(x, ph.Y(phase)));
        p.drawEllipse(QPointF(x, ph.Y(phase)), s.pen * 2.5, s.pen * 2.5);
        p.setPen(Pen(kMargin, s.pen, Qt::DotLine));
        // Leads from the 0 dB crossing at wc down to the phase box, where the solid mark shows the
        // margin.
        p.drawLine(QPointF(x, mag.Y(0)), QPointF(x, ph.box.top()));
        p.setPen(kMargin);
        p.drawText(QRectF(x + s.px * 0.3, ph.Y(-180) - s.px * 1.4, s.px * 8, s.px * 1.3), Qt::AlignLeft,
                   QStringLiteral("MF"));
    }
    p.restore();
}

void DrawNyquist(QPainter& p, const QRectF& target, const FrequencyPicture& pic) {
    const Scale s(target);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(target, Qt::white);
    DrawTitle(p, target, Words::tr("Nyquist de L = C·P"), pic, s);
    const analysis::Margins& m = pic.margins;
    // Square, around -1: the Ms circle, the unit circle and what lies near them.
    const double radius = std::max(2.0, 1 + (m.ms > 0 ? 1 / m.ms : 0) + 0.5);
    // The real value at the box's centre, halfway between -1 and the origin. With radius 2 the box
    // shows -2.5 to 1.5 across and -2 to 2 upwards. With Ms = 0.5 the radius is 3.5 and the box
    // runs from -4 to 3, which holds the Ms circle's -3 to 1.
    const double cx = -0.5;
    const double top = target.top() + s.px * 5.2;
    // The smaller of the free width and height, because one unit must have the same length on both
    // axes or the circles would not be round.
    const double side = std::min(target.width() - s.px * 6, target.bottom() - s.px * 3 - top);
    const QRectF box(target.center().x() - side / 2 + s.px, top, side, side);
    const double unit = side / (2 * radius);
    const auto X = [&](double re) { return box.center().x() + (re - cx) * unit; };
    const auto Y = [&](double im) { return box.center().y() - im * unit; };

    p.setPen(Pen(kGrid, s.pen));
    SetFont(p, s.px * 0.85);
    // Whole numbers inside the box: with radius 2 the real axis gets lines at -2, -1, 0 and 1.
    for (int v = static_cast<int>(std::ceil(cx - radius)); v <= static_cast<int>(std::floor(cx + radius)); ++v) {
        p.setPen(Pen(kGrid, s.pen));
        p.drawLine(QPointF(X(v), box.top()), QPointF(X(v), box.bottom()));
        p.setPen(kAxis);
        p.drawText(QRectF(X(v) - s.px * 2, box.bottom() + s.px * 0.2, s.px * 4, s.px * 1.3), Qt::AlignCenter,
                   QString::number(v));
    }
    for (int v = static_cast<int>(std::ceil(-radius)); v <= static_cast<int>(std::floor(radius)); ++v) {
        p.setPen(Pen(kGrid, s.pen));
        p.drawLine(QPointF(box.left(), Y(v)), QPointF(box.right(), Y(v)));
        p.setPen(kAxis);
        p.drawText(QRectF(box.left() - s.px * 2.6, Y(v) - s.px * 0.7, s.px * 2.3, s.px * 1.4),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
    }
    p.setPen(Pen(kAxis, s.pen));
    p.drawRect(box);
    p.drawLine(QPointF(box.left(), Y(0)), QPointF(box.right(), Y(0)));
    p.drawLine(QPointF(X(0), box.top()), QPointF(X(0), box.bottom()));
    p.drawText(QRectF(box.right() - s.px * 4, Y(0) + s.px * 0.2, s.px * 4, s.px * 1.3), Qt::AlignRight,
               QStringLiteral("Re"));
    p.drawText(QRectF(X(0) + s.px * 0.3, box.top(), s.px * 4, s.px * 1.3), Qt::AlignLeft, QStringLiteral("Im"));

    // A second save inside the outer one, for the clip alone. It also cuts the marks and labels
    // drawn from here on at the box's edge.
    p.save();
    p.setClipRect(box);
    p.setBrush(Qt::NoBrush);
    // The unit circle: where |L| = 1, the phase margin's crossing.
    p.setPen(Pen(kAxis, s.pen, Qt::DashLine));
    p.drawEllipse(QPointF(X(0), Y(0)), unit, unit);
    // The Ms circle: centre -1, radius 1 / Ms; the curve touches it.
    if (m.ms > 0) {
        // Ms = 2 gives a circle of radius 0.5, which crosses the real axis at -1.5 and -0.5. The
        // check above keeps a zero Ms out of the division.
        p.setPen(Pen(kMs, s.pen * 1.5));
        p.drawEllipse(QPointF(X(-1), Y(0)), unit / m.ms, unit / m.ms);
    }
    // The curve for negative w, the mirror image, lighter.
    for (const bool mirror : {true, false}) {
        // The mirror image is drawn in the first pass, so the curve itself lies on top where they
        // meet.
        QPainterPath path;
        bool first = true;
        for (const analysis::NyquistPoint& n : pic.nyquist) {
            // Far outside the box the coordinates only cost the painter.
            const double re = std::clamp(n.re, cx - 50 * radius, cx + 50 * radius);
            // With radius 2 an imaginary part of -5000 is held at -100. The limit is far beyond
            // the box, so the part of the curve inside keeps its shape.
            const double im = std::clamp(mirror ? -n.im : n.im, -50 * radius, 50 * radius);
            const QPointF q(X(re), Y(im));
            if (first) {
                path.moveTo(q);
                first = false;
            } else {
                path.lineTo(q);
            }
        }
        p.setPen(Pen(mirror ? kMirror : kCurve, s.pen * (mirror ? 1.2 : 2)));
        p.drawPath(path);
    }
    // The -1 point.
    p.setPen(Pen(kMargin, s.pen * 2));
    const double c = s.px * 0.5;
    p.drawLine(QPointF(X(-1) - c, Y(0) - c), QPointF(X(-1) + c, Y(0) + c));
    p.drawLine(QPointF(X(-1) - c, Y(0) + c), QPointF(X(-1) + c, Y(0) - c));
    SetFont(p, s.px * 0.85, true);
    p.setPen(kMargin);
    p.drawText(QRectF(X(-1) - s.px * 3, Y(0) + s.px * 0.6, s.px * 2.6, s.px * 1.3), Qt::AlignRight, QStringLiteral("−1"));
    // The margins: L at w180 on the negative real axis (1 / GM from the
    // origin), L at wc on the unit circle (PM from the negative real axis).
    p.setBrush(kMargin);
    if (m.gainMargin) {
        // A gain margin of 2 lies at -0.5, between -1 and the origin; a margin below 1 lies to the
        // left of -1.
        const double re = -1 / *m.gainMargin;
        p.drawEllipse(QPointF(X(re), Y(0)), s.pen * 3, s.pen * 3);
        p.drawText(QRectF(X(re) + s.px * 0.3, Y(0) - s.px * 1.5, s.px * 6, s.px * 1.3), Qt::AlignLeft,
                   QStringLiteral("1/MG"));
    }
    if (m.phaseMarginDeg) {
        // The angle of L at wc, in radians for cos and sin: a phase margin of 45 degrees gives
        // -135 degrees, the point (-0.71, -0.71) on the unit circle, below the real axis.
        const double a = (*m.phaseMarginDeg - 180) * 3.14159265358979323846 / 180;
        const QPointF q(X(std::cos(a)), Y(std::sin(a)));
        p.drawEllipse(q, s.pen * 3, s.pen * 3);
        p.setBrush(Qt::NoBrush);
        p.setPen(Pen(kMargin, s.pen, Qt::DotLine));
        p.drawLine(QPointF(X(0), Y(0)), q);
        p.setPen(kMargin);
        p.drawText(QRectF(q.x() + s.px * 0.4, q.y() - s.px * 1.4, s.px * 4, s.px * 1.3), Qt::AlignLeft,
                   QStringLiteral("MF"));
    }
    // The first restore ends the clip, the second gives the caller its painter back as it was.
    p.restore();
    p.restore();
}

// All the traces share one value axis, scaled to the smallest and largest sample among them, and
// one time axis from 0 s to the last measured sample.
void DrawResponse(QPainter& p, const QRectF& target, const ResponsePicture& r) {
    const Scale s(target);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(target, Qt::white);
    const QRectF box(target.left() + s.px * 3.2, target.top() + s.px * 1.8, target.width() - s.px * 4,
                     target.height() - s.px * 3.6);
    // The measured trace sets the length: the others are drawn and listed when they have as many
    // samples.
    const std::size_t n = r.measured.size();
    double lo = 1e9, hi = -1e9;
    for (const std::vector<double>* v : {&r.output, &r.measured, &r.model, &r.ladder}) {
        for (double x : *v) {
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
    }
    // lo and hi start reversed, so they stay reversed when no sample moved them, as with nothing
    // but NaN. Two samples are the least that span a time axis, as X divides by n - 1.
    if (n < 2 || !(hi >= lo)) {
        p.setPen(Pen(kAxis, s.pen));
        p.drawRect(box);
        SetFont(p, s.px);
        p.drawText(box, Qt::AlignCenter, Words::tr("Sin registro"));
        p.restore();
        return;
    }
    const double step = hi - lo > 40 ? 20 : hi - lo > 10 ? 5 : hi - lo > 2 ? 1 : 0.5;
    RoundOut(lo, hi, step);
    // n samples enclose n - 1 intervals: 601 samples 100 ms apart last 60 s.
    const double seconds = static_cast<double>(n - 1) * r.tickMs / 1000;
    const auto X = [&](std::size_t k) { return box.left() + static_cast<double>(k) / static_cast<double>(n - 1) * box.width(); };
    const auto Y = [&](double v) { return box.bottom() - (v - lo) / (hi - lo) * box.height(); };
    SetFont(p, s.px * 0.85);
    for (double v = lo; v <= hi + 1e-9; v += step) {
        p.setPen(Pen(kGrid, s.pen));
        p.drawLine(QPointF(box.left(), Y(v)), QPointF(box.right(), Y(v)));
        p.setPen(kAxis);
        // Half steps need a decimal, or neighbouring lines would show the same number.
        p.drawText(QRectF(target.left(), Y(v) - s.px * 0.7, s.px * 3, s.px * 1.4), Qt::AlignRight | Qt::AlignVCenter,
                   step < 1 ? Q(FormatF1(v)) : QString::number(static_cast<long long>(std::llround(v))));
    }
    p.setPen(Pen(kAxis, s.pen));
    p.drawRect(box);
    p.drawText(QRectF(box.right() - s.px * 12, box.bottom() + s.px * 0.2, s.px * 12, s.px * 1.4),
               Qt::AlignRight | Qt::AlignVCenter, Q(FormatF1(seconds)) + QStringLiteral(" s"));
    p.drawText(QRectF(box.left(), box.bottom() + s.px * 0.2, s.px * 6, s.px * 1.4), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("0 s"));
    const auto trace = [&](const std::vector<double>& v, const QPen& pen) {
        // Samples are matched to time by index, so a trace of another length cannot share this
        // axis. An empty vector is thus the way to leave a trace out.
        if (v.size() != n) return;
        QPainterPath path;
        // At most about two points per pixel column.
        const std::size_t every = std::max<std::size_t>(1, n / static_cast<std::size_t>(std::max(1.0, box.width() * 2)));
        path.moveTo(X(0), Y(v[0]));
        // Takes one sample in every so many: 5000 samples in a box 500 px wide give 5000 / 1000 =
        // 5. The stride can step over the last sample, so that one is added after the loop and the
        // trace reaches the right edge.
        for (std::size_t k = every; k < n; k += every) path.lineTo(X(k), Y(v[k]));
        path.lineTo(X(n - 1), Y(v[n - 1]));
        p.setPen(pen);
        p.drawPath(path);
    };
    // Later traces cover earlier ones, so the thin output line lies at the back and the dashed and
    // dotted ones stay visible over the measured line.
    trace(r.output, Pen(kOutput, s.pen));
    trace(r.measured, Pen(kMeasured, s.pen * 2));
    trace(r.model, Pen(kMargin, s.pen * 1.5, Qt::DashLine));
    trace(r.ladder, Pen(kLadder, s.pen * 1.5, Qt::DotLine));
    // The legend.
    const struct {
        QColor color;
        Qt::PenStyle style;
        QString text;
        // Points into the caller's picture, whose size decides below whether the entry is shown.
        // Colours and styles must be kept equal to the pens of the trace calls above.
        const std::vector<double>* trace;
    } legend[] = {{kOutput, Qt::SolidLine, Words::tr("salida"), &r.output},
                  {kMeasured, Qt::SolidLine, Words::tr("medida"), &r.measured},
                  {kMargin, Qt::DashLine, Words::tr("modelo"), &r.model},
                  {kLadder, Qt::DotLine,
                   Words::tr("escalera de %1 etapas").arg(r.ladderStages),
                   &r.ladder}};
    double x = box.left() + s.px * 0.5;
    for (const auto& l : legend) {
        // The same test as in trace, so the legend names just what was drawn, and the entries that
        // follow close up the space.
        if (l.trace->size() != n) continue;
        p.setPen(Pen(l.color, s.pen * 2, l.style));
        p.drawLine(QPointF(x, target.top() + s.px * 0.9), QPointF(x + s.px * 1.6, target.top() + s.px * 0.9));
        p.setPen(kAxis);
        const double width = std::max(s.px * 5, p.fontMetrics().horizontalAdvance(l.text) + s.pen * 2);
        p.drawText(QRectF(x + s.px * 1.9, target.top() + s.px * 0.2, width, s.px * 1.4), Qt::AlignLeft | Qt::AlignVCenter,
                   l.text);
        x += s.px * 6.5;
    }
    p.restore();
}

// The callback gets a painter and a rectangle, the same arguments the Draw functions take, so an
// export can reuse them. The returned text is ExportPicture's, passed on unchanged.
QString ExportDrawing(const QString& path, const std::function<void(QPainter&, const QRectF&)>& draw) {
    return ExportPicture(path, kFrequencyExportSize, QString(), draw);
}

FrequencyPlot::FrequencyPlot(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    // Tells Qt not to clear the background first. This holds because each of the three drawing
    // functions begins by filling its whole target with white; a new kind must do so too.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Seen in the Bode and Nyquist kinds alone; a Response plot draws from response_. update() queues
// the repaint, so several calls in a row may end in one.
void FrequencyPlot::SetPicture(const FrequencyPicture& picture) {
    picture_ = picture;
    update();
}

void FrequencyPlot::SetResponse(const ResponsePicture& response) {
    response_ = response;
    update();
}

// Uses no widget geometry, just the kind and the stored pictures, so it can draw on another
// painter at another size as well as on the screen.
void FrequencyPlot::Draw(QPainter& painter, const QRectF& target) const {
    switch (kind_) {
        case Kind::Bode:
            DrawBode(painter, target, picture_);
            break;
        case Kind::Nyquist:
            DrawNyquist(painter, target, picture_);
            break;
        case Kind::Response:
            DrawResponse(painter, target, response_);
            break;
    }
}

void FrequencyPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Draw(painter, QRectF(rect()));
}

}  // namespace corvelan::ui
